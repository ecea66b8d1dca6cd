#include "ui/environment_dialog.h"

#include "evo/experiment.h"
#include "world/world.h"

#include <cstring>
#include <memory>

namespace {

world& current_world(experiment& ex)
{
    return ex.ar.worlds[ex.ar.cworld >= 0 && ex.ar.cworld < max_worlds ? ex.ar.cworld : 0];
}

#define WORLD(name) [](experiment& ex, int) { return ref(current_world(ex).name); }

// Where the coordinates of each list sit: rows first..last of the list have
// the identifier base[c] + step[c] * (k - first) in column c.
struct id_pattern {
    int list, first, last, columns;
    int base[4];
    int step[4];
};

const id_pattern id_patterns[] = {
    {env_walls, 0, 6, 4, {1116, 1117, 1118, 1119}, {4, 4, 4, 4}},
    {env_walls, 7, 7, 4, {1148, 1149, 1150, 1151}, {0, 0, 0, 0}},
    {env_rounds, 0, 0, 2, {1145, 1146}, {0, 0}},
    {env_rounds, 1, 7, 2, {1153, 1154}, {4, 4}},
    {env_srounds, 0, 7, 2, {1182, 1183}, {4, 4}},
    {env_foodzones, 0, 3, 3, {1250, 1251, 1252}, {4, 4, 4}},
    {env_lights, 0, 3, 2, {1283, 1284}, {4, 4}},
    {env_starts, 0, 3, 3, {1349, 1350, 1351}, {4, 4, 4}},
    {env_starts, 4, 7, 3, {1352, 1365, 1366}, {4, 2, 2}},
};

// Each list's block: its count field, the column headings and the rows.
// The headings stand each over its column, where one line of spaced words
// would not meet the columns in every font.
struct list_block {
    int list;
    int count_id;
    const char* label;
    field_fn count;
    int limit;
    const char* warning;
    int radius_id; // 0 without a radius field
    field_fn radius;
    const char* headings[4]; // one over each column
    int rows, columns;
    int x, y; // top left corner, dialog units
    int label_w;
};

// clang-format off
const list_block blocks[] = {
    {env_walls, 1115, "walls  ", WORLD(nwalls), max_objects, "number of walls cannot exceed 20", 0, nullptr,
     {"x1", "y1", "x2", "y2"}, 8, 4, 5, 20, 28},
    {env_rounds, 1144, "rounds", WORLD(nrounds), max_objects, "number of round obstacles cannot exceed 20", 1373,
     WORLD(round_radius), {"x", "y"}, 8, 2, 109, 20, 28},
    {env_srounds, 1374, "srounds", WORLD(nsrounds), max_objects, "number of small round obstacles cannot exceed 20",
     1375, WORLD(sround_radius), {"x", "y"}, 8, 2, 186, 20, 32},
    {env_lights, 1282, "n. lights", WORLD(nlights), max_objects, "number of lights cannot exceed 20", 0, nullptr,
     {"x", "y"}, 4, 2, 266, 20, 32},
    {env_foodzones, 1249, "target areas", WORLD(nfoodzones), max_objects, "number of target areas cannot exceed 20", 0,
     nullptr, {"x", "y", "r"}, 4, 3, 5, 136, 44},
    {env_starts, 1348, "start. pos.", WORLD(nstarts), max_starts, "number of starting positions cannot exceed 50", 0,
     nullptr, {"x", "y", "a"}, 8, 3, 96, 136, 42},
};
// clang-format on

constexpr int field_w = 23, field_h = 10, column_step = 25, row_step = 11;

// Column c of object k of a list in the current world.
float* coordinate(world& w, int list, int k, int c)
{
    switch (list) {
    case env_walls: {
        wall_segment& s = w.walls[k];
        return c == 0 ? &s.x1 : c == 1 ? &s.y1 : c == 2 ? &s.x2 : &s.y2;
    }
    case env_rounds:
        return c == 0 ? &w.rounds[k].x : &w.rounds[k].y;
    case env_srounds:
        return c == 0 ? &w.srounds[k].x : &w.srounds[k].y;
    case env_foodzones:
        return c == 0 ? &w.foodzones[k].x : c == 1 ? &w.foodzones[k].y : &w.foodzones[k].radius;
    case env_lights:
        return c == 0 ? &w.lights[k].x : &w.lights[k].y;
    default:
        return c == 0 ? &w.starts[k].x : c == 1 ? &w.starts[k].y : &w.starts[k].dir;
    }
}

// arg: list, row and column of a coordinate.
int coordinate_arg(int list, int k, int c) { return (list * 100 + k) * 10 + c; }

field_ref coordinate_field(experiment& ex, int arg)
{
    return ref(*coordinate(current_world(ex), arg / 1000, arg / 10 % 100, arg % 10));
}

// "current env.": another world fills the world's fields.
void use_current_env(dialog_run& run, const control_spec& row)
{
    experiment& ex = *run.ex;
    ex.ar.cworld = read_unsigned(edit_text(run, row.id).c_str());
    if (ex.ar.cworld >= max_worlds) {
        run.warning = "number of world cannot exceed 5";
        ex.ar.cworld = max_worlds - 1;
        show_number(run, row.id, max_worlds - 1);
    }
    for (const control_spec& r : run.table)
        if (r.id != 1214 && r.id != 1215 && r.id != 1216)
            fill_control(run, r);
}

// "OK": the extent of the edited world, before the dialog closes.
void use_ok(dialog_run& run, const control_spec&) { compute_extent(current_world(*run.ex)); }

// "SAVE" (also Escape and the close button): the whole series. The files
// are written from a copy, with the experiment given back to the worker.
void use_save(dialog_run& run, const control_spec&)
{
    experiment& ex = *run.ex;
    auto copy = std::make_unique<world[]>(max_worlds);
    for (int k = 0; k < max_worlds; ++k)
        copy[k] = ex.ar.worlds[k];
    int nworlds = ex.par.nworlds;
    char envfile[sizeof ex.envfile];
    std::memcpy(envfile, ex.envfile, sizeof envfile);
    run.host->leave();
    save_worlds(copy.get(), nworlds, envfile);
    run.host->enter();
}

} // namespace

int coordinate_id(int list, int k, int c)
{
    for (const id_pattern& p : id_patterns)
        if (p.list == list && k >= p.first && k <= p.last && c >= 0 && c < p.columns)
            return p.base[c] + p.step[c] * (k - p.first);
    return 0;
}

std::vector<control_spec> environment_table()
{
    std::vector<control_spec> t = {
        edit(
            1214, "current env.", [](experiment& ex, int) { return ref(ex.ar.cworld); }, fmt::uint, 5, 50, 5, 16)
            .special(use_current_env),
        edit(1215, "N. env.", "nworlds", fmt::uint, 74, 104, 5, 16).limited("number of world cannot exceed 5"),
        edit(
            1216, "Files name", [](experiment& ex, int) { return ref(ex.envfile); }, fmt::text, 128, 166, 5, 90),
    };
    for (const list_block& b : blocks) {
        t.push_back(edit(b.count_id, b.label, b.count, fmt::uint, b.x, b.x + b.label_w, b.y, 16)
                        .height(field_h)
                        .limited(b.limit, b.warning));
        if (b.radius_id)
            t.push_back(
                edit(b.radius_id, "", b.radius, fmt::f1, 0, b.x + b.label_w + 20, b.y, field_w).height(field_h));
        // each heading centred over its column
        for (int c = 0; c < b.columns; ++c) {
            control_spec h = label(b.headings[c], b.x + c * column_step, b.y + 12, field_w);
            h.centred = true;
            t.push_back(h);
        }
        for (int k = 0; k < b.rows; ++k)
            for (int c = 0; c < b.columns; ++c) {
                control_spec s = edit(coordinate_id(b.list, k, c), "", coordinate_field, fmt::coord, 0,
                                      b.x + c * column_step, b.y + 23 + k * row_step, field_w)
                                     .height(field_h);
                s.arg = coordinate_arg(b.list, k, c);
                t.push_back(s);
            }
    }
    t.push_back(push(1, "OK", 200, 228, 50).special(use_ok));
    t.push_back(push(2, "SAVE", 262, 228, 50).special(use_save));
    return t;
}

QDialog* make_environment_dialog(QWidget* parent, experiment& ex, dialog_host& host)
{
    return build_dialog(parent, "Environment", 321, 249, environment_table(), ex, host);
}
