/*
 * Feeds the frames of a drawing surface as raw RGB through a pipe to an ffmpeg child, which
 * encodes them into a temporary file that replaces the requested video only if everything
 * succeeds. start() fixes the frame size and spawns the child, attach() puts the object at the
 * head of the experiment's hooks, and the hook calls then take frames until finish() ends the
 * input and collects the child. A negative pipe_ means frames are no longer fed, a negative pid_
 * that there is no child to wait for.
 */
#include "cli/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/messages.h"
#include "evo/experiment.h"

extern char** environ;

namespace {

// Ignores case, so "RUN.MP4" matches ".mp4". The size must be strictly greater: a path that is
// only ".mp4" has no name before the extension and does not match.
bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// ffmpeg's muxer for the video's extension, or null.
const char* muxer_of(const std::string& path)
{
    if (ends_with(path, ".mp4"))
        return "mp4";
    if (ends_with(path, ".webm"))
        return "webm";
    if (ends_with(path, ".gif"))
        return "gif";
    return nullptr;
}

// H.264 and VP9 in 4:2:0, which every player shows, need even sides: an
// odd one gets a white column or row. A GIF gets each frame's own palette,
// exact for the views' few colours, without holding frames back.
const char even_sides[] = "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=white";
const char gif_palette[] =
    "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1:dither=none";

std::vector<std::string> ffmpeg_arguments(const std::string& program, const char* muxer, int width, int height, int fps,
                                          const std::string& output)
{
    // Options before -i describe the input, those after it the output. Raw video carries no
    // header, so pixel format, size and rate must all be told here and must match what
    // take_frame() writes.
    std::vector<std::string> a = {program,
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-nostdin",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "rgb24",
                                  "-s",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-r",
                                  std::to_string(fps),
                                  "-i",
                                  "-"};
    // The even_sides filter turns 641 x 480 into 642 x 480 and leaves even sides alone. A muxer
    // added to muxer_of needs its own branch here, or it gets the GIF palette.
    const std::string m = muxer;
    if (m == "mp4")
        a.insert(a.end(), {"-vf", even_sides, "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
                           "-movflags", "+faststart"});
    else if (m == "webm")
        a.insert(a.end(), {"-vf", even_sides, "-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "realtime",
                           "-cpu-used", "8", "-row-mt", "1", "-pix_fmt", "yuv420p"});
    else
        a.insert(a.end(), {"-vf", gif_palette});
    // "file:" keeps a name with a colon or a leading dash a plain file.
    a.insert(a.end(), {"-f", muxer, "-y", "file:" + output});
    return a;
}

// A pipe may accept only part of a frame, so the loop goes on from where the last write ended. On
// failure errno is left for the caller to read.
bool write_all(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool video_extension_known(const std::string& path) { return muxer_of(path) != nullptr; }

video_hooks::video_hooks(draw_surface& surface, const video_request& request) : surface_(surface), request_(request)
{
    const char* named = std::getenv("TARSIMEL_FFMPEG");
    // A variable that is set but empty counts as unset.
    program_ = named && *named ? named : "ffmpeg";
    // take_frame() divides by this value, so it must not be 0.
    if (request_.every < 1)
        request_.every = 1;
}

video_hooks::~video_hooks()
{
    // For a run that never reached finish(): the pipe must close before the wait, since ffmpeg
    // ends only when its input does.
    if (pipe_ >= 0)
        close(pipe_);
    if (pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool video_hooks::start()
{
    const char* muxer = muxer_of(request_.path);
    surface_.client_size(width_, height_);
    // An unknown extension is refused before a temporary is begun, and reported as EINVAL.
    std::FILE* temp = muxer ? begin_replacing(out_, request_.path.c_str()) : nullptr;
    if (!temp) {
        show_warningf_detail(system_detail(request_.path.c_str(), muxer ? errno : EINVAL).text,
                             "cannot write the video %s", request_.path.c_str());
        return false;
    }
    // Only ffmpeg writes the temporary; neither it nor the pipe's write end
    // may stay open in ffmpeg, or it would never see the end of its input.
    fcntl(fileno(temp), F_SETFD, FD_CLOEXEC);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        show_warningf_detail(std::strerror(errno), "cannot start %s for the video %s", program_.c_str(),
                             request_.path.c_str());
        abandon_replacing(out_);
        return false;
    }

    const std::vector<std::string> args = ffmpeg_arguments(program_, muxer, width_, height_, request_.fps, out_.temp);
    // These pointers borrow from args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 0 does not inherit close-on-exec, so it alone of the pipe survives
    // into ffmpeg.
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // Its own process group: a Ctrl-C at the terminal stops the run, which
    // then ends the video whole, rather than killing ffmpeg half-way. The
    // runner ignores SIGPIPE; ffmpeg gets it back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Run by its name with the PATH search, never through a shell.
    const int spawned = posix_spawnp(&pid_, program_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // With the read end still open here, a dead ffmpeg would not give EPIPE, and a write to the
    // full pipe would block forever.
    close(ends[0]);
    if (spawned != 0) {
        // posix_spawnp returns its error rather than setting errno, and leaves the pid unspecified
        // on failure.
        pid_ = -1;
        close(ends[1]);
        char detail[600];
        std::snprintf(detail, sizeof detail, "%s: %s (install ffmpeg, or name the program in TARSIMEL_FFMPEG)",
                      program_.c_str(), std::strerror(spawned));
        show_warningf_detail(detail, "cannot start %s for the video %s", program_.c_str(), request_.path.c_str());
        abandon_replacing(out_);
        return false;
    }
    pipe_ = ends[1];
    return true;
}

void video_hooks::attach(experiment& ex)
{
    next = ex.hooks;
    ex.hooks = this;
}

void video_hooks::detach(experiment& ex)
{
    // Unlinks only from the head, so hooks attached later must be detached first.
    if (ex.hooks == this)
        ex.hooks = next;
}

void video_hooks::stop_feeding(int errnum)
{
    feed_errno_ = errnum;
    close(pipe_);
    pipe_ = -1;
}

void video_hooks::take_frame()
{
    // With every at 3, cycles 0, 3 and 6 give frames.
    const bool due = cycles_ % request_.every == 0;
    ++cycles_;
    if (!due || pipe_ < 0)
        return;
    int w = 0, h = 0;
    // ffmpeg splits the stream by byte count alone, so one frame of another size would shift all
    // that follow.
    if (!surface_.copy_rgb(rgb_, w, h) || w != width_ || h != height_) {
        stop_feeding(EINVAL);
        return;
    }
    // A failed write (ffmpeg gone: EPIPE) ends the video, not the run.
    if (!write_all(pipe_, rgb_.data(), rgb_.size())) {
        stop_feeding(errno);
        return;
    }
    ++frames_;
}

void video_hooks::cycle_views(experiment& ex, int p)
{
    const params& par = ex.par;
    // With npops 3, only the call with p 2 takes a frame, one for each round of populations.
    if ((par.drawind == 1 || par.real_robot == 1) && p == par.npops - 1)
        take_frame();
    chained_hooks::cycle_views(ex, p);
}

void video_hooks::individual_done(const experiment& ex, int g, int p, int i)
{
    // With drawind 0 and no real robot cycle_views() takes no frames, so they come once per
    // individual instead.
    if (ex.run.mastermode.load() == 1 && ex.par.drawind == 0)
        take_frame();
    chained_hooks::individual_done(ex, g, p, i);
}

// True when the video is in place or nothing was drawn; false on failure, without a child, or on a
// second call.
bool video_hooks::finish()
{
    if (pid_ < 0)
        return false;
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Keeps the destructor from waiting for the same child again.
    pid_ = -1;
    const char* path = request_.path.c_str();
    if (frames_ == 0 && feed_errno_ == 0) {
        // Nothing was drawn (a refused test): no video, and nothing to say
        // beyond the refusal.
        abandon_replacing(out_);
        return true;
    }
    char detail[600];
    // The child's own end is reported before a feeding error, as a broken pipe is usually only its
    // consequence. A feeding error still discards the video when ffmpeg exits with 0, because
    // frames are missing.
    if (waited < 0) {
        std::snprintf(detail, sizeof detail, "%s: %s", program_.c_str(), std::strerror(errno));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(detail, sizeof detail, "%s was ended by signal %d (%s)", program_.c_str(), WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
        std::snprintf(detail, sizeof detail, "%s exited with status %d", program_.c_str(), WEXITSTATUS(status));
    } else if (feed_errno_ != 0) {
        std::snprintf(detail, sizeof detail, "%s stopped taking frames: %s", program_.c_str(),
                      std::strerror(feed_errno_));
    } else {
        if (finish_replacing(out_))
            return true;
        show_warningf_detail(system_detail(path, errno).text, "cannot write the video %s", path);
        return false;
    }
    abandon_replacing(out_);
    show_warningf_detail(detail, "cannot write the video %s", path);
    return false;
}
