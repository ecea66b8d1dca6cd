// The main window's menu bar, its run items after start-up, and the client
// area's stop request.
#include <QMenuBar>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "qtest_support.h"
#include "display/view.h"
#include "evo/genome_files.h"
#include "ui/menu.h"

namespace {

struct expected_item {
    const char* menu;
    const char* label;
    int id;
};

const expected_item expected[] = {
    {"&File", "&Load", 11},
    {"&File", "&Exit", 15},
    {"&Parameters", "&Populations", 21},
    {"&Parameters", "&Evolution", 22},
    {"&Parameters", "&Lifetime", 23},
    {"&Parameters", "&Display", 24},
    {"&Parameters", "Environments", 25},
    {"&Parameters", "Save Parameters", 26},
    {"&Run", "&Evolution", 31},
    {"&Run", "&Test Ind.", 32},
    {"&Run", "&Test Best Ind.", 33},
    {"&Run", "&Master Tourn.", 34},
    {"&Run", "&Sample Object", 35},
    {"&Run", "&Test Serial Conn.", 36},
    {"&Run", "&Stop", 37},
    {"&Display", "&Sampled object", 41},
    {"&Display", "&Fitness", 42},
    {"&Display", "&Input/Outputs maps", 43},
    {"&Display", "&Clear Window", 44},
    {"&Help", "&About", 51},
};

// Every item of the bar, in order, as (menu, label, id, enabled).
struct found_item {
    QString menu, label;
    int id;
    bool enabled;
};

std::vector<found_item> items_of(QMenuBar* bar)
{
    std::vector<found_item> out;
    for (QAction* top : bar->actions())
        for (QAction* item : top->menu()->actions())
            out.push_back({top->text(), item->text(), item->data().toInt(), item->isEnabled()});
    return out;
}

bool run_item(int id) { return (id >= 31 && id <= 34) || id == 43; }

} // namespace

class menu_test : public QObject {
    Q_OBJECT
private slots:
    void the_bar_is_the_table_in_order();
    void run_items_are_grayed_without_a_configuration();
    void the_right_button_asks_for_a_stop();
    void the_window_repaints_from_its_surface();
    void a_refused_run_warns_and_gives_the_run_items_back();
    void a_test_run_is_drawn_in_the_client_area();
    void test_best_chooses_by_the_rules_of_the_runner();
    void the_surface_follows_the_client_area();
    void the_display_menu_draws_on_the_window_thread();
};

void menu_test::the_bar_is_the_table_in_order()
{
    temp_experiment dir;
    test_desktop t;
    QCOMPARE(t.window->windowTitle(), QStringLiteral("Tarsimel"));
    const std::vector<found_item> items = items_of(t.window->menuBar());
    QCOMPARE(items.size(), std::size(expected));
    for (size_t k = 0; k < items.size(); ++k) {
        QCOMPARE(items[k].menu, QString::fromLatin1(expected[k].menu));
        QCOMPARE(items[k].label, QString::fromLatin1(expected[k].label));
        QCOMPARE(items[k].id, expected[k].id);
        // robot.cf was read: every item is enabled.
        QVERIFY2(items[k].enabled, expected[k].label);
    }
}

void menu_test::run_items_are_grayed_without_a_configuration()
{
    temp_experiment dir;
    QCOMPARE(unlink("robot.cf"), 0);
    box_watcher watcher;
    test_desktop t;
    QCOMPARE(t.ex->params_loaded, 0);
    for (const found_item& item : items_of(t.window->menuBar()))
        QCOMPARE(item.enabled, !run_item(item.id));

    // A configuration loaded from the File menu enables them.
    write_text("other.cf", "N1 B2 C2\n8 M L2 F1\nG3 R1 N2\ne1 s20\n\n");
    t.window->load_named(QStringLiteral("other.cf"));
    QCOMPARE(t.ex->params_loaded, 1);
    for (const found_item& item : items_of(t.window->menuBar()))
        QVERIFY(item.enabled);
    QVERIFY(watcher.take().empty());
}

void menu_test::the_right_button_asks_for_a_stop()
{
    temp_experiment dir;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QTest::mouseClick(t.window->client(), Qt::LeftButton);
    QCOMPARE(t.ex->run.stop_requested.load(), 0);
    QTest::mouseClick(t.window->client(), Qt::RightButton);
    QCOMPARE(t.ex->run.stop_requested.load(), 1);
}

void menu_test::the_window_repaints_from_its_surface()
{
    temp_experiment dir;
    test_desktop t;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 0, 0));
    t.window->client()->snapshot = [&] { return picture; };
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    const QImage shown = t.window->client()->grab().toImage();
    QCOMPARE(shown.pixelColor(10, 10), QColor(200, 0, 0));
    QCOMPARE(shown.pixelColor(250, 150), QColor(Qt::white));
    // A client area of 1024 x 768 where the screen has room.
    QVERIFY(t.window->client()->width() >= 320);
}

// The run that would use an impossible value is what refuses: the window
// grays the run items when it asks, the worker's check shows each problem
// and gives them back; the best-individual test is checked before the
// window chooses the individual.
void menu_test::a_refused_run_warns_and_gives_the_run_items_back()
{
    temp_experiment dir;
    write_text("robot.cf", "N1 B2\n8 M L2 F1\nG2 g-7 R1 N1\ne2 s20\n\n");
    box_watcher watcher;
    test_desktop t;
    QCOMPARE(t.ex->params_loaded, 1);
    t.start_worker();
    auto run_items_enabled = [&] {
        for (const found_item& item : items_of(t.window->menuBar()))
            if (run_item(item.id) && !item.enabled)
                return false;
        return true;
    };

    t.window->menu_command(31);
    QVERIFY(wait_until([&] { return t.ex->run.run_evolution.load() == 0 && watcher.seen.size() >= 2; }));
    QVERIFY(wait_until(run_items_enabled));
    std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[0].text, QStringLiteral("population size 0 (nreprod B2 x noffspring C0): a run needs at least "
                                          "one individual"));
    QVERIFY(seen[1].text.startsWith(QStringLiteral("start generation (g) -7")));
    QVERIFY(!QFile::exists(QStringLiteral("statS1.fit")));

    t.window->menu_command(33);
    seen = watcher.take();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[1].text, QStringLiteral("start generation (g) -7: it must be 0 or more"));
    QCOMPARE(t.ex->run.run_test.load(), 0);
    QVERIFY(run_items_enabled());
}

namespace {

// The longest run of dark pixels along one row of the image.
int longest_dark_row(const QImage& image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0, run = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            run = c.red() < 90 && c.green() < 90 && c.blue() < 90 ? run + 1 : 0;
            best = std::max(best, run);
        }
    return best;
}

int non_white(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) != QColor(Qt::white);
    return n;
}

} // namespace

void menu_test::a_test_run_is_drawn_in_the_client_area()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.start_worker();
    QVERIFY(longest_dark_row(t.window->client()->grab().toImage()) < 100);
    t.window->menu_command(32);
    // The arena's walls: a dark line across most of the arena's width.
    QVERIFY(wait_until([&] { return longest_dark_row(t.window->client()->grab().toImage()) > 300; }));
    QVERIFY(wait_until([&] { return menu_item(t.window->menuBar(), 32)->isEnabled(); }));
    QVERIFY(watcher.take().empty());
}

// Test Best Ind. goes the runner's way: the best generation's best from
// the best-individual file, also beyond the genome store, and without that
// file a refusal that says why.
void menu_test::test_best_chooses_by_the_rules_of_the_runner()
{
    temp_experiment dir;
    box_watcher watcher;
    {
        test_desktop t;
        experiment& ex = *t.ex;
        const int popsize = ex.par.popsize;
        const int generations = popsize + 50;
        // Entry g of the best-individual file: every gene g.
        std::FILE* f = std::fopen("B1P0S1.gen", "w");
        QVERIFY(f);
        int* genes = ex.gs.slot(0, 0);
        for (int g = 0; g < generations; ++g) {
            std::fill(genes, genes + ex.gs.ngenes[0], g);
            std::fprintf(f, "**NET : s%d_0.wts\n", g);
            write_genome_block(f, ex, 0, 0);
        }
        std::fclose(f);
        std::string stats;
        for (int g = 0; g < generations; ++g)
            stats += g == popsize + 20 ? "0.900 0.400 \n" : "0.100 0.050 \n";
        write_text("statS1.fit", stats);

        t.window->load_named(QStringLiteral("statS1.fit"));
        t.window->load_named(QStringLiteral("B1P0S1.gen"));
        QCOMPARE(ex.gs.slot(0, popsize - 1)[0], popsize - 1);
        t.window->menu_command(33);
        QVERIFY(watcher.take().empty());
        QCOMPARE(ex.run.run_test.load(), 1);
        QCOMPARE(ex.ar.pind[0].current_ind, popsize - 1);
        QCOMPARE(ex.gs.slot(0, popsize - 1)[0], popsize + 20);
        ex.run.run_test = 0;
    }
    test_desktop t;
    t.window->load_named(QStringLiteral("statS1.fit"));
    t.window->menu_command(33);
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("the best generation of population 0 in the statistics statS1.fit is "
                                          "120, beyond the 100 individuals of the genome store, and no "
                                          "best-individual file is loaded to read its best from (load B1P0S1.gen "
                                          "first)"));
    QCOMPARE(t.ex->run.run_test.load(), 0);
}

void menu_test::the_surface_follows_the_client_area()
{
    temp_experiment dir;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->resize(700, 560);
    QVERIFY(wait_until([&] { return t.window->client()->width() == 700; }));
    view_state& v = t.d.views->view;
    measure_view(v);
    QCOMPARE(v.view_width, t.window->client()->width());
    QCOMPARE(v.view_height, t.window->client()->height());
}

void menu_test::the_display_menu_draws_on_the_window_thread()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    auto drawn = [&] { return non_white(t.window->client()->grab().toImage()); };
    write_text("statS1.fit", "0.2 0.1 \n0.4 0.2 \n0.5 0.3 \n0.7 0.3 \n");
    // Loading statistics draws their graph.
    t.window->load_named(QStringLiteral("statS1.fit"));
    QVERIFY(watcher.take().empty());
    QVERIFY(wait_until([&] { return drawn() > 500; }));
    t.window->menu_command(44);
    QVERIFY(wait_until([&] { return drawn() == 0; }));
    t.window->menu_command(42);
    QVERIFY(wait_until([&] { return drawn() > 500; }));

    // Sampled object: the table chosen in "Select Object"; no choice
    // chooses none.
    t.window->menu_command(44);
    watcher.object_choice = QStringLiteral("wall");
    t.window->menu_command(41);
    QCOMPARE(t.d.sel_object, 1);
    QVERIFY(wait_until([&] { return drawn() > 5000; }));
    watcher.object_choice = QString();
    t.window->menu_command(41);
    QCOMPARE(t.d.sel_object, 0);
    t.window->menu_command(44);

    t.window->menu_command(43);
    QVERIFY(wait_until([&] { return drawn() > 5000; }));

    // A map file is drawn; one that cannot be read warns for itself, and
    // the menu adds nothing.
    t.window->menu_command(44);
    write_text("field.map", "4 2\n0 0.5 1 0.2\n0.1 0.9 0.3 0.4\n");
    t.window->load_named(QStringLiteral("field.map"));
    QVERIFY(wait_until([&] { return drawn() > 20; }));
    QVERIFY(watcher.take().empty());
    t.window->load_named(QStringLiteral("missing.map"));
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY2(seen[0].text.contains(QStringLiteral("missing.map")), qPrintable(seen[0].text));
}

QTEST_MAIN(menu_test)
#include "qtest_menu.moc"
