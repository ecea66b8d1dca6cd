// The main window "Tarsimel": the menu bar, the client area that shows the
// drawing surface with the status line in its bottom 25 pixels, and every
// menu command.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <functional>

#include "ui/command_window.h"
#include "ui/worker_gate.h"

struct desktop;
class canvas;

// The open-file dialog's filters, in their order.
extern const char load_filters[];

class main_window : public QMainWindow, public command_window {
public:
    explicit main_window(desktop& d);
    ~main_window() override;

    QWidget* widget() override { return this; }
    // Enables or grays the run items (window thread).
    void set_run_menu(bool enabled) override;

    // The menu command with that number, as the menu runs it.
    void menu_command(int id);

    // File > Load once the open-file dialog has given a name (empty:
    // cancelled).
    void load_named(const QString& name);

    canvas* client() const { return canvas_; }

    // Display > Fitness: the fitness graph of the statistics over rows 0 to
    // 1000, also after a statistics file was loaded.
    void draw_fitness();

    // The dialogs of the Parameters menu (21 to 25), on the window thread;
    // they reach the experiment through the worker gate
    // (ui/desktop_dialogs.h, set by the constructor).
    std::function<void(command_window&, desktop&, int)> parameters_dialog;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Woken by the worker (or a box served, or the window thread leaving
    // the gate): applies what changed.
    void worker_news();
    void load_command();
    void wait_for_worker();

    desktop& d_;
    canvas* canvas_;
    window_wake wake_{[this] { worker_news(); }};
    // At most one repaint every 40 ms, however fast the worker draws.
    QTimer repaint_timer_;
    QElapsedTimer last_repaint_;
    QEventLoop* exit_loop_ = nullptr; // while closing: waits for the worker's end
    int run_menu_seen_ = 0;           // the worker's last applied run-menu change
    unsigned surface_seen_ = 0;       // the surface's frame count at the last repaint
    bool close_pending_ = false;
};

// The client area: shows the drawing surface's last whole frame,
// repainting from it, and turns the right mouse button into a stop request.
class canvas : public QWidget {
public:
    canvas(desktop& d, QWidget* parent);

    // The surface's pixels and its resizing; until set, the area is white.
    std::function<QImage()> snapshot;
    std::function<void(int, int)> resized;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    desktop& d_;
};
