// The message boxes in Qt: modal boxes owned by the main window, and the
// status line. A box asked for by the worker thread is shown by the window
// thread while the worker waits; nothing Qt owns is touched off the window
// thread, so the two threads meet only at this record's mutex. The status
// line is drawn on the client area's surface by the thread that shows it.
#pragma once

#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/messages.h"

class QWidget;

class qt_message_boxes : public message_boxes {
public:
    // Made on the window thread; owner and status line may be set later
    // (null: the box has no owner, the status goes nowhere). The status
    // line is called on any thread that shows a status text.
    qt_message_boxes();
    ~qt_message_boxes() override;

    void set_owner(QWidget* owner, std::function<void(const char*)> status_line);

    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;

    // Window thread: shows the box the worker waits for, if any. Runs from
    // the event loop every few milliseconds; also callable by a
    // window-thread loop that waits for the worker.
    void serve();

    // True while the window thread shows a box the worker waits for.
    bool serving() const { return serving_; }

private:
    enum box_kind { no_box, error_box, warning_box };
    void show_box(box_kind kind, const char* text);
    void ask_window(box_kind kind, const char* text);

    // The window thread looks for requests on a timer rather than being
    // woken by an event posted from the worker: the two threads then meet
    // only at the mutex below, where a thread checker sees them.
    std::thread::id window_thread_;
    QTimer* poll_;
    QWidget* owner_ = nullptr;
    std::function<void(const char*)> status_line_;
    bool serving_ = false;

    std::mutex mutex_;
    std::condition_variable answered_;
    box_kind pending_ = no_box;   // the worker's box, not yet shown
    std::string pending_text_;
    long asked_ = 0, answered_count_ = 0; // boxes asked for and confirmed
};
