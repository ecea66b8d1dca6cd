// One robot's lifetime a cycle at a time, for a controller written in
// Python (tarsimel.Environment wraps it in the Gymnasium convention).
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.h"
#include "evo/genomes.h"
#include "run/embedding.h"
#include "run/validate.h"

namespace {

// One running lifetime on its own copy of the experiment, so stepping does not alter the Python
// object it came from. The owner is held as well because step needs its directory, and the shared
// pointer keeps it alive that long.
struct py_stepper {
    std::shared_ptr<py_experiment> owner;
    std::unique_ptr<experiment> ex;
    stepped_epoch se;
    bool started = false;
    // An auto-teaching robot with saveerror writes "<p>.err" as it lives:
    // into the experiment directory, not Python's.
    bool writes_files = false;
};

py::array_t<float> inputs_of(const py_stepper& s)
{
    const int n = s.ex->ar.pind[s.se.pop].layer_descp[0];
    py::array_t<float> out(n);
    // Copied into a new array, so observations already handed to Python do not change with the
    // next step.
    std::copy(s.ex->ar.inputs, s.ex->ar.inputs + n, out.mutable_data());
    return out;
}

std::unique_ptr<py_stepper> make_stepper(std::shared_ptr<py_experiment> e, int pop, py::object opponent,
                                         py::object real_robot)
{
    auto s = std::make_unique<py_stepper>();
    s->owner = e;
    // None passes -1, which keeps "not given" apart from an explicit False (0) or True (1).
    s->ex = e->copy(real_robot.is_none() ? -1 : real_robot.cast<bool>() ? 1 : 0);
    experiment& ex = *s->ex;
    // Checked before pop is used as an index: two populations allow 0 and 1.
    if (pop < 0 || pop >= ex.par.npops)
        throw py::value_error("pop " + std::to_string(pop) + ": the experiment has " + std::to_string(ex.par.npops) +
                              " population(s)");
    if (!run_allowed(ex, run_command::test))
        show_error("the experiment cannot run as configured (see the warnings)");
    seed_as_evolution(ex, ex.par.seed);
    if (!opponent.is_none()) {
        if (ex.par.npops != 2)
            throw py::value_error("opponent: the experiment has one population");
        // The cast accepts lists and other number types and yields a contiguous array, which the
        // plain indexing of g.data() below needs.
        auto g = opponent.cast<py::array_t<long long, py::array::c_style | py::array::forcecast>>();
        // With exactly two populations, checked above, this gives the other one: 0 for 1 and 1 for
        // 0.
        const int other = 1 - pop;
        if (g.ndim() != 1 || g.shape(0) != ex.gs.ngenes[other])
            throw py::value_error("opponent: " + std::to_string(ex.gs.ngenes[other]) + " genes");
        for (int k = 0; k < ex.gs.ngenes[other]; ++k)
            ex.gs.slot(other, 0)[k] = static_cast<int>(g.data()[k]);
    }
    // Every population counts, not just the stepped one: a single robot that teaches itself and
    // saves its errors is enough.
    for (int q = 0; q < ex.par.npops; ++q)
        s->writes_files = s->writes_files || (ex.ar.pind[q].autoteach == 1 && ex.par.saveerror > 0);
    // Comes last, when the seed and the opponent's genes are in place.
    begin_stepping(ex, s->se, pop);
    return s;
}

} // namespace

void bind_stepping(py::module_& m)
{
    py::class_<py_stepper>(m, "_Stepper")
        .def(py::init([](std::shared_ptr<py_experiment> e, int pop, py::object opponent, py::object real_robot) {
                 return with_messages([&] { return make_stepper(e, pop, opponent, real_robot); });
             }),
             py::arg("experiment"), py::arg("pop") = 0, py::arg("opponent") = py::none(),
             py::arg("real_robot") = py::none())
        .def(
            "reset",
            [](py_stepper& s, py::object seed) {
                return with_messages([&] {
                    // Set before the reset, so that the reset starts from it. Only the low 32 bits
                    // count: -1 becomes 4294967295. Without a seed rand_state is left as it
                    // stands.
                    if (!seed.is_none())
                        s.ex->ar.rand_state = static_cast<uint32_t>(seed.cast<long long>());
                    reset_stepped(*s.ex, s.se);
                    return inputs_of(s);
                });
            },
            py::arg("seed") = py::none())
        .def(
            "step",
            [](py_stepper& s, py::array_t<float, py::array::c_style | py::array::forcecast> action) {
                return with_messages([&] {
                    const individual& ind = s.ex->ar.pind[s.se.pop];
                    if (!s.se.live)
                        throw py::value_error("step: the episode has ended; call reset() first");
                    // step_stepped gets a bare pointer without a length, so the size has to be
                    // checked here.
                    if (action.ndim() != 1 || action.shape(0) != ind.noutputs)
                        throw py::value_error("action: " + std::to_string(ind.noutputs) + " motor outputs");
                    // ind is a reference into the experiment, so the fitness is copied before the
                    // step changes it. Going from 2.5 to 2.75 makes the reward 0.25.
                    const double before = ind.fitness;
                    bool going = false;
                    if (s.writes_files) {
                        // The body runs on another thread, but run_in_dir returns only after it
                        // has finished, so writing to going by reference is valid. It also
                        // releases the GIL itself while it waits.
                        run_in_dir(s.owner->dir, [&] { going = step_stepped(*s.ex, s.se, action.data()); });
                    } else {
                        // The real robot's exchanges take their time.
                        py::gil_scoped_release free;
                        going = step_stepped(*s.ex, s.se, action.data());
                    }
                    const double reward = s.ex->ar.pind[s.se.pop].fitness - before;
                    // A stop with epoch_end set counts as terminated and any other stop as
                    // truncated; while the episode goes on both are false.
                    const bool terminated = !going && s.se.st.epoch_end;
                    const bool truncated = !going && !terminated;
                    return py::make_tuple(inputs_of(s), reward, terminated, truncated);
                });
            },
            py::arg("action"))
        .def_property_readonly("ninputs", [](const py_stepper& s) { return s.ex->ar.pind[s.se.pop].layer_descp[0]; })
        .def_property_readonly("noutputs", [](const py_stepper& s) { return s.ex->ar.pind[s.se.pop].noutputs; })
        .def_property_readonly("cycle", [](const py_stepper& s) { return s.ex->ar.sweep; })
        .def_property_readonly("world", [](const py_stepper& s) { return s.ex->ar.cworld; })
        .def_property_readonly("position",
                               [](const py_stepper& s) {
                                   // Read from the stepper's own copy, so the values are those
                                   // left by the latest reset or step.
                                   const individual& ind = s.ex->ar.pind[s.se.pop];
                                   return py::make_tuple(ind.x, ind.y, ind.dir);
                               })
        .def_property_readonly("real_robot", [](const py_stepper& s) { return s.ex->par.real_robot == 1; })
        .def_property_readonly("fitness", [](const py_stepper& s) { return s.ex->ar.pind[s.se.pop].fitness; });
}
