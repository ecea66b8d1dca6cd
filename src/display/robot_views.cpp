/*
 * Draws the robot's readings, the maps from sensor samples to network outputs, a map read from a
 * file and the sample tables themselves. The sensor view shows the current record and is repainted
 * in place each cycle, while the others draw a whole picture once. draw_io_maps decodes an
 * individual and lets draw_map run its network on every sampled position, one coloured point per
 * output. Readings shown as greys pass through grey_of, and numbers taken from files or table
 * headers are bounded before they size a drawing or index an array.
 */
#include "display/robot_views.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>

#include "core/input_files.h"
#include "core/messages.h"
#include "display/arena_view.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "sim/geometry.h"
#include "sim/placement.h"

namespace {

// The grey of a reading, held to the ramp: a loaded table or a robot may
// send values outside 0..1, which would otherwise keep the previous pen.
int grey_of(float value) { return grey_index(!(value > 0) ? 0.0f : (value > 1 ? 1.0f : value)); }

// One sensor ray per sensor k: a grey mark 45 long, then the reading as a
// ray of 40 x value, both pointing from the body's edge to its centre.
void sensor_rays(view_state& v, const float values[8], double shift, int pen)
{
    const view_point centre = {150, 150};
    for (int k = 0; k < 8; ++k) {
        // Six sensors stand 36 degrees apart from 180 to 360; the last two sit at 110 and 430,
        // which wraps to 70. The shift turns a whole set slightly, so infrared rays at -2 and
        // light rays at +2 lie side by side instead of covering each other.
        double a = k < 6 ? 180 + 36 * k : (k == 6 ? 110 : 430);
        a = wrap_degrees(a) + shift;
        const view_point s = toward(centre, 81, a);
        // The opposite direction points back to the centre, kept from going negative: sensor 0
        // shifted by -2 is at 178, and its ray runs towards 358.
        double b = a - 180;
        if (b < 0)
            b += 360;
        select_pen(v, 7);
        draw_line(v, toward(s, 45, b), s);
        select_pen(v, pen);
        draw_line(v, toward(s, values[k] * 40, b), s);
    }
}

void eight_values(view_state& v, float y, const char* label, const float values[8])
{
    char text[128];
    draw_text(v, 0, y, label);
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", values[0], values[1], values[2],
                  values[3], values[4], values[5], values[6], values[7]);
    draw_text(v, 30, y, text);
}

// The colour of output o of the maps at value v.
int map_colour(int o, float value, int carrying, int blackwhite)
{
    // Picking up counts only with an empty gripper and releasing only with a full one; in the
    // other state the output is drawn white whatever its value. The two have different thresholds,
    // 0.75 and 0.5.
    if (o == 2)
        return value > 0.75f && carrying == 0 ? (blackwhite ? black : 4) : white;
    if (o == 3)
        return value > 0.5f && carrying == 1 ? (blackwhite ? black : 4) : white;
    if (blackwhite)
        return value > 0.5f ? black : white;
    return activation_colour(value);
}

void draw_map(view_state& v, experiment& ex, individual& ind, const sample_table& table, int X, int Y, int m)
{
    static const char* const names[5] = {"left motor", "right motor", "pick up", "release", "mod. combination"};
    select_pen(v, black);
    for (int k = 0; k < 5; ++k) {
        const int B = Y + 45 * k;
        draw_text(v, X - 20, B + 2, "40");
        draw_text(v, X - 20, B + 30, " 0");
        draw_text(v, 445, B + 15, names[k]);
        draw_frame(v, X - 1, B + 1, X + 180, B + 42);
    }
    float* inputs = ex.ar.inputs;
    for (int r = 0; r < 180; ++r) {
        // Direction 0 goes to the middle of the strip, with rows 90 to 179 on its left, as in the
        // relative-positions charts.
        const int c = r < 90 ? r + 90 : r - 90;
        for (int t = 0; t < 20; ++t) {
            const int* row = table.row(t) + r * 8;
            for (int k = 0; k < 8; ++k)
                inputs[k] = row[k] / 1024.0f;
            // The carrying state goes right after the infrared inputs. With 6 sensors it replaces
            // the seventh reading just copied, so this must follow the loop above.
            if (ind.ninfrared == 6)
                inputs[6] = static_cast<float>(ind.carrying);
            else if (ind.ninfrared == 8)
                inputs[8] = static_cast<float>(ind.carrying);
            for (int i = 0; i < ind.layer_descp[0]; ++i)
                ind.layerp[0][i] = inputs[i];
            forward_net1(ind);
            if (has_net2(ind)) {
                // The second network reads the same inputs; the smaller of the two sizes bounds
                // the copy when the input layers differ.
                std::copy_n(ind.layerp[0].begin(), std::min(ind.layerp[0].size(), ind.layerp2[0].size()),
                            ind.layerp2[0].begin());
                forward_net2(ind);
            }
            int h = 0;
            for (int o = 0; o < m; ++o) {
                int selmodule = 0;
                const float value = effective_output(ind, o, &selmodule);
                // One bit per output tells which module was chosen: modules 1, 0, 1, 0 give 1 + 4
                // = 5. The sum is used directly as a pen index for the strip below the outputs.
                h += selmodule << o;
                if (ex.par.blackwhite && h == 2)
                    h = 15;
                select_pen(v, map_colour(o, value, ind.carrying, ex.par.blackwhite));
                // Distance 0 is at the bottom of the strip and each step is 2 units up, so the
                // last one, 19, is drawn at Y + 2 in the first strip.
                draw_line(v, X + c, Y + 45 * o - 2 * t + 40, X + c + 1, Y + 45 * o - 2 * t + 41);
            }
            if (ind.emodularity == 2) {
                select_pen(v, h);
                draw_line(v, X + c, Y + 45 * m - 2 * t + 40, X + c + 1, Y + 45 * m - 2 * t + 41);
            }
        }
    }
}

} // namespace

void draw_robot_sensors(view_state& v, const individual& ind, int gripper_missing, int camera_missing,
                        float sround_radius)
{
    char text[64];
    const view_point centre = {150, 150};

    // Body; the texts below it are overwritten in place after cycle 0.
    select_pen(v, white);
    select_brush(v, white);
    // Later cycles repaint only the square around the body, which avoids wiping the whole view
    // every time. Whatever is drawn outside that square must cover its own earlier state.
    if (ind.cycle == 0)
        clear_view(v);
    else
        fill_rect(v, 50, 50, 250, 250);
    select_pen(v, black);
    draw_circle(v, 150, 150, 81);

    sensor_rays(v, ind.ir, -2, 5);
    eight_values(v, 310, "if:", ind.ir);
    sensor_rays(v, ind.light_act, 2, 1);
    eight_values(v, 330, "al:", ind.light_act);

    // Ground sensor: dark for a high reading.
    select_pen(v, black);
    // A reading of 0.25 gives 0.75 and so index 23, a light grey; a reading of 1 gives 16, black.
    select_brush(v, grey_of(1 - ind.ground_act));
    fill_oval(v, 150, 165, 7, 7);
    draw_text(v, 90, 350, "bs:");
    std::snprintf(text, sizeof text, "%.2f", ind.ground_act);
    draw_text(v, 120, 350, text);

    // Wheels, each speed a bar up (forward) or down from the wheel's middle.
    const float speeds[2] = {ind.speed_left, ind.speed_right};
    for (int w = 0; w < 2; ++w) {
        const view_point s = toward(centre, 84, w == 0 ? 0 : 180);
        select_pen(v, 7);
        draw_line(v, s, toward(s, 40, 90));
        draw_line(v, s, toward(s, 40, 270));
        select_pen(v, 5);
        // Direction 270 is up, the robot's heading. A negative speed makes the distance negative
        // and turns the bar downwards; a speed of 10 fills the grey mark of 40.
        draw_line(v, s, toward(s, 4 * speeds[w], 270));
    }
    draw_text(v, 0, 350, "we:");
    // The trailing blanks cover the rest of a longer text from an earlier cycle.
    std::snprintf(text, sizeof text, "%.0f %.0f    ", ind.speed_left, ind.speed_right);
    draw_text(v, 30, 350, text);

    if (gripper_missing == 0) {
        // Scale 3 matches the body here, whose radius 81 is three times robot_body. The carrying
        // argument is fixed at 0, so the gripper is drawn open; the barrier reading is shown by
        // the spot at the top right.
        draw_gripper(v, 150, 150, 270, 0, 3.0f, sround_radius);
        select_pen(v, black);
        select_brush(v, grey_of(1 - ind.barrier));
        fill_oval(v, 235, 5, 7, 7);
        draw_text(v, 180, 350, "lb:");
        std::snprintf(text, sizeof text, "%.2f", ind.barrier);
        draw_text(v, 210, 350, text);
    }

    if (camera_missing == 0) {
        // The 32 pixels fan out over 36 degrees around the heading.
        for (int i = 0; i < camera_receptors; ++i) {
            // The step is 36 / 32 = 1.125 degrees, so the pixels run from 252 to 286.875, around
            // the heading of 270.
            const double a = wrap_degrees(252 + 1.125 * i);
            select_pen(v, 7);
            draw_line(v, centre, toward(centre, 40, a));
            select_pen(v, 1);
            draw_line(v, centre, toward(centre, ind.camera_act[i] * 40, a));
        }
        for (int i = 0; i < camera_receptors; ++i) {
            select_pen(v, black);
            // Here a high reading is light, the reverse of the ground and barrier spots.
            select_brush(v, grey_of(ind.camera_act[i]));
            fill_rect(v, 10 + 9 * i, 250, 18 + 9 * i, 275);
        }
        draw_text(v, 250, 350, "mp:");
        std::snprintf(text, sizeof text, "%2d %.2f   ", ind.camera_peak, ind.camera_contrast);
        draw_text(v, 280, 350, text);
    }
}

bool draw_io_maps(view_state& v, experiment& ex)
{
    // A genome file may leave current_ind past the slots of the store.
    const int p = ex.par.curpop == 1 && ex.par.npops > 1 ? 1 : 0;
    individual& ind = ex.ar.pind[p];
    const size_t genes = static_cast<size_t>(ex.gs.ngenes[p]);
    // The slot must lie wholly inside the genome store: individual i needs (i + 1) * genes values.
    // The sign is tested first because the cast would turn a negative index into a huge one.
    if (genes == 0 || ind.current_ind < 0 ||
        (static_cast<size_t>(ind.current_ind) + 1) * genes > ex.gs.genome[p].size()) {
        show_warningf("no individual %d of population %d to draw the input/output maps of", ind.current_ind, p);
        return false;
    }

    const saved_view saved = save_view(v);
    v.view_xoff = v.view_yoff = 20;
    v.view_scale = 1.0f;
    clear_view(v);

    // The network is built from the genome for this drawing, which changes the arena and the
    // individual's record. Only the view is put back at the end; ind.carrying keeps the value of
    // the last map drawn.
    prepare_epoch(ex.ar, ex.par);
    decode_genome(ex.gs, ex.par, ex.ar, ind.current_ind, p, 0);

    const int m = ind.gripper > 0 ? 4 : 2;
    // The first q entries of maps are drawn: only the wall map without small objects and gripper,
    // all four with both.
    int q = ex.ar.worlds[ex.ar.cworld].nsrounds > 0 ? 2 : 1;
    if (ind.gripper > 0)
        q *= 2;

    select_pen(v, black);
    draw_text(v, 75, -10, "no-object");
    draw_text(v, 305, -10, "object");
    const char wall[] = "wall", target[] = "target";
    // The words run down the right side, one letter per line, so each letter becomes a string of
    // its own.
    for (int i = 0; i < 4; ++i) {
        const char letter[2] = {wall[i], '\0'};
        draw_text(v, 427, 80 + 20 * i, letter);
    }
    for (int i = 0; i < 6; ++i) {
        const char letter[2] = {target[i], '\0'};
        draw_text(v, 427, 280 + 20 * i, letter);
    }
    const char* const degrees[5] = {"180", "-90", "0", "90", "180"};
    const int xs[5] = {10, 55, 107, 145, 185};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 5; ++i)
            draw_text(v, xs[i] + 220 * half, 470, degrees[i]);

    struct map {
        const sample_table* table;
        int x, y, carrying;
    };
    const map maps[4] = {{&ex.tables.wall, 20, 10, 0},
                         {&ex.tables.sobst, 20, 245, 0},
                         {&ex.tables.wall, 240, 10, 1},
                         {&ex.tables.sobst, 240, 245, 1}};
    for (int i = 0; i < q; ++i) {
        // Set before the call because draw_map feeds it to the network and picks colours by it.
        ind.carrying = maps[i].carrying;
        draw_map(v, ex, ind, *maps[i].table, maps[i].x, maps[i].y, m);
    }
    restore_view(v, saved);
    return true;
}

// Returns 1 for a whole map, 0 when the values stop early, with the part read left on the view,
// and -1 when the file can't be opened or has no valid size. The map is drawn at the current
// origin; the scale is set to 1 for it and must be put back on each way out.
int load_map_file(view_state& v, const char* path)
{
    // Larger sizes could not be drawn anyway, and their frame would overflow.
    const int most = 100000;
    const float scale = v.view_scale;
    v.view_scale = 1.0f;
    std::FILE* f = open_input_file(path);
    if (!f) {
        show_warning("ERROR : I can't open the map file\n", system_detail(path, errno).text);
        v.view_scale = scale;
        return -1;
    }
    int nx = 0, ny = 0;
    if (std::fscanf(f, "%d %d\n", &nx, &ny) != 2 || nx < 0 || ny < 0 || nx > most || ny > most) {
        // The position in the file has to be taken before fclose, while f is still open.
        const message_detail where = read_detail(f, path);
        std::fclose(f);
        v.view_scale = scale;
        show_warningf_detail(where.text, "the map file does not start with its size: nx ny, each 0 to %d", most);
        return -1;
    }
    select_pen(v, 2);
    // Each value covers 2 x 2 points, so a map 50 wide fills 0 to 99 and the frame stands at -1
    // and 101.
    draw_line(v, -1, -1, -1, 2 * ny + 1);
    draw_line(v, -1, -1, 2 * nx + 1, -1);
    draw_line(v, 2 * nx + 1, -1, 2 * nx + 1, 2 * ny + 1);
    draw_line(v, -1, 2 * ny + 1, 2 * nx + 1, 2 * ny + 1);
    bool whole = true;
    for (int j = 0; whole && j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            float value;
            if (std::fscanf(f, "%f ", &value) != 1) {
                whole = false;
                break;
            }
            // -0.0 is not below 0: it is black.
            const int colour = (value < 0 || value > 1 || std::isnan(value)) ? 4 : grey_index(value);
            for (int dj = 0; dj < 2; ++dj)
                for (int di = 0; di < 2; ++di)
                    draw_point(v, 2 * i + di, 2 * j + dj, colour);
        }
        // The end of the line; a missing line shows in the next value read.
        (void)!std::fscanf(f, "\n");
    }
    const message_detail where = read_detail(f, path);
    std::fclose(f);
    v.view_scale = scale;
    if (!whole)
        show_warningf_detail(
            where.text, "the map file ends before its %d x %d values or holds a word that is not a number", nx, ny);
    return whole ? 1 : 0;
}

void show_samples(view_state& v, const sample_table& table)
{
    // A header with a negative or too large number of distances is held to what the table can
    // store; 0 gives charts without points.
    const int n = table.nturns() < 0 ? 0 : (table.nturns() > table_distances ? table_distances : table.nturns());
    // Never past a row array, whatever the header says.
    const int nvalues = table.header[0] <= 0 ? 0 : (table.header[0] > table_cells ? table_cells : table.header[0]);
    int nrows = table.header[1] < 0 ? 0 : table.header[1];
    // Keeps nvalues * nrows within a row array, so the largest index used below, nvalues * nrows -
    // 1, stays inside it. The test for 0 guards the division.
    if (nvalues > 0 && nrows > table_cells / nvalues)
        nrows = table_cells / nvalues;
    char text[128];
    measure_view(v);
    clear_view(v);
    std::snprintf(text, sizeof text, "nturns %d init dist. %d inter dist. %d ", table.nturns(), table.initdist(),
                  table.interdist());
    show_status(text);

    float X = 0, Y = 0;
    for (int k = 0; k < nvalues; ++k) {
        select_pen(v, black);
        if (k % 2 == 0)
            draw_frame(v, X - 1, Y + 2, X + 180, Y + 3 * n + 3);
        for (int r = 0; r < nrows; ++r) {
            // Uses the same turned layout as the maps: row 0 is in the middle at X + 90, and row
            // 90 at the left edge.
            const float c = X + (r < 90 ? r + 90 : r - 90);
            for (int t = 0; t < n; ++t) {
                select_pen(v, grey_of(table.row(t)[nvalues * r + k] / 1024.0f));
                draw_line(v, c, Y + 3 * n - 3 * t, c, Y + 3 * n - 3 * t + 3);
            }
        }
        Y = std::trunc(Y + 3 * n + 10);
        // Starts a new column when the next chart would come within 50 units of the bottom. With
        // 20 distances a chart takes 70; in a view 600 high seven fit, since at Y = 490 the next
        // would end at 560, beyond 550.
        if (Y + 3 * n + 10 > v.view_height - 50) {
            Y = 0;
            X = X + nrows + 20;
        }
    }
}
