// The message boxes in Qt: modal boxes owned by the main window, and the
// status line. A box asked for by another thread is shown by the window
// thread while that thread waits; nothing Qt owns is touched off the window
// thread, so the two threads meet only at this record's mutex. The status
// line is drawn on the client area's surface by the thread that shows it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/messages.h"
#include "ui/worker_gate.h"

class QWidget;

class qt_message_boxes : public message_boxes {
public:
    // Made on the window thread, which it gives its own boxes that show at
    // once; every other thread's box (these, installed for all) asks the
    // window thread. Owner and status line may be set later (null: the box
    // has no owner, the status goes nowhere). The status line is called on
    // any thread that shows a status text.
    qt_message_boxes();
    ~qt_message_boxes() override;

    void set_owner(QWidget* owner, std::function<void(const char*)> status_line);
    // called: run on the asking thread once its box is pending (the desktop
    // wakes a window thread waiting for the worker); served: on the window
    // thread once a box asked for is confirmed.
    void set_hooks(std::function<void()> called, std::function<void()> served);

    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;

    // Window thread: shows the box the worker waits for, if any. Runs from
    // the event loop when a box is asked for; also called by the window
    // thread while it waits for the worker.
    void serve();

    // True while the window thread shows a box the worker waits for.
    bool serving() const { return serving_; }

private:
    enum box_kind { no_box, error_box, warning_box };
    void show_box(box_kind kind, const char* text);
    void ask_window(box_kind kind, const char* text);

    // The window thread's own boxes.
    struct window_boxes : message_boxes {
        qt_message_boxes* qt = nullptr;
        void error(const char* text) override { qt->show_box(error_box, text); }
        void warning(const char* text) override { qt->show_box(warning_box, text); }
        void status(const char* text) override { qt->status(text); }
    };

    // The request itself passes at the mutex below; the wake only tells the
    // window's event loop to look, so a thread checker sees every exchange.
    window_boxes own_;
    window_wake wake_;
    QWidget* owner_ = nullptr;
    std::function<void(const char*)> status_line_;
    std::function<void()> called_, served_;
    bool serving_ = false;

    std::mutex mutex_;
    std::condition_variable answered_;
    box_kind pending_ = no_box; // the worker's box, not yet shown
    std::string pending_text_;
    long asked_ = 0, answered_count_ = 0; // boxes asked for and confirmed
};
