// Pictures of a run without a display: the views draw on an image of the
// window's client area exactly as in the window, and the image is written as
// PNG after every generation (evolution, tournament), epoch (test) or
// reading of the robot's sensors (serial test).
#pragma once

#include <memory>
#include <string>

#include "core/messages.h"
#include "display/display_hooks.h"
#include "display/surface.h"

struct experiment;

// Makes the image surface of a client area of width x height pixels.
using surface_factory = std::unique_ptr<draw_surface> (*)(int width, int height);

// Where pictures go: PATH ending in ".png" is one picture rewritten each
// time; any other PATH is a directory (made when missing) of numbered
// pictures that sort in order.
struct picture_target {
    std::string path;
    bool single = true;
};

// Checks the target and makes its directory; false, with a warning, when it
// cannot be made.
bool prepare_picture_target(picture_target& t, const std::string& path);

// Writes the surface's picture to path whole: under a unique temporary name,
// then renamed. False with errno set when it could not be written; the file
// is then as it was.
bool write_picture(draw_surface& s, const std::string& path);

// The warning for a picture write_picture could not write, errno its reason.
void warn_unwritten_picture(const std::string& path);

// The views of one run action, writing a picture at each generation or
// epoch (none when the target has no path). While attached it is the experiment's hooks (the previous ones
// follow it) and its status line shows the status messages.
class picture_hooks : public display_hooks, private message_boxes {
public:
    picture_hooks(draw_surface& surface, const picture_target& target);

    void attach(experiment& ex);
    void detach(experiment& ex);

    void generation_done(const experiment& ex, int g) override;
    void epoch_done(experiment& ex, int e) override;
    // The serial test: a picture of the sensor view after each reading.
    void robot_sensors_read(const experiment& ex) override;

    // True when a picture could not be written.
    bool failed() const { return failed_; }

private:
    void write(const char* what);

    void error(const char* text) override { previous_boxes_->error(text); }
    void warning(const char* text) override { previous_boxes_->warning(text); }
    void status(const char* text) override;

    draw_surface& surface_;
    picture_target target_;
    int count_ = 0;
    bool failed_ = false;
    message_boxes* previous_boxes_ = nullptr;
};
