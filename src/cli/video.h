// Videos of a run without a display: a frame of the views after every drawn
// cycle (or every K-th), piped as raw pixels to the ffmpeg program, which
// encodes them by the file's extension (.mp4, .webm, .gif). ffmpeg writes
// under a unique name beside the video, renamed to it when ffmpeg ends well,
// so a stopped or failed ffmpeg never leaves a cut video under its name.
// TARSIMEL_FFMPEG names another program to run in place of ffmpeg.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/result_files.h"
#include "display/surface.h"
#include "evo/hooks.h"

struct experiment;

struct video_request {
    std::string path; // empty: no video
    int every = 1;    // a frame every that many drawn cycles
    int fps = 25;
};

// True when path ends in an extension ffmpeg is asked to encode.
bool video_extension_known(const std::string& path);

// The frames of one run action. While attached it follows the hooks before
// it (the views, which draw first) and hands every event on.
class video_hooks : public chained_hooks {
public:
    video_hooks(draw_surface& surface, const video_request& request);
    ~video_hooks() override;
    video_hooks(const video_hooks&) = delete;
    video_hooks& operator=(const video_hooks&) = delete;

    // Starts ffmpeg on the surface's size; false, with a warning naming it,
    // when it cannot be started (the run then goes on without a video).
    bool start();
    void attach(experiment& ex);
    void detach(experiment& ex);
    // Ends ffmpeg's input and waits for it: true when the video is in place
    // (or was never started because no frame came); false, with a warning
    // naming ffmpeg, when it failed, was stopped or could not be fed.
    bool finish();

    // After the views of the last population: the cycle's frame.
    void cycle_views(experiment& ex, int p) override;
    // A tournament without the arena: a frame of each score drawn.
    void individual_done(const experiment& ex, int g, int p, int i) override;

    int frames() const { return frames_; }

private:
    void take_frame();
    void stop_feeding(int errnum);

    draw_surface& surface_;
    video_request request_;
    std::string program_; // ffmpeg or TARSIMEL_FFMPEG
    replacing_file out_;  // the unique name ffmpeg writes
    std::vector<unsigned char> rgb_;
    int width_ = 0, height_ = 0;
    pid_t pid_ = -1;
    int pipe_ = -1;   // ffmpeg's input
    long cycles_ = 0; // cycles drawn
    int frames_ = 0;
    int feed_errno_ = 0; // why a frame could not be written, 0 when all were
};
