/*
 * Turns what the views draw into PNG files during a run. While attached, picture_hooks stands
 * first in the experiment's hooks and receives its messages; at each event the base class draws
 * first, then write() saves the surface. prepare_picture_target decides beforehand between one
 * rewritten file and a directory of numbered ones.
 */
#include "cli/pictures.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/result_files.h"
#include "evo/experiment.h"

bool prepare_picture_target(picture_target& t, const std::string& path)
{
    t.path = path;
    const std::string suffix = ".png";
    // The size test comes first because the subtraction would wrap for a path shorter than the
    // suffix. The match is case-sensitive: "a.png" is one picture, "a.PNG" a directory.
    t.single = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (t.single)
        return true;
    std::error_code fault;
    std::filesystem::create_directories(path, fault);
    if (fault || !std::filesystem::is_directory(path)) {
        show_warningf("cannot make the picture directory %s", path.c_str());
        return false;
    }
    return true;
}

bool write_picture(draw_surface& s, const std::string& path)
{
    std::string png;
    if (!s.encode_png(png)) {
        // Callers read the reason from errno, so a failed encoding has to set one.
        errno = EIO;
        return false;
    }
    return write_replacing(path.c_str(), png.data(), png.size());
}

void warn_unwritten_picture(const std::string& path)
{
    show_warningf_detail(system_detail(path.c_str(), errno).text, "cannot write the picture %s", path.c_str());
}

// The surface is held by reference and must outlive this object; the target is copied.
picture_hooks::picture_hooks(draw_surface& surface, const picture_target& target) : surface_(surface), target_(target)
{
    view.surface = &surface;
    // Pictures never change a run: a network too large for the weights
    // panel is only reported.
    stop_when_refused = false;
}

void picture_hooks::attach(experiment& ex)
{
    // Attach once before each detach: a second attach would save this object as its own successor,
    // both as hooks and as message boxes.
    next = ex.hooks;
    ex.hooks = this;
    previous_boxes_ = installed_message_boxes();
    install_message_boxes(this);
}

void picture_hooks::detach(experiment& ex)
{
    if (ex.hooks == this)
        ex.hooks = next;
    install_message_boxes(previous_boxes_);
}

void picture_hooks::status(const char* text)
{
    previous_boxes_->status(text);
    show_status_line(view, text);
}

void picture_hooks::write(const char* what)
{
    // No path: the views draw for a video only.
    if (target_.path.empty())
        return;
    std::string path = target_.path;
    if (!target_.single) {
        char name[96];
        // The sixth picture, of seed 1 and generation 20, becomes "/00005-S1-G20.png"; the zero
        // padding makes names sort in the order written.
        std::snprintf(name, sizeof name, "/%05d-%s.png", count_, what);
        path += name;
    }
    // Counts failed writes too, so a gap in the numbers marks a lost picture.
    ++count_;
    // One warning for a run: a full disk would repeat it every generation.
    if (!write_picture(surface_, path)) {
        if (!failed_)
            warn_unwritten_picture(path);
        failed_ = true;
    }
}

void picture_hooks::generation_done(const experiment& ex, int g)
{
    // Draws first, so that the picture shows this generation and not the one before.
    display_hooks::generation_done(ex, g);
    char what[48];
    std::snprintf(what, sizeof what, "S%d-G%d", ex.now.seed, g);
    write(what);
}

void picture_hooks::epoch_done(experiment& ex, int e)
{
    display_hooks::epoch_done(ex, e);
    // A test draws a picture per epoch; an evolution per generation.
    if (ex.run.run_test.load() == 1) {
        char what[32];
        std::snprintf(what, sizeof what, "E%d", e);
        write(what);
    }
}

void picture_hooks::robot_sensors_read(const experiment& ex)
{
    display_hooks::robot_sensors_read(ex);
    write("reading");
}
