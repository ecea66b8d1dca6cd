// Progress of a headless run on the terminal: a live bar on a terminal, one
// line per generation otherwise, and the message boxes printed so that they
// do not tangle with the bar.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/messages.h"
#include "evo/hooks.h"
#include "run/replications.h"

struct experiment;

class terminal_progress : public terminal_messages, public run_hooks {
public:
    terminal_progress();

    // Follows an evolution or a master tournament from here on: the
    // replications of the plan, one line for all when several run at once.
    void begin_run(experiment& ex, bool tournament, const replication_plan& plan = {});
    // Leaves the bar and prints the summary: the fitness of the last
    // generation evaluated whole after an evolution (whether the run was
    // done or stopped), and the files the run wrote.
    void end_run(experiment& ex, bool tournament, const std::vector<std::string>& written);

    // Shows the robot's readings during the serial test.
    void begin_serial_test(experiment& ex);
    void end_serial_test(experiment& ex);
    void robot_sensors_read(const experiment& ex) override;

    // Shows the status texts of sampling: the angle as one updating line on
    // a terminal, the other texts on lines of their own.
    void begin_sampling() { sampling_ = true; }
    void end_sampling();

    // The generation a stop cut short (-1: none), and the last one
    // evaluated whole (-1: none), of the run followed last.
    int stopped_generation() const { return stopped_generation_; }
    int last_generation() const { return last_generation_; }

    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;
    void error_detail(const char* text, const char* detail) override;
    void warning_detail(const char* text, const char* detail) override;
    void individual_done(const experiment& ex, int g, int p, int i) override;
    void generation_done(const experiment& ex, int g) override;
    void run_resumed(const experiment& ex, int g) override;

private:
    void clear_line();
    void draw_bar(const experiment& ex, int g, double fraction_of_generation);

    bool tty_;
    bool line_active_ = false;
    bool sampling_ = false;
    int total_generations_ = 0;
    int done_generations_ = 0;
    int last_generation_ = -1;
    int last_seed_ = 0;
    int stopped_generation_ = -1; // the generation a stop cut short, -1: none
    int stopped_seed_ = 0;
    int replications_ = 1;
    int jobs_ = 1;
    int generations_ = 0;                             // per replication
    std::map<int, double> seed_done_;                 // generations done per seed, in a parallel run
    std::chrono::steady_clock::time_point last_draw_; // of the line of a parallel run
    double best_[2] = {}, mean_[2] = {};
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_reading_;
};
