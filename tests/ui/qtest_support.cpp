/*
 * Puts a real main window over an experiment in a throwaway directory and answers the modal boxes
 * it raises. A modal box blocks the test's own code but its event loop still fires timers, so the
 * watcher polls from a 10 ms timer and must exist before the command that opens the box. Tests
 * declare temp_experiment before test_desktop, so the desktop is torn down before the directory is
 * left and removed.
 */
#include "qtest_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/new_experiment.h"

box_watcher::box_watcher()
{
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(10);
}

std::vector<seen_box> box_watcher::take()
{
    std::vector<seen_box> out;
    // The swap leaves seen empty, so the next call returns only boxes met since; dialogs is not
    // cleared and keeps growing.
    out.swap(seen);
    return out;
}

void box_watcher::look()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const bool window_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!qobject_cast<QFileDialog*>(modal)) {
        QFont bold = modal->font();
        bold.setBold(true);
        dialogs.push_back({modal->windowTitle(), modal->size(), modal->minimumSize(), modal->maximumSize(),
                           modal->windowFlags(), QFontMetrics(bold).horizontalAdvance(modal->windowTitle())});
    }
    // Message and file boxes are QDialogs too, so the plain QDialog case has to come last. What a
    // box says is recorded before the click that closes it.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.push_back({box->windowTitle(), box->text(), window_thread,
                        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->button(answer)->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        file_filters = files->nameFilters();
        selected_filter = files->selectedNameFilter();
        if (file_choice.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(file_choice);
            // QFileDialog makes accept() protected; it can be called through the public one of
            // QDialog.
            static_cast<QDialog*>(files)->accept();
        }
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
            if (radio->text() == object_choice)
                radio->click();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("OK"))
                button->click();
    }
}

void QThread_msleep(int ms) { QThread::msleep(ms); }

temp_experiment::temp_experiment(const char* example)
{
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
    char tmpl[] = "/tmp/tarsimel-ui-XXXXXX";
    path = mkdtemp(tmpl);
    // The copy goes one level below the mkdtemp directory, under a name that does not exist yet;
    // the destructor cuts path at its last slash to remove both levels.
    std::string dir = path + "/exp";
    new_experiment_command({dir, "--from", example});
    path = dir;
    if (chdir(path.c_str()) != 0)
        std::abort();
}

temp_experiment::~temp_experiment()
{
    if (chdir(old_cwd_.c_str()) != 0)
        return;
    // No child process: the test runs threads, which forking does not mix with.
    std::error_code ignored;
    std::filesystem::remove_all(path.substr(0, path.rfind('/')), ignored);
}

test_desktop::test_desktop() : ex(std::make_unique<experiment>())
{
    install_message_boxes(&boxes);
    d.ex = ex.get();
    d.boxes = &boxes;
    hooks.d = &d;
    window = std::make_unique<main_window>(d);
    window->show();
    desktop_startup(d, *window, hooks);
}

void test_desktop::start_worker()
{
    d.has_worker = true;
    worker_ = std::make_unique<std::thread>(desktop_worker, std::ref(d));
}

test_desktop::~test_desktop()
{
    // The worker uses d and the experiment, so it is joined before the window goes.
    if (worker_) {
        window->close();
        desktop_quit(d);
        worker_->join();
    }
    window.reset();
    // ex is declared before hooks and so outlives it; the pointer must not be left behind.
    ex->hooks = nullptr;
    install_message_boxes(nullptr);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
