// tarsimel-robot as a program: the link of this process talks to it over
// its pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "robot/link.h"
#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace {

using strings = std::vector<std::string>;

// A 500 x 500 box with one starting position 40 from the bottom wall,
// facing it.
const char box_world[] =
    "walls 4\n0.0 0.0 500.0 0.0\n0.0 0.0 0.0 500.0\n500.0 0.0 500.0 500.0\n0.0 500.0 500.0 500.0\n"
    "rounds 0 radius 0.0\nsrounds 0 radius 0.0\nfoodzones 1\n100.0 100.0 50.0\nlights 0\n"
    "starts 1\n250.0 40.0 270.0 \nlandmarks 0\nEND";

// The experiment's files, tables from the model, in dir.
void write_experiment(const std::string& dir)
{
    write_file("world1.env", box_world);
    write_model_sample_tables(dir);
}

std::vector<int> wall_row(int t, int r)
{
    auto table = std::make_unique<sample_table>();
    table->rows.assign(static_cast<size_t>(table_distances) * table_cells, 0);
    fill_ir_table(*table, ir_wall);
    return std::vector<int>(table->row(t) + r * 8, table->row(t) + r * 8 + 8);
}

// tarsimel-robot running in the working directory until the object ends.
class robot_process {
public:
    explicit robot_process(const strings& options)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            int err = open("robot.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(out[0]);
            std::string program = std::string(TARSIMEL_BIN) + "/tarsimel-robot";
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& o : options)
                argv.push_back(const_cast<char*>(o.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line on stdout is the device.
        char c;
        pollfd p = {out[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            device_ += c;
        close(out[0]);
    }

    ~robot_process()
    {
        if (pid_ > 0)
            stop();
    }

    const std::string& device() const { return device_; }

    // SIGTERM, then the exit status.
    int stop()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    std::string device_;
};

class robot_cli : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        dir = std::make_unique<scoped_temp_dir>();
        write_experiment(dir->path());
        par.comport = 1;
        link.reply_timeout_ms = 500;
        link.wait_scale = 0.0;
        a = std::make_unique<arena>();
        alloc_individuals(a->pind);
    }

    void TearDown() override
    {
        unsetenv("TARSIMEL_COM1");
        robot.reset();
        dir.reset();
        message_test::TearDown();
    }

    // Starts the stand-in with a command log and points COM1 at it.
    void start(strings options)
    {
        options.insert(options.end(), {"--log", "commands.log"});
        robot = std::make_unique<robot_process>(options);
        ASSERT_FALSE(robot->device().empty()) << read_file("robot.err");
        setenv("TARSIMEL_COM1", robot->device().c_str(), 1);
    }

    std::string log_text() { return read_file("commands.log"); }

    std::unique_ptr<scoped_temp_dir> dir;
    std::unique_ptr<robot_process> robot;
    params par;
    robot_link link;
    std::unique_ptr<arena> a;
};

} // namespace

TEST(robot_program, help_and_bad_options)
{
    run_result help = run_program({"tarsimel-robot", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--silent-after N"), std::string::npos);
    run_result bad = run_program({"tarsimel-robot", "--frob"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "tarsimel-robot: unknown option --frob (try --help)\n");
}

TEST(robot_program, missing_files_are_fatal)
{
    scoped_temp_dir dir;
    run_result none = run_program({"tarsimel-robot"}, dir.path());
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.err,
              "Error: unable to open environmental files world1.env\n"
              "world1.env: No such file or directory\n");
    write_file("world1.env", box_world);
    run_result no_tables = run_program({"tarsimel-robot"}, dir.path());
    EXPECT_EQ(no_tables.status, 255);
    EXPECT_EQ(no_tables.err,
              "Error: I cannot open file ./wall.sam\n./wall.sam: No such file or directory; make the "
              "tables with tarsimel-tables DIR or start from tarsimel-run new\n");
}

TEST_F(robot_cli, link_never_replaces_a_file)
{
    write_file("keep.txt", "mine");
    run_result r = run_program({"tarsimel-robot", "--link", "keep.txt"}, dir->path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error: keep.txt exists and is not a symbolic link\n");
    EXPECT_EQ(read_file("keep.txt"), "mine");
}

TEST_F(robot_cli, device_link_and_clean_end)
{
    start({"--link", "robot.tty"});
    char target[256] = {};
    ASSERT_GT(readlink("robot.tty", target, sizeof target - 1), 0);
    EXPECT_EQ(robot->device(), target);
    setenv("TARSIMEL_COM1", (dir->path() + "/robot.tty").c_str(), 1);
    EXPECT_EQ(open_link(link, par), 0);
    robot_read_sensors(link, *a, 0, par);
    // The starting position faces the bottom wall from 40.
    std::vector<int> row = wall_row(3, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(a->pind[0].ir[k], row[k] / 1024.0f) << k;
    EXPECT_EQ(robot->stop(), 0);
    EXPECT_FALSE(file_exists("robot.tty"));
    EXPECT_EQ(log_text(), "A,3800,800,100\nN\nO\nT,2,S\nT,2,P\nI,5\nT,1,G\nE\n");
}

TEST_F(robot_cli, tables_directory_pose_and_ground)
{
    // Tables elsewhere; the robot posed on the target area, facing the
    // left wall from 100: out of infrared range.
    ASSERT_EQ(mkdir("tables", 0755), 0);
    write_experiment(dir->path() + "/tables");
    unlink("wall.sam");
    unlink("motor.sam");
    start({"--tables", "tables", "--pose", "100,100,180"});
    open_link(link, par);
    robot_read_sensors(link, *a, 0, par);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(a->pind[0].ir[k], 0.0f) << k;
    EXPECT_EQ(a->pind[0].ground_act, 1000 / 1024.0f);
}

TEST_F(robot_cli, open_check_fails_on_a_capital_a_or_silence)
{
    for (strings options : {strings{"--answer-open", "A"}, strings{"--silent-after", "0"}}) {
        start(options);
        robot_link fresh;
        fresh.reply_timeout_ms = 300;
        EXPECT_THROW(open_link(fresh, par), fatal_error) << options[0];
        EXPECT_EQ(boxes.errors.back(), "serial link not active");
        robot.reset();
    }
}

TEST_F(robot_cli, wander_with_the_stop_requested_sends_two_commands)
{
    start({});
    open_link(link, par);
    std::atomic<int> stop{1};
    robot_wander(link, 200, stop);
    robot->stop();
    EXPECT_EQ(log_text(), "A,3800,800,100\nA,3800,800,100\nD,0,0\n");
}

TEST_F(robot_cli, gripper_sequences_by_the_barrier_reading)
{
    struct row {
        const char* barrier;
        int carrying;
        const char* log;
    };
    const row rows[] = {
        {"125", 0, "A,3800,800,100\nD,0,0\nD,-10,-10\nD,0,0\nT,1,E,250\nT,1,G\nT,1,E,160\n"},
        {"126", 1, "A,3800,800,100\nD,0,0\nD,-10,-10\nD,0,0\nT,1,E,250\nT,1,G\nT,1,D,1\nT,1,E,160\n"},
    };
    for (const row& r : rows) {
        start({"--barrier", r.barrier});
        robot_link fresh;
        fresh.wait_scale = 0.0;
        open_link(fresh, par);
        individual ind;
        ind.old_pickup = 0.7f;
        robot_gripper(fresh, ind, 0.8f, 0.0f);
        robot_gripper(fresh, ind, 0.8f, 0.0f); // still high: no second attempt
        EXPECT_EQ(ind.carrying, r.carrying) << r.barrier;
        robot->stop();
        EXPECT_EQ(log_text(), r.log) << r.barrier;
    }
}

TEST_F(robot_cli, modules_missing_and_replies_without_line_feed)
{
    start({"--no-camera", "--no-gripper", "--no-linefeed", "--step-ms", "100"});
    open_link(link, par);
    robot_read_sensors(link, *a, 0, par);
    EXPECT_EQ(link.camera_missing, 1);
    EXPECT_EQ(link.gripper_missing, 1);
    // Without line feeds every reply ends by the time-out, but still counts.
    std::vector<int> row = wall_row(3, 0);
    EXPECT_EQ(a->pind[0].ir[2], row[2] / 1024.0f);
    robot_read_sensors(link, *a, 0, par);
    robot->stop();
    EXPECT_EQ(log_text(), "A,3800,800,100\nN\nO\nT,2,S\nI,5\nT,1,G\nE\nN\nO\nI,5\nE\n");
}

namespace {

strings lines_of_log(const std::string& text)
{
    strings lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

bool is_speed_command(const std::string& c) { return c.rfind("D,", 0) == 0; }

// A whole evolution on the robot: 2 individuals, 1 epoch of 5 cycles.
TEST_F(robot_cli, a_real_robot_evolution_sends_the_documented_sequence)
{
    write_file("robot.cf",
               "N1 B2 d0 C1 \n8 M L2 I10.00 F1 \nG1 g0 o2 R1 d1 N1 P1 S38400 X \n"
               "e1 s5 L1 E0 r0.20 n0.00 w1 \nj0 u999 \n");
    start({"--step-ms", "100", "--pose", "250,250,90"});
    run_result r = run_program({"tarsimel-run", "evolve"});
    ASSERT_EQ(r.status, 0) << r.err;
    robot->stop();
    strings log = lines_of_log(log_text());

    // the open check, then per individual: wander, five cycles, stop
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "A,3800,800,100");
    size_t k = 1;
    const strings cycle = {"N", "O", "T,2,S", "T,2,P", "I,5", "T,1,G", "E"};
    for (int individual = 0; individual < 2; ++individual) {
        SCOPED_TRACE(individual);
        ASSERT_LT(k, log.size());
        EXPECT_EQ(log[k++], "A,3800,800,100");
        // 200 wandering steps: a reading each, speeds from the fifth on (the
        // robot starts in the open, so no escape move is made)
        for (int step = 0; step < 200; ++step) {
            ASSERT_LT(k, log.size());
            EXPECT_EQ(log[k++], "N");
            if (step >= 4) {
                ASSERT_LT(k, log.size());
                EXPECT_TRUE(is_speed_command(log[k++]));
            }
        }
        ASSERT_LT(k, log.size());
        EXPECT_EQ(log[k++], "D,0,0");
        for (int c = 0; c < 5; ++c) {
            SCOPED_TRACE(c);
            for (const std::string& command : cycle) {
                ASSERT_LT(k, log.size());
                EXPECT_EQ(log[k++], command);
            }
            ASSERT_LT(k, log.size());
            EXPECT_TRUE(is_speed_command(log[k++]));
        }
        ASSERT_LT(k, log.size());
        EXPECT_EQ(log[k++], "D,0,0");
    }
    EXPECT_EQ(k, log.size());
}

} // namespace

namespace {

const char sampling_cf[] =
    "N1 B2 d0 C1 \n8 M L2 I10.00 F1 \nG2 g0 o2 R1 d1 N1 P1 S38400 X \ne1 s50 L1 E0 r0.20 n0.00 w1 \nj0 u999 \n";

// The first blocks of a table file: its lines after the header, up to
// block n.
std::vector<std::string> blocks(const std::string& path, int n)
{
    std::vector<std::string> lines = lines_of(read_file(path));
    if (lines.size() < 1u + 181u * n)
        return lines;
    return std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + 181 * n);
}

} // namespace

TEST_F(robot_cli, sampling_the_stand_in_gives_the_generated_tables_back)
{
    write_file("robot.cf", sampling_cf);
    mkdir("model", 0755);
    write_model_tables("model");
    struct row {
        const char* kind;
        strings run;        // tarsimel-run sample's options
        const char* header; // of the saved file
        const char* file;
        int distances;
    };
    const row rows[] = {
        {"wall", {"--turns", "3"}, "8 180 3 5 2 ", "wall.sam", 3},
        {"small", {"--turns", "2"}, "8 180 2 5 2 ", "small.sam", 2},
        {"light", {"--turns", "2", "--initdist", "0", "--interval", "20"}, "8 180 2 0 20 ", "light.sam", 2},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.kind);
        start({"--sample", c.kind});
        strings argv = {"tarsimel-run", "sample", c.kind};
        argv.insert(argv.end(), c.run.begin(), c.run.end());
        run_result r = run_program(argv);
        robot.reset();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("saved file ") + c.file), std::string::npos) << r.err;
        EXPECT_EQ(lines_of(read_file(c.file))[0], c.header);
        EXPECT_EQ(blocks(c.file, c.distances), blocks(std::string("model/") + c.file, c.distances));
    }
}

TEST_F(robot_cli, sampling_needs_real_robot_mode_and_a_kind)
{
    std::string cf = sampling_cf;
    cf.replace(cf.find(" X "), 3, " ");
    write_file("robot.cf", cf);
    const std::string before = read_file("wall.sam");
    run_result r = run_program({"tarsimel-run", "sample", "wall", "--turns", "3"});
    EXPECT_NE(r.err.find("Warning: You should select the real_robot mode first"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("wall.sam"), before);

    // No distance to sample: refused, nothing turned or saved.
    write_file("robot.cf", sampling_cf);
    start({"--sample", "wall"});
    r = run_program({"tarsimel-run", "sample", "wall", "--turns", "0"});
    robot.reset();
    EXPECT_EQ(log_text().find("D,"), std::string::npos) << log_text();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Warning: you can sample from 1 to 30 distances"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("wall.sam"), before);

    // Nor an interval of 0: start-up would refuse the table saved with it,
    // and so every later run of the experiment.
    start({"--sample", "wall"});
    r = run_program({"tarsimel-run", "sample", "wall", "--turns", "3", "--interval", "0"});
    robot.reset();
    EXPECT_EQ(log_text().find("D,"), std::string::npos) << log_text();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Warning: the distances need an interval of at least 1: set interval\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("saved file"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("wall.sam"), before);
    EXPECT_EQ(run_program({"tarsimel-run", "sample", "door", "--turns", "3"}).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "sample", "wall"}).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "sample", "wall", "--turns", "x"}).status, 2);
}

namespace {

// Waits at most seconds for ready() to hold.
bool wait_for(const std::function<bool()>& ready, int seconds)
{
    for (int k = 0; k < seconds * 40; ++k) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ready();
}

// The exit status of a program spawn_program started, or -1 when it had not
// ended after seconds (it is killed then): a run that never ends fails the
// test instead of holding it.
int wait_within(int pid, int seconds)
{
    for (int k = 0; k < seconds * 40; ++k) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A real-robot evolution of 50 generations of 2 individuals, 1 epoch of 5
// cycles.
const char long_evolution_cf[] =
    "N1 B2 d0 C1 \n8 M L2 I10.00 F1 \nG50 g0 o2 R1 d1 N1 P1 S38400 X \n"
    "e1 s5 L1 E0 r0.20 n0.00 w1 \nj0 u999 \n";

} // namespace

// Faults of the link while a program uses it. A robot that hangs up (the
// stand-in ends, as a robot switched off or an adapter pulled out does) ends
// the run with an error naming the device and the system's reason, its
// files whole, no table saved. A robot that garbles its replies, sends them
// without a line feed or stays silent is warned about, and a stop ends the
// run promptly all the same.
TEST_F(robot_cli, link_faults_end_the_run_or_are_warned_about)
{
    write_file("robot.cf", long_evolution_cf);
    const std::string table_before = read_file("wall.sam");
    const std::string failed = "Error: the serial link to the robot on COM1 failed\n";
    const std::string silent = "Warning: the robot on COM1 has not answered for ";
    auto log_lines = [&] { return line_count(log_text()); };
    auto warned = [&] { return read_file("run.err").find(silent) != std::string::npos; };
    struct row {
        const char* name;
        strings robot;              // the stand-in's options
        strings run;                // tarsimel-run's arguments
        std::function<bool()> when; // the fault comes once this holds
        bool hang_up;               // the stand-in ends; otherwise the run is stopped by SIGTERM
        const char* detail;         // after the device on the message's second line
    };
    // clang-format off
    const row rows[] = {
        {"evolve hangs up", {"--step-ms", "100"}, {"evolve"},
         [] { return line_count(read_file("statS1.fit")) >= 1; }, true, "Input/output error"},
        {"sample hangs up", {"--sample", "wall"}, {"--set", "pause=5", "sample", "wall", "--turns", "3"},
         [&] { return log_lines() >= 200; }, true, "Input/output error"},
        {"serial-test hangs up", {}, {"serial-test"}, [&] { return log_lines() >= 20; }, true,
         "Input/output error"},
        {"serial-test garbled", {"--garbage"}, {"serial-test"}, warned, false, "garbled replies"},
        {"serial-test without line feeds", {"--no-linefeed"}, {"serial-test"}, warned, false,
         "replies without a line feed"},
        {"evolve silent", {"--silent-after", "1"}, {"--overwrite", "evolve"}, warned, false, "no reply"},
    };
    // clang-format on
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* f : {"statS1.fit", "FitP0S1.txt", "run.err"})
            unlink(f);
        start(r.robot);
        strings argv = {"tarsimel-run"};
        argv.insert(argv.end(), r.run.begin(), r.run.end());
        int err = open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(err, 0);
        const int run = spawn_program(argv, ".", err);
        close(err);
        if (!wait_for(r.when, 20)) {
            ADD_FAILURE() << "the fault never came: " << read_file("run.err");
            kill(run, SIGKILL);
            waitpid(run, nullptr, 0);
            robot.reset();
            continue;
        }
        const std::string device = robot->device();
        if (r.hang_up)
            robot->stop();
        else
            kill(run, SIGTERM);
        // A stop is seen at once, even with a silent robot (each of whose
        // replies may take 2 s): far within the bound.
        const int status = wait_within(run, r.hang_up ? 20 : 10);
        robot.reset();
        const std::string text = read_file("run.err");
        const std::string detail = device + ": " + r.detail + " (TARSIMEL_COM1)\n";
        if (r.hang_up) {
            EXPECT_EQ(status, 255) << text;
            EXPECT_NE(text.find(failed + detail), std::string::npos) << text;
        } else {
            EXPECT_EQ(status, 0) << text;
            EXPECT_NE(text.find(detail), std::string::npos) << text;
            EXPECT_EQ(text.find("Error"), std::string::npos) << text;
        }
        // Whole generations only; a table only when it was whole.
        if (r.run.back() == "evolve") {
            const std::string stats = read_file("statS1.fit"), fits = read_file("FitP0S1.txt");
            EXPECT_TRUE(stats.empty() || stats.back() == '\n') << stats;
            EXPECT_TRUE(fits.empty() || fits.back() == '\n') << fits;
            EXPECT_EQ(line_count(stats), line_count(fits));
        }
        EXPECT_EQ(text.find("saved file"), std::string::npos) << text;
        EXPECT_EQ(read_file("wall.sam"), table_before);
    }
}
