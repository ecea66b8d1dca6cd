// The fitness graph, the data line and the panels on the recording surface,
// against values worked out by hand.
#include "display/panels.h"

#include <gtest/gtest.h>

#include "draw_check.h"
#include "evo/experiment.h"
#include "net/individual.h"
#include "support/support.h"

namespace {

// Joins a view to a recording surface and an experiment, so that a test can set values, draw, and
// read the calls back from rec. The client area is left to each test, which sets rec.width and
// rec.height before drawing because the fitted scale and the panel pitch depend on them.
struct panels_test : message_test {
    recording_surface rec;
    view_state v;
    std::unique_ptr<experiment> ex = make_experiment();

    void SetUp() override
    {
        // This override hides the base version, so the base set-up has to be called by name.
        message_test::SetUp();
        v.surface = &rec;
        ex->par.npops = 1;
    }

    // Statistics rows from generation 0: best and mean of each population.
    void set_rows(const std::vector<std::array<double, 4>>& rows)
    {
        int g = 0;
        for (const auto& r : rows) {
            // Columns 0 and 1 are best and mean of the first population, 2 and 3 those of the
            // second. Rows beyond the given ones keep what an earlier table wrote, so each table
            // closes with a stat_end row to stop the scan.
            for (int c = 0; c < 4; ++c)
                ex->stats.statcurve[g][c] = r[c];
            ++g;
        }
    }

    std::vector<std::string> texts() const { return texts_of(rec.calls); }
};

// On a client area of 800 x 840 the graph's fitted scale is 2 and its
// offsets 100: world (x, y) is pixel (100 + 2x, 100 + 2y).
TEST_F(panels_test, fitness_graph_scans_to_the_end_marker_and_puts_the_best_on_top)
{
    rec.width = 800;
    rec.height = 840;
    // Three generations leave two gaps across 300 units, hence fx = 150, and the highest best of
    // 1.2 fills the height of 300, hence fy = 250. A best of 0.5 then lies at 300 - 125 = 175,
    // which is pixel 100 + 2 x 175 = 450.
    set_rows({{0.5, 0.2, 0, 0}, {0.8, 0.4, 0, 0}, {1.2, 0.6, 0, 0}, {stat_end, 0, 0, 0}});
    draw_fitness_graph(v, ex->stats, ex->par, 1000, 0);
    expect_calls(rec.calls, {
                                rect_call(100, 100, 800, 800, 15, 15),
                                line_call(200, 700, 200, 100, 0),
                                line_call(200, 700, 800, 700, 0),
                                line_call(800, 100, 800, 700, 0),
                                line_call(200, 100, 800, 100, 0),
                                text_call(100, 700, "0.00"),
                                text_call(100, 100, "1.20"),
                                text_call(200, 750, "0"),
                                text_call(800, 750, "2"),
                                // best (red), fx = 150 and fy = 250
                                line_call(200, 450, 500, 300, 4),
                                line_call(500, 300, 800, 100, 4),
                                // mean (blue)
                                line_call(200, 600, 500, 500, 1),
                                line_call(500, 500, 800, 400, 1),
                            });
    // The graph leaves its view set.
    EXPECT_FLOAT_EQ(v.view_scale, 2.0f);
}

// Labels are lowest value, highest value, first and last generation. The lower end is 0 unless a
// best is negative, and a highest value of 250 loses its decimals while 99.5 keeps two. With no
// data the last generation reads -1, one less than the count of rows.
TEST_F(panels_test, fitness_graph_labels_and_single_generations)
{
    rec.width = 800;
    rec.height = 840;
    const struct {
        const char* what;
        int npops;
        std::vector<std::array<double, 4>> rows;
        std::vector<std::string> labels;
        // The frame takes 4 lines; two generations add one segment for the best and one for the
        // mean. A single generation has no segment to draw and gets one oval per population
        // instead.
        int lines, ovals;
    } cases[] = {
        {"large best",
         1,
         {{250, 10, 0, 0}, {99.5, 10, 0, 0}, {stat_end, 0, 0, 0}},
         {"0.00", "250", "0", "1"},
         4 + 2,
         0},
        {"below 100", 1, {{99.5, 10, 0, 0}, {stat_end, 0, 0, 0}}, {"0.00", "99.50", "0", "0"}, 4, 1},
        {"two populations", 2, {{1, 0.5, 2, 1}, {stat_end, 0, 0, 0}}, {"0.00", "2.00", "0", "0"}, 4, 2},
        {"no data", 1, {{stat_end, 0, 0, 0}}, {"0.00", "0.00", "0", "-1"}, 4, 0},
        {"negative bests",
         1,
         {{-2, 0, 0, 0}, {3, 0, 0, 0}, {stat_end, 0, 0, 0}},
         {"-2.00", "3.00", "0", "1"},
         4 + 2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts below cover the whole recording, so the calls of the previous case must go
        // first.
        rec.calls.clear();
        ex->par.npops = c.npops;
        set_rows(c.rows);
        draw_fitness_graph(v, ex->stats, ex->par, 1000, 0);
        EXPECT_EQ(texts(), c.labels);
        EXPECT_EQ(calls_of(rec.calls, draw_kind::line).size(), static_cast<size_t>(c.lines));
        EXPECT_EQ(calls_of(rec.calls, draw_kind::arc).size(), static_cast<size_t>(c.ovals));
    }
    // Bests -2 .. 3: 0 lies at 300 - 2 x 60 = 180 (pixel 460), the mean line
    // of zeros.
    EXPECT_EQ(rec.calls.back().xy, (std::vector<int>{200, 460, 800, 460}));
}

TEST_F(panels_test, data_line_by_populations_and_opponent_source)
{
    rec.width = 800;
    rec.height = 600;
    individual& r = ex->ar.pind[0];
    r.lifecycles = 12;
    // The line shows the difference of the two as fitness, 2.5 - 2.25 = 0.250, and the running
    // total as tfitness. The cycle it prints is lifecycles.
    r.fitness = 2.5;
    r.cycle_fitness = 2.25;
    ex->ar.epoch = 3;
    show_run_data(v, *ex, r);
    EXPECT_EQ(rec.calls.back().text, "epoch 3 cycle 12 fitness 0.250 tfitness 2.500" + std::string(24, ' '));
    EXPECT_EQ(rec.calls.back().xy, (std::vector<int>{0, 575}));

    // With two populations the opponent takes the place of the trailing blanks. The source value 1
    // reads as the previous generation, while 5 leads to an empty text instead of the data line.
    ex->par.npops = 2;
    ex->oppsource = 1;
    ex->oppindex = 7;
    show_run_data(v, *ex, r);
    EXPECT_EQ(rec.calls.back().text, "epoch 3 cycle 12 fitness 0.250 tfitness 2.500 opponent 7 from previous gen.");
    ex->oppsource = 5;
    show_run_data(v, *ex, r);
    EXPECT_EQ(rec.calls.back().text, "");
}

// A network of 2 inputs, 3 hidden and 2 outputs; the panel starts at pixel
// 600 of a client area of 1000 x 400.
struct network_panel_test : panels_test {
    // Bound when the fixture is built; this works because the base members, ex among them, are
    // constructed before those of the derived fixture.
    individual& r = ex->ar.pind[0];
    void SetUp() override
    {
        panels_test::SetUp();
        rec.width = 1000;
        rec.height = 400;
        v.view_panelx = 600;
        r.nlayers = 3;
        r.layer_descp[0] = 2;
        r.layer_descp[1] = 3;
        r.layer_descp[2] = 2;
        r.noutputs = 2;
        // The layer sizes are set before this call and the activations after it, so the vectors
        // assigned below match the sizes: 2 inputs, 3 hidden units, 2 outputs.
        alloc_networks(r);
        r.layerp[0] = {1.0f, 0.25f};
        r.layerp[1] = {0.2f, -0.5f, 0.0f};
        r.layerp[2] = {0.5f, 1.0f};
        // Twice a full bar, to show that the error is cut off at the bar's height.
        r.error = 2.0f;
        // The fitness bar shows the gain over cycle_fitness: 1.1 - 1.0 = 0.1 of a 30 pixel bar is
        // 3 pixels, from 360 up to 357.
        r.fitness = 1.1;
        r.cycle_fitness = 1.0;
        params& par = ex->par;
        par.drawinputs = par.drawhiddens = par.drawoutputs = par.drawerror = par.drawfitness = 1;
    }
};

TEST_F(network_panel_test, first_column_clears_the_panel_and_labels_nine_rows)
{
    // 9 rows on 400 pixels: pitch 40, bars of 30.
    r.cycle = 0;
    // An offset the panel must neither use nor lose: its columns still start at pixel 600, and the
    // value is checked again after drawing.
    v.view_xoff = 33;
    draw_network_panel(v, ex->ar, ex->par, r);
    // Row k, counted from 1, has its baseline at 40k, and an activation of 0.5 rises 15 pixels,
    // from 40 to 25. Outputs, error and fitness write the label before the bar, hidden units and
    // inputs after it; expect_calls compares by position, so this order matters.
    expect_calls(rec.calls, {
                                rect_call(600, 0, 1000, 400, 15, 15),
                                text_call(600, 14, "o0"),
                                line_call(620, 25, 620, 40, 1),
                                text_call(600, 54, "o1"),
                                line_call(620, 50, 620, 80, 1),
                                line_call(620, 114, 620, 120, 7),
                                text_call(600, 94, "h0"),
                                // negative values go down from the baseline
                                line_call(620, 175, 620, 160, 7),
                                text_call(600, 134, "h1"),
                                line_call(620, 200, 620, 200, 7),
                                text_call(600, 174, "h2"),
                                line_call(620, 210, 620, 240, 5),
                                text_call(600, 214, "I0"),
                                line_call(620, 272, 620, 280, 5),
                                text_call(600, 254, "I1"),
                                // an error above 1 is a full red bar
                                text_call(600, 294, "er"),
                                line_call(620, 290, 620, 320, 4),
                                text_call(600, 334, "f"),
                                line_call(620, 357, 620, 360, 2),
                            });
    EXPECT_EQ(v.view_xoff, 33);
    EXPECT_FLOAT_EQ(v.view_scale, 1.0f);
}

TEST_F(network_panel_test, later_columns_draw_bars_only)
{
    // The column wraps at |600 - 1000 + 30| = 370 cycles.
    const struct {
        // The bar stands at 620 plus the cycle modulo 370: cycle 369 gives 989, and 370 is back at
        // 620, where the panel is cleared and labelled afresh. The cycles jump here, so the column
        // has to follow from r.cycle alone.
        int cycle, x;
        bool cleared;
    } cases[] = {{5, 625, false}, {369, 989, false}, {370, 620, true}, {375, 625, false}};
    for (const auto& c : cases) {
        rec.calls.clear();
        r.cycle = c.cycle;
        draw_network_panel(v, ex->ar, ex->par, r);
        EXPECT_EQ(rec.calls.front().kind == draw_kind::rectangle, c.cleared) << c.cycle;
        EXPECT_EQ(texts().empty(), !c.cleared) << c.cycle;
        EXPECT_EQ(rec.calls.back().xy[0], c.x) << c.cycle;
    }
}

TEST_F(network_panel_test, pitch_and_bar_have_their_minimums)
{
    // 200 rows: the pitch 8 and the bar 6 at the least; the lower rows fall
    // outside the window.
    r.cycle = 1;
    r.layer_descp[0] = 200;
    // SetUp left two input values, so the vector must grow along with layer_descp or the panel
    // would read past its end.
    r.layerp[0].assign(200, 1.0f);
    // With the inputs alone, and a cycle that neither clears nor labels, there is exactly one call
    // per row. Row 199 has its baseline at 200 x 8 = 1600, far below the window.
    ex->par.drawhiddens = ex->par.drawoutputs = ex->par.drawerror = ex->par.drawfitness = 0;
    draw_network_panel(v, ex->ar, ex->par, r);
    ASSERT_EQ(rec.calls.size(), 200u);
    EXPECT_EQ(rec.calls[0].xy, (std::vector<int>{621, 2, 621, 8}));
    EXPECT_EQ(rec.calls[199].xy, (std::vector<int>{621, 1594, 621, 1600}));
}

TEST_F(network_panel_test, weights_panel_rows_signs_and_refusal)
{
    // 2 inputs, 1 output: 3 rows on 400 pixels, pitch 132, bars of 99.
    r.nlayers = 2;
    r.layer_descp[1] = 1;
    r.noutputs = 1;
    alloc_networks(r);
    // Bars are scaled by this range: 5 is half of it, 49.5 of 99 pixels, from 132 up to 82. The
    // sign shows in the pen, not the direction, so -2.5 also rises, in pen 4. The bias of 20
    // exceeds the range and is held to a full bar, 396 to 297.
    r.wrange = 10.0f;
    r.weightp[0] = {5.0f, -2.5f};
    r.biasp[1] = {20.0f};
    r.cycle = 0;
    ASSERT_TRUE(draw_weights_panel(v, r));
    expect_calls(rec.calls, {
                                rect_call(600, 0, 1000, 400, 15, 15),
                                text_call(600, 37, "0-0"),
                                line_call(650, 82, 650, 132, 1),
                                text_call(600, 169, "1-0"),
                                line_call(650, 239, 650, 264, 4),
                                text_call(600, 301, "b0"),
                                line_call(650, 297, 650, 396, 1),
                            });

    // Hebbian labels: sending and receiving unit, rule and rate x 10.
    rec.calls.clear();
    r.nlayers = 3;
    r.layer_descp[0] = 3;
    r.layer_descp[1] = 2;
    r.layer_descp[2] = 1;
    r.hebbian = 1;
    alloc_networks(r);
    // The index is receiving unit x 3 senders + sending unit, so 1 x 3 + 2 = 5 is input 2 to
    // hidden unit 1. Such an entry needs tables made for 3 x 2 weights, which is why the sizes are
    // changed before alloc_networks.
    r.wrules[0][1 * 3 + 2] = 3;
    r.wrates[0][1 * 3 + 2] = 0.66f;
    ASSERT_TRUE(draw_weights_panel(v, r));
    // Rows go by receiving unit, its bias after its weights: unit 0 takes texts 0 to 3, so the
    // third weight of unit 1 is text 6. The rate 0.66 x 10 = 6.6 is cut to 6.
    EXPECT_EQ(texts()[6], "21 36");

    const struct {
        // One row per weight and per bias: 4 x 3 + 3 + 3 x 2 + 2 = 23, and 7 x 5 + 5 + 5 x 2 + 2 =
        // 52. The networks are not allocated again for these sizes, so the count must come from
        // layer_descp without touching the weights.
        int in, hid, out, rows;
    } sizes[] = {{4, 3, 2, 23}, {7, 5, 2, 52}};
    for (const auto& c : sizes) {
        r.layer_descp[0] = c.in;
        r.layer_descp[1] = c.hid;
        r.layer_descp[2] = c.out;
        EXPECT_EQ(weight_rows(r), c.rows);
    }
    rec.calls.clear();
    // The network still has the 52 row size of the last case. The refusal has to come before
    // anything is drawn, even the clearing of the panel.
    EXPECT_FALSE(draw_weights_panel(v, r));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(panels_test, relative_positions_chart_and_arrows_of_one_kind)
{
    // A 500 wide world at scale 1: fit_view(900, 320) on 920 x 640 keeps
    // the scale 1 with the margin of 10.
    rec.width = 920;
    rec.height = 640;
    world& w = ex->ar.worlds[0];
    w.dimx = 500;
    w.dimy = 500;
    w.nrounds = 1;
    individual& r = ex->ar.pind[0];
    // Carries the last point from one call to the next; the same object goes into all four draws
    // below, since an arrow needs the point before it.
    relpos_memory m;

    ex->ar.last_kind = 1; // a wall
    ex->ar.last_row = 0;  // straight ahead
    ex->ar.last_turn = 5;
    draw_relpos(v, m, ex->ar, r, 0);
    // cleared, then 3 charts of a frame and 8 labels each; no arrow
    ASSERT_EQ(rec.calls.size(), 1u + 3 * 9);
    expect_calls({rec.calls[0], rec.calls[1]},
                 {rect_call(10, 0, 920, 640, 15, 15),
                  {draw_kind::polyline, {19, 15, 381, 15, 381, 136, 19, 136, 19, 15}, 0, -1, {}}});
    EXPECT_EQ(m.relpos_prev_col, 90);

    // The next point of the same kind: an arrow from (190, 100) toward it.
    rec.calls.clear();
    ex->ar.last_row = 10;
    ex->ar.last_turn = 6;
    draw_relpos(v, m, ex->ar, r, 1);
    ASSERT_EQ(rec.calls.size(), 4u);
    // World x 190 plus the margin of 10 is pixel 200: the arrow starts at the remembered point,
    // not at the new one.
    EXPECT_EQ(rec.calls[0].xy[0], 200);
    EXPECT_EQ(rec.calls[0].xy[1], 100);
    EXPECT_EQ(rec.calls[0].pen, 0);

    // Another kind, or another carrying state: no arrow.
    rec.calls.clear();
    // This draw changes the kind. The next keeps kind 2 and changes the carrying state, so each
    // condition is tried by itself.
    ex->ar.last_kind = 2;
    draw_relpos(v, m, ex->ar, r, 2);
    ex->ar.last_carrying = 1;
    draw_relpos(v, m, ex->ar, r, 3);
    EXPECT_TRUE(rec.calls.empty());
    // The charts were placed with an offset of 10, yet the view holds 50 afterwards. Unlike the
    // fitness graph, they do not leave their own offset behind.
    EXPECT_EQ(v.view_xoff, 50);
    EXPECT_FLOAT_EQ(v.view_scale, 1.0f);
}

} // namespace
