/*
 * Runs the simulator with --video and checks the films through ffprobe and ffmpeg: their frame
 * counts, their pictures, and that filming leaves the run's own results as they were. Each filming
 * test first makes a plain run and keeps its output in memory, because the filmed runs write the
 * same file names again. Faults are brought in through the environment, by pointing
 * TARSIMEL_FFMPEG or PATH elsewhere or by killing the encoder, and must leave neither a video nor
 * a temporary behind. The last test checks only the command line and needs no ffmpeg.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// The program's path found on PATH, or empty.
std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty string, which the loop below turns into one empty component
    // and so into no match.
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The comparison includes dirs.size() so that the last component, which has no colon after it,
    // is handled by the same code. For "/bin", end becomes 4 and start 5, which ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // Empty components are passed over; without the first condition they would look for the
        // program in the root directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on. The do-while makes it one statement that
// takes a semicolon.
#define REQUIRE_FFMPEG()                                                                                               \
    do {                                                                                                               \
        if (on_path("ffmpeg").empty() || on_path("ffprobe").empty())                                                   \
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";                                                    \
    } while (0)

// Sets an environment variable for the programs a test starts.
class scoped_env {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // string literals. The old value is copied, since the setenv below may invalidate what getenv
    // returned.
    scoped_env(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~scoped_env()
    {
        // A variable that was unset is removed again rather than left empty, which programs can
        // tell apart.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// ffprobe decodes the whole first video stream to count its frames, instead of trusting a count in
// the header. The csv=p=0 format prints the bare number, which atoi reads; output without a number
// gives 0.
int frame_count(const std::string& video)
{
    run_result r = run_program({on_path("ffprobe"), "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::atoi(r.out.c_str());
}

// Frame n of a video (from 0), decoded to RGB.
QImage frame_of(const std::string& video, int n, const std::string& png)
{
    // The comma inside eq() is escaped because a bare one would end the filter in ffmpeg's filter
    // syntax. The -y lets successive calls reuse one PNG name.
    run_result r = run_program({on_path("ffmpeg"), "-v", "error", "-i", video, "-vf",
                                "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-y", png});
    EXPECT_EQ(r.status, 0) << r.err;
    // If no picture was written the image is null, and compare then reports different sizes. The
    // common pixel format drops alpha and palette differences.
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The starting values are the worst case, so images that could not be compared exceed the limits
// the films are held to.
struct difference {
    double mean = 1e9; // mean absolute difference of a channel
    double far = 1;    // share of channel values more than 48 apart
    bool same_size = false;
};

difference compare(const QImage& a, const QImage& b)
{
    difference d;
    // Testing a alone is enough: if only b is null, its empty size differs from that of a.
    d.same_size = !a.isNull() && a.size() == b.size();
    if (!d.same_size)
        return d;
    double sum = 0;
    long far = 0, n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Each colour channel counts as a value of its own. For one pixel of (200, 10, 0)
            // against (150, 10, 0) the differences are 50, 0 and 0, so sum is 50, far 1 and n 3: a
            // mean of about 16.7 and a far share of a third.
            for (int c :
                 {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                sum += c;
                far += c > 48;
                ++n;
            }
        }
    d.mean = sum / n;
    d.far = static_cast<double>(far) / n;
    return d;
}

// The names of the video's temporaries left in dir.
std::vector<std::string> temporaries(const std::string& dir, const std::string& video)
{
    std::vector<std::string> left;
    for (const std::string& name : entry_names(dir))
        if (name.rfind("." + video, 0) == 0)
            left.push_back(name);
    return left;
}

// The avoid example evolved, ready for test-best.
struct evolved_avoid : example_dir {
    // The run leaves statS1.fit and B1P0S1.gen in the directory, which test_best loads. A failure
    // is reported with EXPECT because the ASSERT macros return from their function and cannot be
    // used in a constructor.
    evolved_avoid() : example_dir("avoid")
    {
        run_result r = run_program({"tarsimel-run", "evolve"}, path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Every call writes its trace to the same t.csv, so a caller that wants to compare two runs
    // must read the first trace before making the second call. The options go after test-best,
    // where that action's own options belong.
    run_result test_best(const std::vector<std::string>& options, const char* size = "320x240")
    {
        std::vector<std::string> argv = {"tarsimel-run", "--size",     size,        "load",    "statS1.fit",
                                         "load",         "B1P0S1.gen", "test-best", "--trace", "t.csv"};
        argv.insert(argv.end(), options.begin(), options.end());
        return run_program(argv, path());
    }
};

// Cycles of each epoch in a one-population trace.
std::vector<int> cycles_per_epoch(const std::string& trace)
{
    std::vector<int> cycles;
    const std::vector<std::string> lines = lines_of(trace);
    for (size_t k = 1; k < lines.size(); ++k) {
        const int epoch = std::atoi(lines[k].c_str());
        if (epoch >= static_cast<int>(cycles.size()))
            cycles.resize(static_cast<size_t>(epoch) + 1);
        ++cycles[static_cast<size_t>(epoch)];
    }
    return cycles;
}

// A frame for every cycle drawn, each the picture --png writes of the view
// after the same cycle: exactly in the GIF (each frame's own palette holds
// the views' few colours), and near in the MP4, whose 4:2:0 chroma blurs
// the colour of thin lines a pixel or so across.
TEST(video_cli, test_best_films_every_cycle_as_the_pictures_show_it_and_changes_no_result)
{
    REQUIRE_FFMPEG();
    evolved_avoid dir;
    run_result plain = dir.test_best({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_trace = dir.read("t.csv");
    const std::vector<int> cycles = cycles_per_epoch(plain_trace);
    // The frame arithmetic below is written for exactly two epochs, hence the fatal check.
    ASSERT_EQ(cycles.size(), 2u);
    const int drawn = cycles[0] + cycles[1];

    struct film {
        const char* video;
        const char* size;
        double mean, far; // the largest differences allowed
    };
    // The GIF must match exactly, so its limits are 0; the other two formats are lossy and get a
    // small allowance.
    const film films[] = {
        {"best.gif", "160x120", 0, 0},
        {"best.mp4", "320x240", 1.0, 0.002},
        {"best.webm", "320x240", 1.0, 0.002},
    };
    for (const film& f : films) {
        SCOPED_TRACE(f.video);
        // Each film has its own picture directory, so pictures of another size or run cannot be
        // mistaken for its own.
        const std::string pictures = std::string("pics-") + f.video;
        run_result r = dir.test_best({"--png", pictures, "--video", f.video}, f.size);
        ASSERT_EQ(r.status, 0) << r.err;
        // Filming must not disturb the simulation: printed results and trace are those of the
        // plain run.
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(dir.read("t.csv"), plain_trace);
        EXPECT_EQ(temporaries(dir.path(), f.video), std::vector<std::string>{});
        EXPECT_EQ(frame_count(dir.file(f.video)), drawn);

        // The last cycle of each epoch is the epoch's picture.
        const int last[] = {cycles[0] - 1, drawn - 1};
        // Frames count from 0 through both epochs. With epochs of 100 and 80 cycles, the last ones
        // are frames 99 and 179.
        for (int e = 0; e < 2; ++e) {
            SCOPED_TRACE(e);
            // Picture names hold a running number and the epoch, here equal: 00000-E0.png, then
            // 00001-E1.png.
            const QImage picture = QImage(QString::fromStdString(dir.file(pictures + "/0000" + std::to_string(e) +
                                                                          "-E" + std::to_string(e) + ".png")))
                                       .convertToFormat(QImage::Format_RGB32);
            const difference d = compare(frame_of(dir.file(f.video), last[e], dir.file("frame.png")), picture);
            // Fatal, because the mean and share mean nothing for images of different sizes.
            ASSERT_TRUE(d.same_size);
            EXPECT_LE(d.mean, f.mean);
            EXPECT_LE(d.far, f.far);
            if (f.mean == 0) {
                // The check tells cycles apart: the cycle before differs.
                const QImage before = frame_of(dir.file(f.video), last[e] - 1, dir.file("frame.png"));
                EXPECT_GT(compare(before, picture).mean, 0);
            }
        }
    }

    // One frame every 7 cycles, from the first, at 10 a second.
    run_result sparse = dir.test_best({"--video", "sparse.mp4", "--every", "7", "--fps", "10"});
    ASSERT_EQ(sparse.status, 0) << sparse.err;
    // The division rounds up, since the first cycle is always filmed: 14 cycles give frames for 0
    // and 7, so 2, and 15 add cycle 14, so 3.
    EXPECT_EQ(frame_count(dir.file("sparse.mp4")), (drawn + 6) / 7);
    run_result rate = run_program({on_path("ffprobe"), "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=r_frame_rate", "-of", "csv=p=0", dir.file("sparse.mp4")});
    // ffprobe prints the rate as a fraction.
    EXPECT_EQ(rate.out, "10/1\n");
}

// Without a working ffmpeg the test still runs and writes its results, the
// message names the program, and no video or temporary is left.
TEST(video_cli, a_missing_or_failing_ffmpeg_is_named_and_the_results_are_still_written)
{
    REQUIRE_FFMPEG();
    evolved_avoid dir;
    ASSERT_EQ(dir.test_best({}).status, 0);
    const std::string plain_trace = dir.read("t.csv");
    write_file(dir.file("fails"), "#!/bin/sh\necho 'no encoder here' >&2\nexit 3\n");
    chmod(dir.file("fails").c_str(), 0755);

    struct fault {
        const char* what;
        const char* env; // TARSIMEL_FFMPEG, or null: ffmpeg on a PATH without it
        const char* said;
    };
    const fault faults[] = {
        {"no ffmpeg on PATH", nullptr, "cannot start ffmpeg for the video best.mp4"},
        {"a named program that is not there", "/nonexistent/ffmpeg",
         "cannot start /nonexistent/ffmpeg for the video best.mp4"},
        {"a program that fails", "./fails", "./fails exited with status 3"},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.what);
        // The pointer lets either variable be chosen at run time and still restores it at the end
        // of each pass, so one fault does not carry over into the next.
        std::unique_ptr<scoped_env> env;
        if (f.env)
            env = std::make_unique<scoped_env>("TARSIMEL_FFMPEG", f.env);
        else
            env = std::make_unique<scoped_env>("PATH", "/nonexistent");
        run_result r = dir.test_best({"--video", "best.mp4"});
        // The exit status reports the lost video even though the results checked below are
        // complete.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("total"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read("t.csv"), plain_trace);
        EXPECT_FALSE(file_exists(dir.file("best.mp4")));
        EXPECT_EQ(temporaries(dir.path(), "best.mp4"), std::vector<std::string>{});
    }
}

// ffmpeg killed while it writes: the half-written video never takes the
// final name, and the run's results are whole.
TEST(video_cli, an_ffmpeg_killed_half_way_leaves_nothing_under_the_video_name)
{
    REQUIRE_FFMPEG();
    evolved_avoid dir;
    // The raised nsweeps allows longer epochs, which gives the test time to catch ffmpeg at work.
    // The plain run uses the same arguments, so its trace is the one the interrupted run must
    // reproduce.
    const std::vector<std::string> run = {"tarsimel-run", "--set", "nsweeps=2000", "--size",    "320x240", "load",
                                          "statS1.fit",   "load",  "B1P0S1.gen",   "test-best", "--trace", "t.csv"};
    ASSERT_EQ(run_program(run, dir.path()).status, 0);
    const std::string plain_trace = dir.read("t.csv");

    // The shell writes its own process id and then becomes ffmpeg through exec, which keeps the
    // id. Without exec the number would be the shell's, and the signal would miss the encoder.
    write_file(dir.file("ffmpeg-pid"), "#!/bin/sh\necho $$ > ffmpeg.pid\nexec ffmpeg \"$@\"\n");
    chmod(dir.file("ffmpeg-pid").c_str(), 0755);
    scoped_env env("TARSIMEL_FFMPEG", "./ffmpeg-pid");
    std::vector<std::string> filmed = run;
    filmed.insert(filmed.end(), {"--video", "best.mp4"});
    const std::string err_name = dir.file("err.txt");
    // The program runs in the background here, so its messages go to a file that is read once it
    // has ended.
    const int err_fd = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err_fd, 0);
    const int pid = spawn_program(filmed, dir.path(), err_fd);
    // The started program has its own copy of the descriptor; the test needs this one no longer.
    close(err_fd);

    // Once ffmpeg has written part of the video under its temporary name.
    bool writing = false;
    // The limit keeps the test from hanging if no video data ever appears, and a steady clock is
    // not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : temporaries(dir.path(), "best.mp4")) {
            std::error_code fault;
            writing = writing || fs::file_size(dir.file(name), fault) > 0;
        }
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing);
    // The script writes the id before it starts ffmpeg, so the file is there once video data
    // exists.
    const int ffmpeg = std::atoi(dir.read("ffmpeg.pid").c_str());
    // Kill with 0 would signal the test's own process group, and atoi gives 0 for text without a
    // number.
    ASSERT_GT(ffmpeg, 0);
    ASSERT_EQ(kill(ffmpeg, SIGKILL), 0);

    // The program must have ended before its messages, files and trace are looked at.
    EXPECT_EQ(wait_status(pid), 1);
    const std::string err = read_file(err_name);
    EXPECT_NE(err.find("cannot write the video best.mp4"), std::string::npos) << err;
    EXPECT_NE(err.find("./ffmpeg-pid was ended by signal 9"), std::string::npos) << err;
    EXPECT_FALSE(file_exists(dir.file("best.mp4")));
    EXPECT_EQ(temporaries(dir.path(), "best.mp4"), std::vector<std::string>{});
    EXPECT_EQ(dir.read("t.csv"), plain_trace);
}

// The tournament of a co-evolution films the arena when drawind is on, its
// score graph otherwise, and keeps its results.
TEST(video_cli, master_films_the_tournament_and_keeps_its_results)
{
    REQUIRE_FFMPEG();
    example_dir dir("pursuit");
    // Both actions share these settings, because the tournament reads the files the evolution
    // wrote. Two parents with two offspring each make the four individuals per population that the
    // frame counts below rely on.
    const std::vector<std::string> small = {"tarsimel-run", "--set",     "nreprod=2", "--set",          "noffspring=2",
                                            "--set",        "oppgens=2", "--set",     "ngenerations=3", "--set",
                                            "nsweeps=30",   "--set",     "nepochs=3", "--size",         "160x120"};
    std::vector<std::string> evolve = small;
    evolve.push_back("evolve");
    ASSERT_EQ(run_program(evolve, dir.path()).status, 0);
    std::vector<std::string> master = small;
    master.push_back("master");
    ASSERT_EQ(run_program(master, dir.path()).status, 0);
    // The filmed tournaments write these files again, so the plain run's contents are read now.
    const char* results[] = {"MasterS1.fit", "masterP0S1.map", "masterP1S1.map"};
    std::vector<std::string> plain;
    for (const char* f : results)
        plain.push_back(dir.read(f));

    // Without the arena: one frame per score, four individuals of each
    // population.
    std::vector<std::string> scores = master;
    scores.insert(scores.end(), {"--video", "scores.gif"});
    run_result r = run_program(scores, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Two populations of four individuals give 8 scores.
    EXPECT_EQ(frame_count(dir.file("scores.gif")), 8);

    std::vector<std::string> arena = small;
    arena.insert(arena.end(), {"--set", "drawind=1", "master", "--video", "arena.mp4"});
    r = run_program(arena, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Four individuals of each population, four epochs each, up to 30 cycles
    // an epoch.
    const int frames = frame_count(dir.file("arena.mp4"));
    // There are 2 * 4 * 4 = 32 epochs. More than 32 frames shows that the film holds more than one
    // picture per epoch, and 30 cycles in each would give the upper limit of 960.
    EXPECT_GT(frames, 2 * 4 * 4);
    EXPECT_LE(frames, 2 * 4 * 4 * 30);
    for (size_t k = 0; k < plain.size(); ++k)
        EXPECT_EQ(dir.read(results[k]), plain[k]) << results[k];
}

TEST(video_cli, video_options_are_checked)
{
    example_dir dir("avoid");
    struct bad {
        std::vector<std::string> argv;
        const char* said;
    };
    // A missing file name gets the same message as a wrong ending. The rates 0 and 101 lie just
    // outside the allowed range, and evolve takes no --video, so the word is read as the next
    // action.
    const bad cases[] = {
        {{"test", "--video", "best.avi"}, "--video needs a file ending in .mp4, .webm or .gif"},
        {{"test", "--video"}, "--video needs a file ending in .mp4, .webm or .gif"},
        {{"test-best", "--video", "b.mp4", "--every", "0"}, "--every needs a number of cycles of 1 or more"},
        {{"master", "--video", "b.mp4", "--fps", "0"}, "--fps needs a number of frames from 1 to 100"},
        {{"test", "--video", "b.gif", "--fps", "101"}, "--fps needs a number of frames from 1 to 100"},
        {{"test", "--fps", "10"}, "--every and --fps go with --video"},
        {{"evolve", "--video", "b.mp4"}, "unknown action '--video'"},
    };
    for (const bad& c : cases) {
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        run_result r = run_program(argv, dir.path());
        SCOPED_TRACE(c.said);
        // Mistakes in the options end with 2, where a run whose video failed ends with 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

} // namespace
