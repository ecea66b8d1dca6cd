/*
 * Draws the fitness graph, the run's data line and the strip charts and relative positions right
 * of the arena. A strip chart counts its rows, gets row height and column from begin_strip, and
 * then draws one bar per row, with y moving down a row each time. Nothing drawn is kept: a chart
 * grows because each cycle uses the next column, and it is wiped when the column returns to 0.
 * Only the relative positions need memory between calls, held in relpos_memory. The panels save
 * the view before moving its origin and restore it at the end.
 */
#include "display/panels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/params.h"
#include "evo/experiment.h"
#include "evo/stats.h"
#include "net/individual.h"
#include "sim/arena.h"
#include "world/world.h"

namespace {

void draw_label(view_state& v, float x, float y, const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    draw_text(v, x, y, text);
}

// "%.0f" for values beyond +-100, "%.2f" otherwise.
const char* value_format(double value) { return value > 100.0 || value < -100.0 ? "%.0f" : "%.2f"; }

// The strip charts' origin, row pitch p, bar amplitude a and this cycle's
// column.
struct strip {
    int p = 0, a = 0, col = 0;
};

// Turns a row height and a cycle into the strip's layout. The caller must have run measure_view
// first, because the column count comes from view_width.
void begin_strip(view_state& v, strip& s, int pitch, int cycle)
{
    s.p = pitch;
    // Bars take about three quarters of the row so that neighbours stay apart: a pitch of 40 gives
    // bars of 30. The floors of 8 and 6 keep rows visible in a low window, though the last rows
    // may then fall below its edge.
    s.a = s.p - s.p / 4;
    if (s.p < 8)
        s.p = 8;
    if (s.a < 6)
        s.a = 6;
    // A panel exactly 30 pixels narrower than its room has only column 0.
    const int span = std::abs(v.view_panelx - v.view_width + 30);
    // With view_panelx 400 and view_width 830 the span is 400, so cycle 405 lands in column 5. The
    // test for 0 comes first because a remainder by zero is undefined.
    s.col = v.view_width <= 30 || span == 0 ? 0 : cycle % span;
    if (s.col == 0 || cycle == 0)
        clear_from(v, v.view_panelx, 0);
}

// y is the row's base line and grows downwards, so a positive value rises from it and a negative
// one hangs below.
void bar(view_state& v, float x, float y, float value, int a) { draw_line(v, x, y - value * a, x, y); }

// Labels are drawn only in column 0, right after the panel was wiped; they stay on screen while
// later columns fill up.
void row_label(view_state& v, const strip& s, float y, const char* text)
{
    if (s.col == 0)
        draw_text(v, 0, y - s.a + 4, text);
}

// A bar per unit of a layer in pen, labelled prefix and the unit's index.
void unit_rows(view_state& v, const strip& s, float x, float& y, const float* units, int count, int pen, char prefix)
{
    // y is taken by reference and left at the row after the layer, so the caller can go on with
    // the next group.
    char label[16];
    for (int i = 0; i < count; ++i) {
        select_pen(v, pen);
        bar(v, x, y, units[i], s.a);
        std::snprintf(label, sizeof label, "%c%d", prefix, i);
        row_label(v, s, y, label);
        y += s.p;
    }
}

// A bar of value in pen; a value above 1 is held at 1 and drawn in pen 4.
void held_row(view_state& v, const strip& s, float x, float& y, float value, int pen, const char* label)
{
    select_pen(v, pen);
    if (value > 1.0f) {
        select_pen(v, 4);
        value = 1.0f;
    }
    row_label(v, s, y, label);
    bar(v, x, y, value, s.a);
    y += s.p;
}

// With scale 1 the panel's units are pixels, which is what the row heights from view_height and
// the columns from view_width assume.
void panel_view(view_state& v)
{
    v.view_xoff = v.view_panelx;
    v.view_yoff = 0;
    v.view_scale = 1.0f;
}

float clamp_unit(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

} // namespace

void draw_fitness_graph(view_state& v, const statistics& st, const params& par, int last, int first)
{
    v.view_xoff = v.view_yoff = 50;
    if (par.dispscale == 999) {
        fit_view(v, 300, 320);
    } else {
        // The parameter is a percentage: 50 gives scale 0.5 and a margin of 25 pixels instead of
        // 50.
        v.view_scale = static_cast<float>(par.dispscale * 0.01);
        v.view_xoff = v.view_yoff = static_cast<int>(v.view_scale * 50);
    }
    select_pen(v, white);
    select_brush(v, white);
    fill_rect(v, 0, 0, 350, 350);

    // The range of the best values, 0 always included.
    if (last >= stat_rows)
        last = stat_rows - 1;
    double hi = 0.0, lo = 0.0;
    // Even columns hold the best values and odd ones the means, so the step of 2 leaves the means
    // out of the range. Meeting the end marker cuts last back to the row before it; a marker in
    // row 0 makes last -1, and then no curve is drawn.
    for (int g = first; g >= 0 && g <= last; ++g) {
        if (st.statcurve[g][0] == stat_end) {
            last = g - 1;
            break;
        }
        for (int c = 0; c < 2 * par.npops && c < 4; c += 2) {
            if (st.statcurve[g][c] > hi)
                hi = st.statcurve[g][c];
            if (st.statcurve[g][c] < lo)
                lo = st.statcurve[g][c];
        }
    }
    // Equal limits would divide by zero; the factor 0 puts the curve flat on the bottom line. With
    // lo -10 and hi 50 the factor is 5, so the value 20 is drawn at 300 - 30 * 5 = 150.
    const double fy = hi != lo ? 300.0 / (hi - lo) : 0.0;
    const double fx = last != 0 ? 300.0 / last : 300.0;
    auto height = [&](double value) { return static_cast<float>(300.0 - (value - lo) * fy); };

    select_pen(v, 0);
    draw_line(v, 50, 300, 50, 0);
    draw_line(v, 50, 300, 350, 300);
    draw_line(v, 350, 0, 350, 300);
    draw_line(v, 50, 0, 350, 0);
    draw_label(v, 0, 300, value_format(lo), lo);
    draw_label(v, 0, 0, value_format(hi), hi);
    draw_text(v, 50, 325, "0");
    char text[32];
    std::snprintf(text, sizeof text, "%d", last);
    draw_text(v, 350, 325, text);

    if (last > 0) {
        const int pens[4] = {4, 1, 6, 2};
        for (int c = 0; c < 2 * par.npops && c < 4; ++c) {
            select_pen(v, pens[c]);
            // Each segment joins rows g and g + 1, so the loop stops one short of last. A single
            // generation has no segment, and the branch below marks its means with small ovals.
            for (int g = first; g < last; ++g)
                draw_line(v, static_cast<float>(50 + g * fx), height(st.statcurve[g][c]),
                          static_cast<float>(50 + (g + 1) * fx), height(st.statcurve[g + 1][c]));
        }
    } else if (last == 0) {
        select_pen(v, 1);
        draw_oval(v, 50, height(st.statcurve[0][1]), 5, 5);
        if (par.npops == 2) {
            select_pen(v, 6);
            draw_oval(v, 50, height(st.statcurve[0][3]), 5, 5);
        }
    }
}

void show_run_data(view_state& v, const experiment& ex, const individual& ind)
{
    const int e = ex.ar.epoch;
    const int k = ind.lifecycles;
    // The difference is what fitness has gained over cycle_fitness; the line shows it as fitness
    // and the running total as tfitness.
    const double d = ind.fitness - ind.cycle_fitness;
    const double t = ind.fitness;
    char text[256] = "";
    if (ex.par.npops == 1) {
        std::snprintf(text, sizeof text, "epoch %d cycle %d fitness %.3f tfitness %.3f%24s", e, k, d, t, "");
    } else {
        const char* from = nullptr;
        switch (ex.oppsource) {
        case 0:
            from = "current gen.";
            break;
        case 1:
            from = "previous gen.";
            break;
        case 2:
            from = "the same pop.";
            break;
        }
        if (from)
            std::snprintf(text, sizeof text, "epoch %d cycle %d fitness %.3f tfitness %.3f opponent %d from %s", e, k,
                          d, t, ex.oppindex, from);
    }
    show_status_line(v, text);
}

void draw_network_panel(view_state& v, const arena& ar, const params& par, const individual& ind)
{
    const saved_view saved = save_view(v);
    panel_view(v);

    // The rows are counted before anything is drawn because the pitch depends on them. Eight
    // inputs, two outputs and the fitness make 11 rows; in a view 600 high the pitch is 600 / 12 =
    // 50 and a bar of 1 is 38 high.
    int n = 0;
    if (par.drawinputs == 1)
        n += ind.layer_descp[0];
    if (par.drawhiddens == 1)
        n += ind.layer_descp[1];
    if (par.drawoutputs == 1)
        n += ind.noutputs;
    if (par.drawteaching == 1)
        n += ind.noutputs;
    n += (par.drawerror == 1) + (par.drawfitness == 1) + (par.drawperceived == 1);

    measure_view(v);
    strip s;
    begin_strip(v, s, v.view_height / (n + 1), ind.cycle);
    const int p = s.p, a = s.a;
    const float x = static_cast<float>(s.col + 20);
    float y = static_cast<float>(p);
    char label[16];

    if (par.drawperceived == 1) {
        // The perceived row stacks four short ticks from the top of the bar area down, one per
        // kind of object, so several kinds can show in the same column.
        const float b = static_cast<float>(p - a);
        if (s.col == 0)
            draw_text(v, 0, b, "T");
        if (ar.near_walls > 0) {
            select_pen(v, 0);
            draw_line(v, x, b - 2, x, b);
        }
        if (ar.near_rounds > 0) {
            select_pen(v, 5);
            draw_line(v, x, b + 1, x, b + 3);
        }
        if (ar.near_srounds > 0) {
            select_pen(v, 4);
            draw_line(v, x, b + 4, x, b + 6);
        }
        if (ar.near_robots > 0) {
            select_pen(v, 7);
            draw_line(v, x, b + 7, x, b + 9);
        }
        y = static_cast<float>(2 * p);
    }
    if (par.drawoutputs == 1) {
        for (int i = 0; i < ind.noutputs; ++i) {
            std::snprintf(label, sizeof label, "o%d", i);
            row_label(v, s, y, label);
            // effective_output reports the module through the pointer. If it is neither 0 nor 1,
            // the bar keeps the pen already selected.
            int module = -1;
            const float value = effective_output(ind, i, &module);
            if (module == 0)
                select_pen(v, 1);
            else if (module == 1)
                select_pen(v, 2);
            bar(v, x, y, value, a);
            y += p;
        }
    }
    if (par.drawteaching == 1) {
        for (int i = 0; i < ind.noutputs && i < max_output_units; ++i) {
            std::snprintf(label, sizeof label, "t%d", i);
            row_label(v, s, y, label);
            // -999 marks an output without a target. Its row is left empty but still takes its
            // place, so the rows below keep their labels.
            if (ind.teach[i] != -999.0f) {
                select_pen(v, 2);
                bar(v, x, y, ind.teach[i], a);
            }
            y += p;
        }
    }
    // Layer 1 is hidden only when another layer follows it; in a network of two layers it is the
    // output layer.
    if (par.drawhiddens == 1 && ind.nlayers > 2)
        unit_rows(v, s, x, y, ind.layerp[1].data(), ind.layer_descp[1], 7, 'h');
    if (par.drawinputs == 1)
        unit_rows(v, s, x, y, ind.layerp[0].data(), ind.layer_descp[0], 5, 'I');
    if (par.drawerror == 1)
        held_row(v, s, x, y, ind.error, 7, "er");
    if (par.drawfitness == 1)
        held_row(v, s, x, y, static_cast<float>(ind.fitness - ind.cycle_fitness), 2, "f");
    restore_view(v, saved);
}

// Each receiving unit has one weight per sending unit plus a bias. Layers of 6, 4 and 2 units give
// 7 * 4 + 5 * 2 = 38 rows, which fit; 8, 5 and 2 give 45 + 12 = 57, which are refused.
int weight_rows(const individual& ind)
{
    int n = 0;
    for (int i = 0; i + 1 < ind.nlayers; ++i)
        n += (ind.layer_descp[i] + 1) * ind.layer_descp[i + 1];
    return n;
}

bool draw_weights_panel(view_state& v, const individual& ind)
{
    const int n = weight_rows(ind);
    if (n > max_weight_rows)
        return false;
    // A network without weights counts as drawn, not refused; returning here also keeps n from
    // being 0 in the division below.
    if (n <= 0)
        return true;
    const saved_view saved = save_view(v);
    panel_view(v);
    measure_view(v);
    strip s;
    begin_strip(v, s, v.view_height / n - 1, ind.cycle);
    const int p = s.p, a = s.a;
    // Columns start at 50 instead of the network panel's 20, leaving room for the longer weight
    // labels.
    const float x = static_cast<float>(s.col + 50);
    float y = static_cast<float>(p);
    char label[48];

    // Blue bars are positive values, red bars the size of negative ones.
    auto signed_bar = [&](float value) {
        if (value <= 0.0f) {
            select_pen(v, 4);
            value = -value;
        } else {
            select_pen(v, 1);
        }
        bar(v, x, y, value, a);
        y += p;
    };

    for (int i = 0; i + 1 < ind.nlayers; ++i) {
        const int from = ind.layer_descp[i];
        for (int t = 0; t < ind.layer_descp[i + 1]; ++t) {
            for (int f = 0; f < from; ++f) {
                // Weights are stored by receiving unit: with 6 sending units, the weight from unit
                // 2 to unit 1 is at 1 * 6 + 2 = 8. Rules and rates use the same index.
                const size_t k = static_cast<size_t>(t) * from + f;
                const float w = ind.weightp[i][k];
                // A learning connection also shows its rule and its rate in tenths, cut to a whole
                // number: a rate of 0.25 shows as 2.
                if (ind.hebbian >= 1)
                    std::snprintf(label, sizeof label, "%d%d %d%d", f, t, ind.wrules[i][k],
                                  static_cast<int>(ind.wrates[i][k] * 10));
                else
                    std::snprintf(label, sizeof label, "%d-%d", f, t);
                row_label(v, s, y, label);
                // Without autoteach a weight is shown as a share of wrange: -2.5 with a range of 5
                // gives a red bar of half height. Otherwise a tenth of it is drawn, held to 1, as
                // for the biases.
                signed_bar(ind.autoteach == 0 ? w / ind.wrange : clamp_unit(w * 0.1f));
            }
            // The bias's rule is that of unit t of the receiving layer.
            const float b = ind.biasp[i + 1][t];
            if (ind.hebbian >= 1)
                std::snprintf(label, sizeof label, "b%d %d%d", t, ind.brules[i + 1][t],
                              static_cast<int>(ind.brates[i + 1][t] * 10));
            else
                std::snprintf(label, sizeof label, "b%d", t);
            row_label(v, s, y, label);
            signed_bar(clamp_unit(b * 0.1f));
        }
    }
    restore_view(v, saved);
    return true;
}

void draw_relpos(view_state& v, relpos_memory& m, const arena& ar, const individual& ind, int cycle)
{
    const saved_view saved = save_view(v);
    const world& w = ar.current_world();

    v.view_xoff = 10;
    v.view_yoff = 0;
    // The room is worked out with the scale in force before fit_view changes it, and doubled for a
    // gripper, which needs a second column of charts.
    float room = w.dimx * v.view_scale + 400;
    if (ind.gripper > 0)
        room *= 2;
    fit_view(v, static_cast<int>(room), 320);
    v.view_xoff += v.view_panelx;

    if (cycle == 0) {
        clear_from(v, v.view_xoff, v.view_yoff);
        const int charts = 3 * (ind.gripper > 0 ? 1 : 0) + 3;
        for (int k = 0; k < charts; ++k) {
            const int o = 10 + 170 * k;
            float px = 10, py = static_cast<float>(o);
            // Offsets run 10, 180, 350 for the first column; from 520 on they belong to the
            // second, where subtracting 510 gives 10, 180, 350 again.
            if (o >= 520) {
                px = 410;
                py = static_cast<float>(o - 510);
            }
            // Without round obstacles the small ones take their chart's place.
            if (w.nrounds == 0 && (o == 350 || o == 860))
                py -= 170;
            select_pen(v, 0);
            draw_frame(v, px - 1, py + 5, px + 361, py + 126);
            const int angles[5] = {0, 45, 90, 135, 179};
            const int shown[5] = {180, 270, 0, 90, 180};
            for (int j = 0; j < 5; ++j) {
                char text[8];
                std::snprintf(text, sizeof text, "%d", shown[j]);
                draw_text(v, px + 2 * angles[j] - 10, py + 135, text);
            }
            draw_text(v, px - 30, py + 3, "40");
            draw_text(v, px - 30, py + 63, "20");
            draw_text(v, px - 30, py + 123, " 0");
        }
    }

    // An object straight ahead is in the middle of its chart.
    const int c = ar.last_row < 90 ? ar.last_row + 90 : ar.last_row - 90;
    const float px = ind.gripper == 1 && ind.carrying == 1 ? 410.0f : 10.0f;
    // Matches the chart tops above: kinds 1, 2 and 3 give 10, 180 and 350, and kind 3 moves up to
    // 180 when there are no round obstacles. A turn is 6 units high, so turn 20 reaches the top at
    // label 40.
    const float t = ar.last_kind == 3 && w.nrounds == 0 ? 180.0f : 170.0f * ar.last_kind - 160.0f;
    if (cycle > 0 && ar.last_kind == m.relpos_prev_kind && ar.last_carrying == m.relpos_prev_carrying) {
        select_pen(v, 0);
        draw_arrow(v, px + 2 * m.relpos_prev_col, t - 6 * m.relpos_prev_turn + 120, px + 2 * c,
                   t - 6 * ar.last_turn + 120, 2.0f);
    }
    // Stored even when no arrow was drawn, so that after a change of object or carrying state the
    // next arrow starts from the new point.
    m.relpos_prev_kind = ar.last_kind;
    m.relpos_prev_col = c;
    m.relpos_prev_turn = ar.last_turn;
    m.relpos_prev_carrying = ar.last_carrying;
    restore_view(v, saved);
}
