// The views joined to whole runs: what a test and an evolution draw, and
// that drawing changes no result.
#include "display/display_hooks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draw_check.h"
#include "evo/evolve.h"
#include "evo/genomes.h"
#include "evo/lifetime.h"
#include "run/commands.h"
#include "support/support.h"

namespace {

// One robot: 8 infrared sensors, 2 hidden units, 2 wheels; 2 epochs of 15
// cycles; every overlay and panel of the display line on.
const char everything_drawn[] = "N1 B2 C2\n8 M L3 H2 F1\nG2 R1 N1\ne2 s15\nr t i l c g s h o e v f D w z\n";

struct display_hooks_test : message_test {
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex = make_experiment();
    recording_surface rec;
    display_hooks views;

    void SetUp() override
    {
        message_test::SetUp();
        rec.width = 1200;
        rec.height = 900;
        views.view.surface = &rec;
    }
    void setup(experiment& e, const char* cf)
    {
        setup_experiment(e, cf);
        world& w = e.ar.worlds[0];
        w.starts[w.nstarts++] = {250, 250, 30, {0, 0}};
        w.starts[w.nstarts++] = {120, 300, 200, {0, 0}};
        e.ar.rand_state = 7;
        randomize_genomes(e);
    }
    int count(draw_kind k) const { return static_cast<int>(calls_of(rec.calls, k).size()); }
    // The arena's white squares, by their top-left pixel.
    std::vector<std::pair<int, int>> arenas() const
    {
        std::vector<std::pair<int, int>> a;
        for (const drawn& d : rec.calls)
            if (d.kind == draw_kind::rectangle && d.pen == 15 && d.xy[2] - d.xy[0] == d.xy[3] - d.xy[1] &&
                d.xy[2] - d.xy[0] > 100)
                a.emplace_back(d.xy[0], d.xy[1]);
        return a;
    }
};

TEST_F(display_hooks_test, drawing_everything_changes_no_result)
{
    auto plain = make_experiment();
    setup(*plain, everything_drawn);
    setup(*ex, everything_drawn);
    ex->par.drawrelpos = 1;
    ex->hooks = &views;
    for (experiment* e : {plain.get(), ex.get()}) {
        e->run.run_test = 1;
        run_test_command(*e, nullptr);
    }
    EXPECT_GT(rec.calls.size(), 1000u);
    EXPECT_EQ(plain->ar.rand_state, ex->ar.rand_state);
    EXPECT_EQ(plain->gs.popfit[0][0], ex->gs.popfit[0][0]);
    const individual &a = plain->ar.pind[0], &b = ex->ar.pind[0];
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.dir, b.dir);
    EXPECT_EQ(a.fitness, b.fitness);
    EXPECT_EQ(std::memcmp(a.ir, b.ir, sizeof a.ir), 0);
}

TEST_F(display_hooks_test, a_test_draws_the_arena_each_epoch_and_moves_the_robot_each_cycle)
{
    setup(*ex, "N1 B2 C2\n8 M L3 H2 F1\nG2 R1 N1\ne2 s15\nt\n");
    ex->hooks = &views;
    ex->run.run_test = 1;
    run_test_command(*ex, nullptr);
    // A test forces drawind on and fits the 500 world: scale 1.5, offsets 75.
    EXPECT_EQ(arenas(), (std::vector<std::pair<int, int>>{{7, 7}, {7, 7}}));
    EXPECT_EQ(count(draw_kind::save), 2 * 15);
    EXPECT_EQ(count(draw_kind::restore), 2 * 14);
    EXPECT_EQ(ex->par.drawind, 0);
}

TEST_F(display_hooks_test, all_epochs_side_by_side_in_cells)
{
    // allepochs: the layout makes room for nepochs x 0.5 arenas each way;
    // 4 epochs: fit_view(1000, 1000), scale 9 / 11, cells 450 pixels apart.
    setup(*ex, "N1 B2 C2\n8 M L3 H2 F1\nG2 R1 N1\ne4 s3\nz\n");
    ex->hooks = &views;
    ex->run.run_test = 1;
    run_test_command(*ex, nullptr);
    EXPECT_EQ(arenas(), (std::vector<std::pair<int, int>>{{3, 3}, {453, 3}, {3, 453}, {453, 453}}));
    EXPECT_EQ(ex->par.allepochs, 1);
}

TEST_F(display_hooks_test, an_evolution_without_the_arena_redraws_the_fitness_graph_each_generation)
{
    setup(*ex, "N1 B2 C2\n8 M L3 H2 F1\nG3 R1 N1\ne1 s5\n\n");
    ex->hooks = &views;
    ex->run.run_evolution = 1;
    run_evolution_command(*ex);
    // the whole window cleared once, then a graph per generation
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls[0].xy, (std::vector<int>{0, 0, 1200, 900}));
    std::vector<std::string> last_labels;
    int graphs = 0;
    for (const drawn& d : rec.calls) {
        // fit_view(300, 320) on 1200 x 900: scale 900 / 420, offsets 107
        if (d.kind == draw_kind::rectangle && d.xy == std::vector<int>{107, 107, 857, 857})
            ++graphs;
        if (d.kind == draw_kind::text && d.xy[1] == 107 + static_cast<int>(325 * (900.0f / 420.0f)))
            last_labels.push_back(d.text);
    }
    EXPECT_EQ(graphs, 3);
    EXPECT_EQ(last_labels, (std::vector<std::string>{"0", "0", "0", "1", "0", "2"}));
    EXPECT_EQ(count(draw_kind::save), 0);
}

TEST_F(display_hooks_test, a_weights_panel_too_large_warns_and_stops_or_only_warns)
{
    // 8 inputs, 5 hidden, 2 outputs: 45 + 12 rows.
    const char cf[] = "N1 B2 C2\n8 M L3 H5 F1\nG2 R1 N1\ne2 s15\nr w\n";
    setup(*ex, cf);
    ex->hooks = &views;
    ex->run.run_test = 1;
    run_test_command(*ex, nullptr);
    EXPECT_EQ(take_warnings(), (std::vector<std::string>{"too many weights to display"}));
    EXPECT_EQ(ex->ar.pind[0].lifecycles, 1);

    views.stop_when_refused = false;
    ex->run.run_test = 1;
    run_test_command(*ex, nullptr);
    EXPECT_EQ(take_warnings(), (std::vector<std::string>{"too many weights to display"}));
    EXPECT_EQ(ex->ar.pind[0].lifecycles, 30);
}

} // namespace

namespace {

// On the real robot the sensor view takes the arena's place after every
// cycle, drawing or not, and after each reading of the serial test.
TEST_F(display_hooks_test, real_robot_draws_the_sensor_view)
{
    setup(*ex, everything_drawn);
    ex->par.real_robot = 1;
    ex->link.camera_missing = 1;
    ex->ar.pind[0].cycle = 3;
    for (int drawind : {0, 1}) {
        SCOPED_TRACE(drawind);
        ex->par.drawind = drawind;
        rec.calls.clear();
        views.robots_moved(*ex);
        ASSERT_FALSE(rec.calls.empty());
        // The robot's square repainted, then its body three times its size.
        EXPECT_EQ(rec.calls[0].kind, draw_kind::rectangle);
        EXPECT_EQ(rec.calls[1].kind, draw_kind::arc);
        EXPECT_EQ(rec.calls[1].xy[2] - rec.calls[1].xy[0], 162);
        bool camera = false;
        for (const drawn& d : rec.calls)
            camera = camera || d.text == "mp:";
        EXPECT_FALSE(camera);
    }

    rec.calls.clear();
    views.robot_sensors_read(*ex);
    ASSERT_GT(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[1].kind, draw_kind::arc);

    // In simulation without drawing, nothing.
    ex->par.real_robot = 0;
    ex->par.drawind = 0;
    rec.calls.clear();
    views.robots_moved(*ex);
    EXPECT_TRUE(rec.calls.empty());
}

} // namespace
