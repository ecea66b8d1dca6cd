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
#include "run/run_lock.h"
#include "ui/menu.h"
#include "ui/sample_dialog.h"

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
    void another_run_in_the_directory_refuses_the_evolution();
    void a_test_run_is_drawn_in_the_client_area();
    void test_best_chooses_by_the_rules_of_the_runner();
    void the_surface_follows_the_client_area();
    void the_display_menu_draws_on_the_window_thread();
    void access_keys_reach_the_enabled_items();
    void dialogs_are_fixed_with_a_close_box_and_room_for_their_captions();
    void an_evolution_over_earlier_results_asks_first();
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

// Another run holding the experiment directory (here a lock of this
// process, which meets the window's as another process's would): Run >
// Evolution shows a warning box naming it, writes nothing and gives the run
// items back. Once the other run has ended, the evolution runs.
void menu_test::another_run_in_the_directory_refuses_the_evolution()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    t.start_worker();
    run_lock other;
    QVERIFY(lock_run(other, *t.ex, -1));

    t.window->menu_command(31);
    QVERIFY(wait_until([&] { return t.ex->run.run_evolution.load() == 0 && !watcher.seen.empty(); }));
    std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].title, QStringLiteral("Warning"));
    const QString holder = QStringLiteral("(process %1)").arg(getpid());
    QVERIFY2(seen[0].text.startsWith(QStringLiteral("another run is using this experiment directory ") + holder),
             qPrintable(seen[0].text));
    QVERIFY(!QFile::exists(QStringLiteral("statS1.fit")));
    QVERIFY(wait_until([&] {
        for (const found_item& item : items_of(t.window->menuBar()))
            if (run_item(item.id) && !item.enabled)
                return false;
        return true;
    }));

    unlock_run(other);
    t.window->menu_command(31);
    QVERIFY(wait_until([&] { return QFile::exists(QStringLiteral(".lock")); }));
    t.window->menu_command(37);
    QVERIFY(wait_until([&] { return t.ex->run.run_evolution.load() == 0 && !QFile::exists(QStringLiteral(".lock")); }));
    QVERIFY(watcher.take().empty());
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

namespace {

QMenu* menu_named(QMenuBar* bar, const char* title)
{
    for (QAction* top : bar->actions())
        if (top->text() == QLatin1String(title))
            return top->menu();
    return nullptr;
}

} // namespace

// Three items of the Run menu share the T. With all three enabled, T steps
// through them and Return chooses; during a run, with the two tests
// grayed, T chooses "&Test Serial Conn." at once.
void menu_test::access_keys_reach_the_enabled_items()
{
    temp_experiment dir;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QMenuBar* bar = t.window->menuBar();
    QMenu* run = menu_named(bar, "&Run");
    QVERIFY(run);
    QCOMPARE(access_key(QStringLiteral("&Test Serial Conn.")), QLatin1Char('T'));
    QCOMPARE(access_key(QStringLiteral("Save Parameters")), QChar());
    QCOMPARE(access_key(QStringLiteral("a && b &c")), QLatin1Char('C'));

    run->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(run));
    QTest::keyClick(run, 't');
    QCOMPARE(run->activeAction(), menu_item(bar, 32));
    QTest::keyClick(run, 't');
    QCOMPARE(run->activeAction(), menu_item(bar, 33));
    QTest::keyClick(run, 't');
    QCOMPARE(run->activeAction(), menu_item(bar, 36));
    QTest::keyClick(run, 't');
    QCOMPARE(run->activeAction(), menu_item(bar, 32));
    QVERIFY(run->isVisible());
    QCOMPARE(t.ex->run.run_test.load(), 0);
    run->close();

    t.window->set_run_menu(false);
    run->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(run));
    QTest::keyClick(run, 't');
    QCOMPARE(t.ex->run.run_serialtest.load(), 1);
    QVERIFY(wait_until([&] { return !run->isVisible(); }));
    t.ex->run.run_serialtest = 0;

    // A key that only grayed items hold chooses nothing.
    run->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(run));
    QTest::keyClick(run, 'e');
    QCOMPARE(t.ex->run.run_evolution.load(), 0);
    run->close();
}

// Every dialog of the window, and its boxes: one size, a caption with a
// close box only, wide enough for the caption's text beside the window
// menu and the close box.
void menu_test::dialogs_are_fixed_with_a_close_box_and_room_for_their_captions()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    watcher.object_choice = QStringLiteral("wall");
    for (int id : {41, 51, 21, 22, 23, 24, 25})
        t.window->menu_command(id);
    show_warning("current individual out of range");
    t.ex->par.real_robot = 1;
    dialog_host host;
    std::unique_ptr<QDialog> sample(make_sample_dialog(t.window.get(), *t.ex, host));
    sample->open();
    QVERIFY(wait_until([&] { return watcher.dialogs.size() >= 9; }));
    sample->done(0);

    const QStringList captions = {"Select Object", "About Tarsimel", "Populations", "Evolution",       "Lifetime",
                                  "Display",       "Environment",    "Warning",     "Sample an Object"};
    QCOMPARE(int(watcher.dialogs.size()), captions.size());
    for (size_t k = 0; k < watcher.dialogs.size(); ++k) {
        const seen_dialog& d = watcher.dialogs[k];
        QCOMPARE(d.title, captions[int(k)]);
        QVERIFY2(d.minimum == d.maximum && d.size == d.minimum, qPrintable(d.title));
        QVERIFY2(!(d.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), qPrintable(d.title));
        QVERIFY2(d.flags & Qt::WindowCloseButtonHint, qPrintable(d.title));
        if (k != 7) // Qt's own box sizes itself for its caption
            QVERIFY2(d.size.width() >= d.caption_width + 80, qPrintable(d.title));
    }
}

// Run > Evolution in a directory holding an earlier run's results asks,
// naming the first file in the way: No (the default) leaves everything as
// it was, Yes runs over them. (A fresh directory is not asked about: see
// exit_waits_for_the_running_command.)
void menu_test::an_evolution_over_earlier_results_asks_first()
{
    temp_experiment dir;
    write_text("robot.cf",
               "N1 B20 d0 C5\n8 M L3 H4 I10.00 F1\nG100000 g0 o2 R1 d1 N1 P2 S38400\n"
               "e2 s400 L1 E0 r0.20 n0.00 w1\nj0 u999\n");
    write_text("statS1.fit", "0.5 0.2 \n");
    write_text("FitP0S1.txt", "earlier\n");
    box_watcher watcher;
    test_desktop t;
    t.start_worker();

    watcher.answer = QMessageBox::No;
    t.window->menu_command(31);
    std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].title, QStringLiteral("Warning"));
    QCOMPARE(seen[0].text, QStringLiteral("the evolution would overwrite FitP0S1.txt\n2 result files of an earlier "
                                          "run are in the way: replace them?"));
    QCOMPARE(seen[0].default_button, QMessageBox::No);
    QCOMPARE(t.ex->run.run_evolution.load(), 0);
    QVERIFY(menu_item(t.window->menuBar(), 31)->isEnabled());
    QThread_msleep(200);
    QCOMPARE(read_text("FitP0S1.txt"), std::string("earlier\n"));
    QCOMPARE(read_text("statS1.fit"), std::string("0.5 0.2 \n"));

    std::remove("statS1.fit");
    t.window->menu_command(31);
    seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("the evolution would overwrite FitP0S1.txt\nit holds the results of an "
                                          "earlier run: replace it?"));
    QCOMPARE(t.ex->run.run_evolution.load(), 0);

    watcher.answer = QMessageBox::Yes;
    t.window->menu_command(31);
    QCOMPARE(watcher.take().size(), size_t(1));
    QVERIFY(wait_until([&] { return read_text("FitP0S1.txt").size() > 200; }));
    QVERIFY(read_text("FitP0S1.txt").rfind("earlier", 0) != 0);
    t.window->close();
    QCOMPARE(t.d.worker_done.load(), 1);
    QVERIFY(watcher.take().empty());
}

QTEST_MAIN(menu_test)
#include "qtest_menu.moc"
