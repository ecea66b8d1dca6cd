// Shared test fixtures: message boxes that record and throw, temporary
// working directories, small files and scenes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "evo/experiment.h"
#include "core/messages.h"

// Thrown by recorded_messages::error, so a test sees the fatal message
// without the process ending.
struct fatal_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A message's detail line goes to details, its text to errors or warnings.
struct recorded_messages : message_boxes {
    std::vector<std::string> errors, warnings, statuses, details;
    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;
    void error_detail(const char* text, const char* detail) override;
    void warning_detail(const char* text, const char* detail) override;
};

// Installs recorded_messages for the test; fails the test on a warning it
// did not take with take_warnings().
class message_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> take_warnings();
    recorded_messages boxes;
};

// A fresh temporary directory that becomes the working directory for the
// object's lifetime.
class scoped_temp_dir {
public:
    scoped_temp_dir();
    ~scoped_temp_dir();
    scoped_temp_dir(const scoped_temp_dir&) = delete;
    scoped_temp_dir& operator=(const scoped_temp_dir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

std::string read_file(const std::string& path);
// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);
// The whitespace-separated words of a text, line by line.
std::vector<std::vector<std::string>> words_of(const std::string& text);
// The number of newlines in a text: its whole lines.
size_t line_count(const std::string& text);
// How often word stands in text, overlapping ones included.
size_t occurrences(const std::string& text, const std::string& word);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// The names of the entries of a directory, sorted.
std::vector<std::string> entry_names(const std::string& dir);

// While it lives, every file this process writes is held to max_bytes: a
// write past it fails with EFBIG, as a full disk makes writes fail.
class file_size_limit {
public:
    explicit file_size_limit(long max_bytes);
    ~file_size_limit();
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    long old_soft_;
    void (*old_handler_)(int);
};

// A zero-initialised experiment on the heap (it is large).
std::unique_ptr<experiment> make_experiment();

// A fresh temporary directory "/tmp/PREFIX-XXXXXX" for an experiment,
// removed with the object; the working directory stays where it is.
class temp_experiment_dir {
public:
    explicit temp_experiment_dir(const char* prefix);
    ~temp_experiment_dir();
    temp_experiment_dir(const temp_experiment_dir&) = delete;
    temp_experiment_dir& operator=(const temp_experiment_dir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string read(const std::string& name) const { return read_file(file(name)); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A copy of an example experiment of examples/ in a fresh temporary
// directory, with the generated tables as tarsimel-run new writes them.
// Copies the example called name (examples/NAME) into dir and writes the
// model's sample tables and motor table there.
void copy_example(const std::string& name, const std::string& dir);

class example_dir : public temp_experiment_dir {
public:
    explicit example_dir(const std::string& name);
};

// Replaces the ev line (the third) of the directory's robot.cf.
void set_ev_line(const temp_experiment_dir& dir, const std::string& line);

// A ready experiment directory built without examples/: robot.cf from
// cf_text, world1.env a walled box (with its starting positions, if any),
// and the generated sample and motor tables.
class model_experiment_dir : public temp_experiment_dir {
public:
    explicit model_experiment_dir(const std::string& cf_text, float width = 500, float height = 500);
};

// A small obstacle-avoidance configuration: one population of 20, fitness 1,
// eight infrared inputs, two epochs of cycles cycles, generations
// generations, replications seeds.
std::string small_avoid_cf(int generations, int cycles = 100, int replications = 1);

// Result of running a program: exit status and what it printed.
struct run_result {
    int status = -1;
    std::string out, err;
};
// Runs argv[0] (a program of the build's bin directory when it has no '/')
// with the given arguments in directory dir.
run_result run_program(const std::vector<std::string>& argv, const std::string& dir = ".");
// The same with every file the program writes held to max_bytes: a write
// past it fails with "File too large", as a full disk makes writes fail.
run_result run_program_with_file_limit(const std::vector<std::string>& argv, const std::string& dir, long max_bytes);

// Starts argv[0] as run_program does, in the background, its output thrown
// away; returns its process id.
int spawn_program(const std::vector<std::string>& argv, const std::string& dir = ".");

// As err_fd of spawn_program: the program starts with its stderr closed.
constexpr int closed_stream = -2;
// The same with the program's stderr on err_fd (or closed, closed_stream).
int spawn_program(const std::vector<std::string>& argv, const std::string& dir, int err_fd);

// Waits for a program spawn_program started: its exit status, or 128 + the
// signal that ended it.
int wait_status(int pid);

// Scenes shared by tests and benchmarks.
void make_walled_box(world& w, float width, float height);

// The tables of fill_model_tables written into dir as start-up reads them:
// "wall.sam", "round.sam", "small.sam", "light.sam" and "motor.sam" (not the
// alternate walls, which write_model_tables adds).
void write_model_sample_tables(const std::string& dir = ".");

// An experiment as start-up leaves it, without files: cf_text is written to
// "robot.cf" in the working directory and read; world 1 is a walled box; the
// tables come from the generator's model.
void setup_experiment(experiment& ex, const std::string& cf_text, float width = 500, float height = 500);
