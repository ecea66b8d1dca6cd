/*
 * Shows errors and warnings as modal boxes on the window thread, whichever thread asks. Calls on
 * own_ show their box directly, while error and warning of the class itself leave a request under
 * mutex_, wake the event loop and block until serve has shown the box and counted the answer.
 */
#include "ui/qt_messages.h"

#include <QMessageBox>
#include <QWidget>

qt_message_boxes::qt_message_boxes() : wake_([this] { serve(); })
{
    // The constructing thread must use own_: through ask_window it would wait for a box it has to
    // show itself.
    own_.qt = this;
    install_thread_message_boxes(&own_);
}

qt_message_boxes::~qt_message_boxes() { install_thread_message_boxes(nullptr); }

void qt_message_boxes::set_owner(QWidget* owner, std::function<void(const char*)> status_line)
{
    owner_ = owner;
    status_line_ = std::move(status_line);
}

void qt_message_boxes::set_hooks(std::function<void()> called, std::function<void()> served)
{
    called_ = std::move(called);
    served_ = std::move(served);
}

void qt_message_boxes::show_box(box_kind kind, const char* text)
{
    const bool is_error = kind == error_box;
    QMessageBox box(is_error ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromLatin1(is_error ? "Error" : "Warning"), QString::fromLocal8Bit(text), QMessageBox::Ok,
                    owner_);
    box.exec();
}

void qt_message_boxes::ask_window(box_kind kind, const char* text)
{
    long mine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = kind;
        pending_text_ = text;
        mine = ++asked_;
    }
    if (called_)
        called_();
    wake_.wake();
    std::unique_lock<std::mutex> lock(mutex_);
    // Comparing counts also covers a box confirmed before this wait begins, and spurious wake-ups.
    answered_.wait(lock, [&] { return answered_count_ >= mine; });
}

void qt_message_boxes::error(const char* text) { ask_window(error_box, text); }

void qt_message_boxes::warning(const char* text) { ask_window(warning_box, text); }

void qt_message_boxes::status(const char* text)
{
    // Drawn at once by the thread that shows it, in the frame it draws: a
    // run's status line appears with the view it belongs to.
    if (status_line_)
        status_line_(text);
}

void qt_message_boxes::serve()
{
    box_kind kind;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker waits for its box, so at most one is pending.
        kind = pending_;
        // Cleared before the box opens, because its exec runs an event loop that may call serve
        // again; that call then finds nothing to show.
        pending_ = no_box;
        text.swap(pending_text_);
    }
    if (kind == no_box)
        return;
    serving_ = true;
    show_box(kind, text.c_str());
    serving_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++answered_count_;
        answered_.notify_all();
    }
    if (served_)
        served_();
}
