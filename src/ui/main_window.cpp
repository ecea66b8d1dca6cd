#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "core/messages.h"
#include "display/panels.h"
#include "display/view.h"
#include "evo/experiment.h"
#include "run/commands.h"
#include "run/config.h"
#include "run/file_loading.h"
#include "run/run_files.h"
#include "run/validate.h"
#include "ui/desktop.h"
#include "ui/desktop_dialogs.h"
#include "ui/menu.h"
#include "ui/object_dialogs.h"
#include "ui/qt_messages.h"
#include "ui/robot_commands.h"
#include "ui/qt_surface.h"

const char load_filters[] =
    "configuration (*.cf);;genotype (*.gen);;fitness (*.fit);;environment (*.env);;sample (*.sam);;map (*.map)";

namespace {

// The file-name buffer of the open-file dialog holds 200 characters.
constexpr int max_load_name = 199;

// Loading from the File menu: the "Select Object" dialog for sample files,
// the run items after a configuration.
struct window_loading : load_front_end {
    main_window* window = nullptr;
    desktop* d = nullptr;

    int select_object() override
    {
        // The run goes on while the user chooses.
        desktop_leave(*d);
        d->sel_object = select_object_dialog(window);
        desktop_enter(*d);
        return d->sel_object;
    }
    void enable_run_menu() override { window->set_run_menu(true); }
    bool load_map(const char* name) override { return load_map_item(*d, name); }
    void draw_fitness() override { window->draw_fitness(); }
};

// Run > Evolution over the results of an earlier run asks first, where
// tarsimel-run refuses without --overwrite: No (the default) leaves every
// file as it is. A run the check refuses shows its own problems instead.
bool may_replace_results(QWidget* parent, const experiment& ex)
{
    if (!validate_run(ex, run_command::evolve).ok())
        return true;
    const std::vector<std::string> in_way = files_in_the_way(ex);
    if (in_way.empty())
        return true;
    QString text = QStringLiteral("the evolution would overwrite %1\n").arg(QString::fromLocal8Bit(in_way[0].c_str()));
    if (in_way.size() > 1)
        text += QStringLiteral("%1 result files of an earlier run are in the way: replace them?").arg(in_way.size());
    else
        text += QStringLiteral("it holds the results of an earlier run: replace it?");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

canvas::canvas(desktop& d, QWidget* parent) : QWidget(parent), d_(d)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("client"));
}

QSize canvas::sizeHint() const
{
    // A whole arena with its panels where the screen has room.
    QSize size(1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(40, 120);
        size = size.boundedTo(room).expandedTo(QSize(320, 240));
    }
    return size;
}

void canvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (snapshot)
        painter.drawImage(0, 0, snapshot());
}

void canvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (resized)
        resized(width(), height());
}

void canvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        d_.ex->run.stop_requested = 1;
    QWidget::mousePressEvent(event);
}

main_window::main_window(desktop& d) : d_(d)
{
    setWindowTitle(QStringLiteral("Tarsimel"));
    build_menu_bar(menuBar());
    for (const menu_entry* e = menu_entries; e->id != 0; ++e) {
        const int id = e->id;
        connect(menu_item(menuBar(), id), &QAction::triggered, this, [this, id] { menu_command(id); });
    }
    canvas_ = new canvas(d_, this);
    setCentralWidget(canvas_);
    if (qt_surface* surface = d_.surface) {
        // Only whole frames: a view being redrawn is never shown half-drawn.
        canvas_->snapshot = [surface] { return surface->frame(); };
        canvas_->resized = [surface](int width, int height) { surface->resize(width, height); };
    }
    // One status line, the client area's bottom 25 pixels, for every text:
    // the run's data line is drawn there too.
    if (d_.boxes) {
        desktop* d = &d_;
        d_.boxes->set_owner(this, [d](const char* text) { desktop_status(*d, text); });
        d_.boxes->set_hooks([d] { gate_call_window(d->gate); }, [this] { worker_news(); });
    }
    parameters_dialog = parameter_dialogs();

    resize(canvas_->sizeHint() + QSize(0, menuBar()->sizeHint().height()));

    // The worker's drawing and run-item changes reach the window when it
    // wakes the window thread.
    d_.wake = &wake_;
    repaint_timer_.setSingleShot(true);
    connect(&repaint_timer_, &QTimer::timeout, this, [this] { worker_news(); });
    last_repaint_.start();
}

main_window::~main_window()
{
    d_.wake = nullptr;
    if (d_.boxes) {
        d_.boxes->set_owner(nullptr, nullptr);
        d_.boxes->set_hooks(nullptr, nullptr);
    }
}

void main_window::set_run_menu(bool enabled) { ::set_run_menu(menuBar(), enabled); }

void main_window::worker_news()
{
    const int version = d_.run_menu_version.load();
    if (version != run_menu_seen_) {
        run_menu_seen_ = version;
        set_run_menu(d_.run_menu_enabled.load() == 1);
    }
    // Repainted only when a new whole frame was drawn since the last time.
    if (d_.surface && d_.surface->frames() != surface_seen_ && !repaint_timer_.isActive()) {
        const qint64 since = last_repaint_.elapsed();
        if (since < 40) {
            repaint_timer_.start(static_cast<int>(40 - since));
        } else {
            surface_seen_ = d_.surface->frames();
            last_repaint_.restart();
            canvas_->update();
        }
    }
    if (exit_loop_) {
        // A command started since the stop request clears it: asked again.
        d_.ex->run.stop_requested = 1;
        if (d_.worker_done.load() == 1)
            exit_loop_->quit();
    }
    if (close_pending_ && d_.window_busy == 0 && !(d_.boxes && d_.boxes->serving())) {
        close_pending_ = false;
        close();
    }
}

void main_window::menu_command(int id)
{
    experiment& ex = *d_.ex;
    switch (id) {
    case 11:
        load_command();
        break;
    case 15:
        close();
        break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        if (parameters_dialog)
            parameters_dialog(*this, d_, id);
        break;
    case 26: {
        desktop_scope scope(d_);
        save_parameters(ex, ex.cfname);
        break;
    }
    case 31:
    case 32:
    case 33:
    case 34: {
        desktop_scope scope(d_);
        // The best individual is chosen here, by the rules of every front
        // end, its own check first.
        if (id == 33 && !prepare_best_test(ex))
            break;
        if (!environment_ready(ex))
            break;
        if (id == 31 && !may_replace_results(this, ex))
            break;
        // Grayed at once, so no second command can be asked for before
        // the worker takes this one.
        set_run_menu(false);
        if (id == 31)
            desktop_ask(d_, ex.run.run_evolution);
        else if (id == 34)
            desktop_ask(d_, ex.run.run_master);
        else
            desktop_ask(d_, ex.run.run_test);
        break;
    }
    case 35:
        sample_object_item(*this, d_);
        break;
    case 36:
        desktop_ask(d_, ex.run.run_serialtest);
        break;
    case 37:
        ex.run.stop_requested = 1;
        break;
    case 41:
        sampled_object_item(*this, d_);
        break;
    case 42:
        draw_fitness();
        break;
    case 43:
        io_maps_item(d_);
        break;
    case 44:
        if (d_.window_view.surface) {
            desktop_scope scope(d_);
            d_.window_view.blackwhite = ex.par.blackwhite;
            clear_view(d_.window_view);
        }
        break;
    case 51:
        about_dialog(this);
        break;
    default:
        break;
    }
}

void main_window::draw_fitness()
{
    view_state& v = d_.window_view;
    if (!v.surface)
        return;
    // Inside the gate: the worker writes the statistics between two cycles.
    desktop_scope scope(d_);
    v.blackwhite = d_.ex->par.blackwhite;
    v.view_xoff = 50;
    v.view_yoff = 50;
    draw_fitness_graph(v, d_.ex->stats, d_.ex->par, 1000, 0);
}

void main_window::load_command()
{
    QString name = QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(load_filters));
    // The dialog gives the whole path; a file of the experiment's directory
    // goes by its own name, as a configuration names it, and stays within
    // the 200 characters however deep the directory lies.
    if (!name.isEmpty()) {
        const QString relative = QDir::current().relativeFilePath(name);
        if (!relative.startsWith(QLatin1String("../")) && relative != QLatin1String(".."))
            name = relative;
    }
    load_named(name);
}

void main_window::load_named(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit();
    if (bytes.size() > max_load_name) {
        show_warningf("unable to load the file: %s", bytes.constData());
        return;
    }
    window_loading fe;
    fe.window = this;
    fe.d = &d_;
    desktop_scope scope(d_);
    load_file(*d_.ex, bytes.constData(), fe);
}

void main_window::wait_for_worker()
{
    if (!d_.has_worker)
        return;
    experiment& ex = *d_.ex;
    const bool running = run_going(ex);
    if (running) {
        desktop_status(d_, "stopping the run...");
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Every command left at its next stop check keeps its files whole. The
    // worker's boxes are served meanwhile; its end wakes this loop.
    ex.run.stop_requested = 1;
    desktop_quit(d_);
    if (d_.worker_done.load() == 0) {
        QEventLoop loop;
        exit_loop_ = &loop;
        wake_.wake();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        exit_loop_ = nullptr;
    }
    if (running)
        QApplication::restoreOverrideCursor();
}

void main_window::closeEvent(QCloseEvent* event)
{
    // Inside the gate or a worker's box the worker may wait for this very
    // thread: close once that is over.
    if (d_.window_busy > 0 || (d_.boxes && d_.boxes->serving())) {
        close_pending_ = true;
        event->ignore();
        return;
    }
    repaint_timer_.stop();
    wait_for_worker();
    event->accept();
}

void main_window::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        d_.ex->run.stop_requested = 1;
    QMainWindow::mousePressEvent(event);
}
