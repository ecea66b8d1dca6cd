// Helpers for the tests of the desktop program on the offscreen platform:
// an experiment directory, and a watcher that answers the modal boxes and
// dialogs the window shows, recording what they said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "evo/experiment.h"
#include "ui/desktop.h"
#include "ui/main_window.h"
#include "ui/qt_messages.h"

// A box or dialog as the watcher met it.
struct seen_box {
    QString title;
    QString text;
    bool on_window_thread = false;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// The frame of a box or dialog as the watcher met it.
struct seen_dialog {
    QString title;
    QSize size, minimum, maximum;
    Qt::WindowFlags flags;
    int caption_width = 0; // the caption's text in a bold face
};

class box_watcher : public QObject {
public:
    box_watcher();
    // Every box and dialog met, in order.
    std::vector<seen_dialog> dialogs;
    // The answer to a question box (Yes or No).
    QMessageBox::StandardButton answer = QMessageBox::No;
    // The radio button to choose in "Select Object" (empty: none).
    QString object_choice;
    std::vector<seen_box> seen;
    QString file_choice;      // the file to pick in the open-file dialog (empty: cancel)
    QStringList file_filters; // those of the last open-file dialog
    QString selected_filter;
    // Message boxes answered so far.
    std::vector<seen_box> take();

private:
    void look();
    QTimer timer_;
};

// A copy of an example experiment in a fresh temporary directory, which is
// the working directory while the object lives.
class temp_experiment {
public:
    explicit temp_experiment(const char* example = "avoid");
    ~temp_experiment();
    std::string path;

private:
    std::string old_cwd_;
};

// The window over a started-up experiment, as the program's entry leaves
// it; with a worker thread when asked.
struct test_desktop {
    test_desktop();
    ~test_desktop();
    void start_worker();
    std::unique_ptr<experiment> ex;
    qt_message_boxes boxes;
    desktop d;
    desktop_display display{d, 1024, 768};
    desktop_hooks hooks;
    std::unique_ptr<main_window> window;

private:
    std::unique_ptr<std::thread> worker_;
};

void QThread_msleep(int ms);

// Waits, serving events, until done() or about 10 s have passed.
template <typename Done> bool wait_until(Done done)
{
    for (int k = 0; k < 2000; ++k) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread_msleep(5);
    }
    return done();
}

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);
