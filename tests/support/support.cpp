/*
 * Gives tests a disposable surrounding: fatal messages that become exceptions, directories under
 * /tmp, generated worlds and tables, and child processes whose exit status and output can be
 * compared. The experiment directories build on one another: the base constructor makes the
 * directory, then a derived one fills it. The process runners share start_child, which forks and
 * executes, and wait_status, which folds the child's end into one number. The message boxes, the
 * working directory and the file size limit belong to the whole process, so their guards must end
 * in reverse order of their start.
 */
#include "support/support.h"

#include "core/params.h"
#include "run/config.h"
#include "run/startup.h"
#include "world/table_model.h"
#include "world/tables.h"
#include "world/world.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The text is recorded before the throw, so a test that catches fatal_error can still look it up
// in errors.
void recorded_messages::error(const char* text)
{
    errors.emplace_back(text);
    throw fatal_error(text);
}

void recorded_messages::warning(const char* text) { warnings.emplace_back(text); }

void recorded_messages::status(const char* text) { statuses.emplace_back(text); }

// The detail has to be stored first: error() throws, and nothing after it would run.
void recorded_messages::error_detail(const char* text, const char* detail)
{
    details.emplace_back(detail);
    error(text);
}

void recorded_messages::warning_detail(const char* text, const char* detail)
{
    details.emplace_back(detail);
    warning(text);
}

void message_test::SetUp() { install_message_boxes(&boxes); }

// The boxes are uninstalled first because they are a member of the fixture and end with it.
// Recorded errors and statuses are not looked at here.
void message_test::TearDown()
{
    install_message_boxes(nullptr);
    for (const std::string& w : boxes.warnings)
        ADD_FAILURE() << "unexpected warning: " << w;
}

// The swap leaves the fixture's list empty, so warnings taken here do not fail TearDown and a
// second call returns just those raised since.
std::vector<std::string> message_test::take_warnings()
{
    std::vector<std::string> taken;
    taken.swap(boxes.warnings);
    return taken;
}

scoped_temp_dir::scoped_temp_dir()
{
    // mkdtemp replaces the X's in place, so the template must be a writable array; path_ keeps a
    // copy of the result.
    char tmpl[] = "/tmp/tarsimel-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path_ = made;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        old_cwd_ = cwd;
    if (chdir(path_.c_str()) != 0)
        throw std::runtime_error("chdir failed");
}

scoped_temp_dir::~scoped_temp_dir()
{
    // old_cwd_ is empty when getcwd failed, and then there is nowhere to go back to.
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0)
        std::perror("chdir");
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, just like an empty file; file_exists
// tells the two apart.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A last line without a newline counts here but not in line_count: "a\nb" gives two lines and
    // a line_count of 1.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

size_t line_count(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    // Each search starts one character after the last hit, so "aa" in "aaa" is found at 0 and 1
    // and counts 2.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

temp_experiment_dir::temp_experiment_dir(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    const char* made = mkdtemp(&tmpl[0]);
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

temp_experiment_dir::~temp_experiment_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void copy_example(const std::string& name, const std::string& dir)
{
    std::filesystem::copy(std::string(TARSIMEL_EXAMPLES) + "/" + name, dir, std::filesystem::copy_options::recursive);
    write_model_tables(dir.c_str());
}

// The base has made the directory by now, so path() is valid; if the copy throws, the base
// destructor still removes it.
example_dir::example_dir(const std::string& name) : temp_experiment_dir("tarsimel-example")
{
    copy_example(name, path());
}

model_experiment_dir::model_experiment_dir(const std::string& cf_text, float width, float height)
    : temp_experiment_dir("tarsimel-experiment")
{
    write_file(file("robot.cf"), cf_text);
    world worlds[max_worlds];
    init_worlds(worlds);
    make_walled_box(worlds[0], width, height);
    int one = 1;
    save_worlds(worlds, one, file("world1.env").c_str());
    write_model_sample_tables(path());
}

// The text takes its numbers in another order than the parameters: (3, 50, 2) gives "G3", "N2" and
// "s50". The G line is the third, the one set_ev_line replaces.
std::string small_avoid_cf(int generations, int cycles, int replications)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "N1 B5 d0 C4 \n8 M L2 F1 \nG%d g0 o2 R1 d1 N%d P2 S38400 \ne2 s%d L1 E0 r0.20 n0.00 w1 \nj0 u999 \n",
                  generations, replications, cycles);
    return text;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> entry_names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator has no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<experiment> make_experiment() { return std::make_unique<experiment>(); }

namespace {

std::string slurp(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

} // namespace

namespace {

// Forks argv[0] (a program of the build's bin directory when it has no '/')
// in dir, with stdin from /dev/null and stdout and stderr on out_fd and
// err_fd (/dev/null when -1, closed when closed_stream); returns the child's
// process id.
pid_t start_child(const std::vector<std::string>& argv, const std::string& dir, int out_fd, int err_fd,
                  long file_limit = -1)
{
    // An empty argv throws here, before the fork. A relative path with a '/' is looked up from
    // dir, as the child changes directory first.
    std::string program = argv.at(0);
    if (program.find('/') == std::string::npos)
        program = std::string(TARSIMEL_BIN) + "/" + program;
    pid_t pid = fork();
    // The child leaves with _exit, so the test program's exit handlers and buffered output are not
    // run or written twice.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (file_limit >= 0) {
            // Writes past the limit fail with EFBIG, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            // Both the limit and the ignored signal survive execv, so they hold for the program
            // itself.
            struct rlimit limit = {static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(out_fd < 0 ? null_fd : out_fd, 1);
        // closed_stream is negative too, so it must be tested before the general case that falls
        // back to /dev/null.
        if (err_fd == closed_stream)
            close(2);
        else
            dup2(err_fd < 0 ? null_fd : err_fd, 2);
        // If a standard stream was closed in the parent, open may have returned 0, 1 or 2, which
        // must stay open.
        if (null_fd > 2)
            close(null_fd);
        std::vector<char*> args;
        args.push_back(const_cast<char*>(program.c_str()));
        for (size_t i = 1; i < argv.size(); ++i)
            args.push_back(const_cast<char*>(argv[i].c_str()));
        args.push_back(nullptr);
        execv(program.c_str(), args.data());
        _exit(127);
    }
    return pid;
}

} // namespace

// A blank line gives an empty word list, so indexes still match the line numbers.
std::vector<std::vector<std::string>> words_of(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    for (const std::string& l : lines_of(text)) {
        std::vector<std::string> w;
        std::istringstream in(l);
        for (std::string word; in >> word;)
            w.push_back(word);
        lines.push_back(w);
    }
    return lines;
}

void set_ev_line(const temp_experiment_dir& dir, const std::string& line)
{
    std::string text;
    std::vector<std::string> lines = lines_of(dir.read("robot.cf"));
    for (size_t k = 0; k < lines.size(); ++k)
        text += (k == 2 ? line : lines[k]) + "\n";
    write_file(dir.file("robot.cf"), text);
}

// Only the soft limit is lowered; the hard one stays, so the destructor may raise the soft one
// again. Without the ignored signal a write past the limit would end the test program.
file_size_limit::file_size_limit(long max_bytes)
{
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    old_soft_ = static_cast<long>(limit.rlim_cur);
    limit.rlim_cur = static_cast<rlim_t>(max_bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

file_size_limit::~file_size_limit()
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_soft_);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, old_handler_);
}

run_result run_program(const std::vector<std::string>& argv, const std::string& dir)
{
    return run_program_with_file_limit(argv, dir, -1);
}

run_result run_program_with_file_limit(const std::vector<std::string>& argv, const std::string& dir, long max_bytes)
{
    // Output goes to files so that large outputs cannot block the child.
    char out_name[] = "/tmp/tarsimel-out-XXXXXX";
    char err_name[] = "/tmp/tarsimel-err-XXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    run_result result;
    result.status = wait_status(start_child(argv, dir, out_fd, err_fd, max_bytes));
    // The child wrote through the same open files, so the shared offset stands at their end and
    // must be rewound.
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    result.out = slurp(out_fd);
    result.err = slurp(err_fd);
    close(out_fd);
    close(err_fd);
    unlink(out_name);
    unlink(err_name);
    return result;
}

int spawn_program(const std::vector<std::string>& argv, const std::string& dir)
{
    return start_child(argv, dir, -1, -1);
}

int spawn_program(const std::vector<std::string>& argv, const std::string& dir, int err_fd)
{
    return start_child(argv, dir, -1, err_fd);
}

// An exit with 3 gives 3; an end by signal 9 gives 137.
int wait_status(int pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void write_model_sample_tables(const std::string& dir)
{
    auto tables = std::make_unique<sample_tables>();
    fill_model_tables(*tables);
    const std::string prefix = dir + "/";
    save_sample_table((prefix + "wall.sam").c_str(), tables->wall);
    save_sample_table((prefix + "round.sam").c_str(), tables->obst);
    save_sample_table((prefix + "small.sam").c_str(), tables->sobst);
    save_sample_table((prefix + "light.sam").c_str(), tables->light);
    save_motor_table((prefix + "motor.sam").c_str(), tables->motor);
}

// Clearing w first drops objects of an earlier scene. The extent is computed last, from the four
// walls.
void make_walled_box(world& w, float width, float height)
{
    w = world{};
    w.nwalls = 4;
    w.walls[0] = {0, 0, width, 0};
    w.walls[1] = {0, 0, 0, height};
    w.walls[2] = {width, 0, width, height};
    w.walls[3] = {0, height, width, height};
    compute_extent(w);
}

// robot.cf is read after init_population_parameters so that the values in the file are the ones
// that stay. The file goes to the working directory, so callers want a temporary one.
void setup_experiment(experiment& ex, const std::string& cf_text, float width, float height)
{
    write_file("robot.cf", cf_text);
    init_worlds(ex.ar.worlds);
    alloc_individuals(ex.ar.pind);
    init_population_parameters(ex);
    if (load_parameters(ex, "robot.cf") != 1)
        throw std::runtime_error("cannot read robot.cf");
    settle_experiment(ex);
    ex.params_loaded = 1;
    make_walled_box(ex.ar.worlds[0], width, height);
    fill_model_tables(ex.tables);
}
