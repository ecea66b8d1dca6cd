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

#include "qtest_support.h"
#include "ui/menu.h"

class messages_test : public QObject {
    Q_OBJECT
private slots:
    void a_worker_warning_waits_for_the_window_thread();
    void a_worker_error_is_shown_then_ends_the_program();
    void the_worker_status_reaches_the_status_line();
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

void messages_test::the_worker_status_reaches_the_status_line()
{
    temp_experiment dir;
    test_desktop t;
    std::thread worker([] { show_status("generation 3"); });
    worker.join();
    QVERIFY(wait_until([&] { return t.window->statusBar()->currentMessage() == QStringLiteral("generation 3"); }));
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
    write_text("robot.cf", "N1 B20 d0 C5\n8 M L3 H4 I10.00 F1\nG100000 g0 o2 R1 d1 N1 P2 S38400\n"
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
