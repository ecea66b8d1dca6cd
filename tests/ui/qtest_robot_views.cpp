// The robot's tables and maps in the window: Display > Sampled object and
// Input/Outputs maps, File > Load of a map file, and Run > Sample Object's
// refusals, drawn on the client area by the window thread.
#include <QtTest>

#include <QAbstractButton>
#include <QLineEdit>

#include <functional>

#include "../robot/pty_robot.h"
#include "display/palette.h"
#include "qtest_support.h"
#include "sample_dialog_driver.h"
#include "ui/qt_surface.h"

class robot_views_test : public QObject {
    Q_OBJECT
private slots:
    void sampled_object_draws_the_chosen_table();
    void io_maps_and_map_files_draw_in_the_client_area();
    void sample_object_is_refused_without_the_robot_or_while_a_run_uses_it();
    void sample_object_goes_saves_and_draws_the_table();
};

namespace {

QRgb palette_pixel(int index) { return QColor(QRgb(0xFF000000u | palette_rgb[index])).rgb(); }

QImage pixels(test_desktop& t) { return t.d.surface->snapshot(); }

} // namespace

void robot_views_test::sampled_object_draws_the_chosen_table()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    QVERIFY(t.d.surface);
    watcher.object_choice = QStringLiteral("round");
    t.window->menu_command(41);
    QCOMPARE(t.d.sel_object, 2);
    QImage image = pixels(t);
    // Block 0 at 20, 20: its frame, row 0 at the nearest distance.
    const sample_table& round = t.ex->tables.obst;
    QCOMPARE(image.pixel(19, 40), palette_pixel(black));
    QCOMPARE(image.pixel(20 + 90, 20 + 3 * round.nturns() + 1), palette_pixel(grey_index(round.row(0)[0] / 1024.0f)));
    QCOMPARE(t.d.window_view.view_xoff, 20);
    QVERIFY(watcher.take().empty());

    // No choice: the client area is cleared, no table drawn.
    watcher.object_choice.clear();
    t.window->menu_command(41);
    QCOMPARE(t.d.sel_object, 0);
    QCOMPARE(pixels(t).pixel(19, 40), palette_pixel(white));
}

void robot_views_test::io_maps_and_map_files_draw_in_the_client_area()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    t.window->menu_command(43);
    QImage image = pixels(t);
    // Map 0's first frame and a dot of the left motor's block.
    QCOMPARE(image.pixel(39, 51), palette_pixel(black));
    const QRgb dot = image.pixel(40 + 90, 20 + 10 + 40);
    QVERIFY(dot == palette_pixel(9) || dot == palette_pixel(3) || dot == palette_pixel(5) || dot == palette_pixel(4));
    // The view is put back.
    QCOMPARE(t.d.window_view.view_xoff, 50);

    // Not while a run lives in the record the maps decode into.
    t.window->menu_command(44);
    t.ex->run.run_test = 1;
    t.window->menu_command(43);
    t.ex->run.run_test = 0;
    QCOMPARE(pixels(t).pixel(39, 51), palette_pixel(white));

    write_text("m.map", "2 1\n0.0 1.5 \n");
    t.window->load_named(QStringLiteral("m.map"));
    image = pixels(t);
    // Where tarsimel-run's png map draws it: the offsets of a fresh window.
    const int x = t.d.window_view.view_xoff, y = t.d.window_view.view_yoff;
    QCOMPARE(x, 50);
    QCOMPARE(y, 50);
    QCOMPARE(image.pixel(x, y), palette_pixel(grey_index(0)));
    QCOMPARE(image.pixel(x + 3, y + 1), palette_pixel(4));
    QCOMPARE(image.pixel(x - 1, y - 1), palette_pixel(2));
    QVERIFY(watcher.take().empty());

    t.window->load_named(QStringLiteral("none.map"));
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("ERROR : I can't open the map file\nnone.map: No such file or directory"));
}

void robot_views_test::sample_object_is_refused_without_the_robot_or_while_a_run_uses_it()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    t.window->menu_command(35);
    std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("You should select the real_robot mode first"));

    t.ex->par.real_robot = 1;
    t.ex->run.run_serialtest = 1;
    t.window->menu_command(35);
    t.ex->run.run_serialtest = 0;
    t.ex->par.real_robot = 0;
    seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY(seen[0].text.startsWith(QStringLiteral("the serial link is in use")));
}

namespace {

void press(QWidget* d, const char* id) { d->findChild<QAbstractButton*>(QString::fromLatin1(id))->click(); }

} // namespace

// GO with the robot on the line: the turn runs while the window serves its
// timers, then the table is drawn in the client area; SAVE writes it.
void robot_views_test::sample_object_goes_saves_and_draws_the_table()
{
    temp_experiment dir;
    robot_readings readings;
    readings.n = "n,1023,1023,1023,1023,1023,1023,1023,1023";
    pty_robot robot([&](const std::string& c) { return healthy_reply(readings, c); });
    test_desktop t;
    experiment& ex = *t.ex;
    ex.par.real_robot = 1;
    ex.par.comport = 1;
    ex.par.pause = 0;
    ex.link.reply_timeout_ms = 300;
    ex.link.wait_scale = 0.0;
    t.d.sel_object = 1;

    int ticks = 0;
    QTimer counter;
    connect(&counter, &QTimer::timeout, [&] { ++ticks; });
    counter.start(1);
    sample_dialog_driver driver;
    driver.steps = {
        [](QWidget* d) {
            auto* turns = d->findChild<QLineEdit*>(QStringLiteral("1142"));
            turns->setText(QStringLiteral("2"));
            press(d, "1149");
            press(d, "2");
        },
        [](QWidget* d) { press(d, "3"); },
        [](QWidget* d) { press(d, "1144"); },
    };
    t.window->menu_command(35);
    QCOMPARE(driver.next, size_t(3));
    QVERIFY(ticks > 0);

    // Distance 0 read all 1023: its stripes white at the bottom of block 0.
    QCOMPARE(ex.tables.wall.nturns(), 2);
    QCOMPARE(ex.tables.wall.row(0)[0], 1023);
    const int X = t.d.window_view.view_xoff, Y = t.d.window_view.view_yoff;
    QCOMPARE(pixels(t).pixel(X + 90, Y + 3 * 2 + 1), palette_pixel(grey_index(1023 / 1024.0f)));
    QVERIFY(read_text("wall.sam").rfind("8 180 2 5 2", 0) == 0);
}

QTEST_MAIN(robot_views_test)
#include "qtest_robot_views.moc"
