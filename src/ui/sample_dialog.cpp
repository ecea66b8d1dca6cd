#include "ui/sample_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <thread>

#include "core/messages.h"
#include "evo/experiment.h"
#include "robot/sampling.h"
#include "run/startup.h"
#include "ui/worker_gate.h"

namespace {

#define SET(name) [](experiment& ex, int) { return ref(ex.sampling.name); }

// GO, SAVE and END close the dialog with their identifier as its result.
void use_go(dialog_run& run, const control_spec&) { run.dialog->done(sample_go_button); }

void use_save(dialog_run& run, const control_spec&)
{
    run.ex->sampling.sample_save = 1;
    run.dialog->done(sample_save_button);
}

void use_end(dialog_run& run, const control_spec&)
{
    run.ex->sampling.sample_kind = no_kind;
    run.dialog->done(sample_end_button);
}

// Escape and the caption's close button end the command instead of turning
// the robot: identifier 2 is GO here, not a harmless cancel.
class end_on_escape : public QObject {
public:
    end_on_escape(dialog_run& run, QObject* parent) : QObject(parent), run_(run) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (watched == run_.dialog && (escape || event->type() == QEvent::Close)) {
            run_.host->enter();
            use_end(run_, *row_of(run_, sample_end_button));
            run_.host->leave();
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    dialog_run& run_;
};

} // namespace

void sample_window::run_turn(const std::function<void()>& turn)
{
    // The window thread serves the turn's status texts and boxes in a loop
    // of its own until the turn's thread wakes it at its end.
    QEventLoop loop;
    std::atomic<int> done{0};
    window_wake wake([&] {
        if (done.load() == 1)
            loop.quit();
    });
    std::thread t([&] {
        turn();
        done = 1;
        wake.wake();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    t.join();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::vector<control_spec> sample_dialog_table()
{
    const int a = 7, ax = 62, aw = 36;
    const int b = 112;
    return {
        edit(1142, "n. turns", SET(sample_nturns), fmt::uint, a, ax, 9, aw),
        edit(1143, "current turn", SET(sample_turn), fmt::uint, a, ax, 25, aw),
        edit(1145, "init dist", SET(sample_initdist), fmt::uint, a, ax, 41, aw),
        edit(1146, "interval", SET(sample_interval), fmt::uint, a, ax, 57, aw),
        edit(1147, "pause", "pause", fmt::uint, a, ax, 73, aw),
        group("object", b, 5, 80, 76),
        radio(1149, "wall", SET(sample_kind), wall_kind, b + 8, 18, 66),
        radio(1150, "round", SET(sample_kind), round_kind, b + 8, 32, 66),
        radio(1151, "small round", SET(sample_kind), small_kind, b + 8, 46, 66),
        radio(1152, "light", SET(sample_kind), light_kind, b + 8, 60, 66),
        push(sample_go_button, "GO", 14, 96, 50).special(use_go),
        push(sample_save_button, "SAVE", 76, 96, 50).special(use_save),
        push(sample_end_button, "END", 138, 96, 50).special(use_end),
    };
}

QDialog* make_sample_dialog(QWidget* parent, experiment& ex, dialog_host& host)
{
    QDialog* d = build_dialog(parent, "Sample an Object", 200, 120, sample_dialog_table(), ex, host);
    d->installEventFilter(new end_on_escape(run_of(d), d));
    // Return in a field presses no button: GO would turn the robot.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        b->setAutoDefault(false);
    return d;
}

void sample_object_command(QWidget* parent, experiment& ex, dialog_host& host, int sel_object, sample_window& window)
{
    if (ex.par.real_robot != 1) {
        show_warning("You should select the real_robot mode first");
        return;
    }
    // A run command in real-robot mode reads and drives the robot over the
    // same line; two users at once would garble each other's exchanges.
    if (run_going(ex)) {
        show_warning("the serial link is in use by the running command: stop it before sampling");
        return;
    }
    sample_settings& s = ex.sampling;
    for (;;) {
        std::unique_ptr<QDialog> d(make_sample_dialog(parent, ex, host));
        d->exec();
        d.reset();
        if (s.sample_kind <= no_kind)
            break;

        host.enter();
        if (s.sample_save == 1) {
            sample_save_table(s, ex.tables);
        } else {
            if (!ex.link.port)
                open_configured_link(ex);
            bool sampled = false;
            window.run_turn([&] { sampled = sample_go(ex.link, s, ex.tables, sel_object, ex.par) == 0; });
            if (sampled)
                window.show_table(*sample_table_of(ex.tables, s.sample_kind));
        }
        host.leave();
    }
}
