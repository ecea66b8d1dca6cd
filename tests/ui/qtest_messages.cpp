// The message boxes: a box asked for by the worker thread is shown by the
// window thread while the worker waits; the status line; the run items the
// worker grays; the exit that waits for a running command.
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "display/panels.h"
#include "display/view.h"
#include "qtest_support.h"
#include "ui/menu.h"
#include "ui/qt_surface.h"

class messages_test : public QObject {
    Q_OBJECT
private slots:
    void a_worker_warning_waits_for_the_window_thread();
    void a_worker_error_is_shown_then_ends_the_program();
    void the_worker_status_reaches_the_status_line();
    void the_window_shows_only_whole_frames();
    void the_worker_grays_and_enables_the_run_items();
    void exit_waits_for_the_running_command();
};

void messages_test::a_worker_warning_waits_for_the_window_thread()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    std::atomic<int> returned{0};
    std::thread worker([&] {
        show_warning("current individual out of range");
        returned = 1;
    });
    QVERIFY(wait_until([&] { return returned.load() == 1; }));
    worker.join();
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].title, QStringLiteral("Warning"));
    QCOMPARE(seen[0].text, QStringLiteral("current individual out of range"));
    QVERIFY(seen[0].on_window_thread);
}

// The child: a worker thread's error box, answered by a watcher; the
// program must end with status 255 once it is confirmed.
static int error_child(int argc, char** argv)
{
    QApplication app(argc, argv);
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    std::thread worker([] { show_error("cannot write stat.fit file"); });
    worker.detach();
    QTimer::singleShot(10000, [] { std::_Exit(3); });
    app.exec();
    return 4;
}

void messages_test::a_worker_error_is_shown_then_ends_the_program()
{
    // A plain fork, which a thread checker follows (QProcess clones the
    // process in a way it does not).
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        execl(self.constData(), self.constData(), "--error-child", static_cast<char*>(nullptr));
        _exit(127);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 255);
}

namespace {

// The bottom 25 rows of an image.
QImage status_strip(const QImage& image)
{
    return image.copy(0, image.height() - 25, image.width(), 25).convertToFormat(QImage::Format_RGB32);
}

// Those of a client area of that size where draw drew on a fresh surface.
template <typename Draw> QImage strip_drawn(const QWidget* client, Draw draw)
{
    qt_surface reference(client->width(), client->height());
    view_state v;
    v.surface = &reference;
    draw(v);
    return status_strip(reference.snapshot());
}

} // namespace

// One status line, the bottom 25 pixels of the client area, for every
// text: the worker's, the window thread's and the run's data line. No bar
// below the client area.
void messages_test::the_worker_status_reaches_the_status_line()
{
    temp_experiment dir;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QWidget* client = t.window->client();
    QVERIFY(!t.window->findChild<QStatusBar*>());
    QCOMPARE(client->height(), t.window->height() - t.window->menuBar()->height());
    auto shown = [&] { return status_strip(client->grab().toImage()); };
    auto status_of = [&](const char* text) {
        return strip_drawn(client, [&](view_state& v) { show_status_line(v, text); });
    };

    std::thread worker([] { show_status("generation 3"); });
    worker.join();
    QVERIFY(wait_until([&] { return shown() == status_of("generation 3"); }));

    show_status("loading pop: 0 ind: 1");
    QCOMPARE(shown(), status_of("loading pop: 0 ind: 1"));

    t.ex->ar.pind[0].fitness = 0.25;
    std::thread data([&] {
        desktop_command_started(t.d);
        show_run_data(t.d.views->view, *t.ex, t.ex->ar.pind[0]);
        desktop_command_ended(t.d);
    });
    data.join();
    const QImage data_line = strip_drawn(client, [&](view_state& v) { show_run_data(v, *t.ex, t.ex->ar.pind[0]); });
    QVERIFY(data_line != status_of("loading pop: 0 ind: 1"));
    QVERIFY(wait_until([&] { return shown() == data_line; }));
}

// The serial test redraws the sensor view from a cleared window at every
// reading (its cycle stays 0). While the worker is between the clearing and
// the end of a reading's view, the window shows the last whole one.
void messages_test::the_window_shows_only_whole_frames()
{
    temp_experiment dir;
    test_desktop t;
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QWidget* client = t.window->client();
    auto shown = [&] { return client->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto drawn = [&] { return t.d.surface->snapshot().convertToFormat(QImage::Format_RGB32); };
    // The worker tells how far it got; the test lets it go on.
    std::atomic<int> reached{0}, allowed{0};
    auto wait_for = [&](int k) {
        while (allowed.load() < k)
            std::this_thread::yield();
    };
    std::thread worker([&] {
        desktop_command_started(t.d);
        t.ex->ar.pind[0].ir[3] = 1.0f;
        t.hooks.robot_sensors_read(*t.ex);
        reached = 1;
        wait_for(1);
        // The next reading's view begins: the window cleared, nothing drawn yet.
        clear_view(t.d.views->view);
        reached = 2;
        wait_for(2);
        t.ex->ar.pind[0].ir[3] = 0.0f;
        t.hooks.robot_sensors_read(*t.ex);
        desktop_command_ended(t.d);
        reached = 3;
    });
    // A failed check still lets the worker end.
    struct joined {
        std::thread& worker;
        std::atomic<int>& allowed;
        ~joined()
        {
            allowed = 2;
            worker.join();
        }
    } join_at_end{worker, allowed};
    QVERIFY(wait_until([&] { return reached.load() == 1; }));
    const QImage reading = drawn();
    QCOMPARE(shown(), reading);
    allowed = 1;
    QVERIFY(wait_until([&] { return reached.load() == 2; }));
    QVERIFY(drawn() != reading);
    QThread_msleep(100);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), reading);
    allowed = 2;
    QVERIFY(wait_until([&] { return reached.load() == 3; }));
    QVERIFY(drawn() != reading);
    QCOMPARE(shown(), drawn());
}

void messages_test::the_worker_grays_and_enables_the_run_items()
{
    temp_experiment dir;
    test_desktop t;
    QMenuBar* bar = t.window->menuBar();
    std::thread gray([&] { t.hooks.disable_run_menu(*t.ex); });
    gray.join();
    QVERIFY(wait_until([&] { return !menu_item(bar, 31)->isEnabled(); }));
    QVERIFY(!menu_item(bar, 43)->isEnabled());
    QVERIFY(menu_item(bar, 36)->isEnabled());
    QVERIFY(menu_item(bar, 37)->isEnabled());
    std::thread enable([&] { t.hooks.enable_run_menu(*t.ex); });
    enable.join();
    QVERIFY(wait_until([&] { return menu_item(bar, 31)->isEnabled(); }));
}

// Closing the window during an evolution stops it at its next check, so
// the result files end with whole lines.
void messages_test::exit_waits_for_the_running_command()
{
    temp_experiment dir;
    write_text("robot.cf",
               "N1 B20 d0 C5\n8 M L3 H4 I10.00 F1\nG100000 g0 o2 R1 d1 N1 P2 S38400\n"
               "e2 s400 L1 E0 r0.20 n0.00 w1\nj0 u999\n");
    box_watcher watcher;
    test_desktop t;
    t.start_worker();
    t.window->menu_command(31);
    QVERIFY(wait_until([&] { return read_text("FitP0S1.txt").size() > 200; }));
    QVERIFY(!menu_item(t.window->menuBar(), 31)->isEnabled());
    t.window->close();
    QCOMPARE(t.d.worker_done.load(), 1);
    QCOMPARE(t.ex->run.run_evolution.load(), 0);
    for (const char* name : {"FitP0S1.txt", "statS1.fit"}) {
        const std::string text = read_text(name);
        QVERIFY2(!text.empty() && text.back() == '\n', name);
    }
    QVERIFY(watcher.take().empty());
}

int main(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--error-child") == 0)
            return error_child(argc, argv);
    QApplication app(argc, argv);
    messages_test test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_messages.moc"
