/*
 * Shows the state of a run on stderr, as one rewritten line on a terminal and as plain lines
 * elsewhere. begin_run sizes the work, resets the counters and installs the object as the
 * experiment's hooks; the run then reports through individual_done, generation_done and
 * run_resumed until end_run prints the summary and removes the hooks, so the object must live at
 * least that long. Progress is measured in generations over the replications: a running total when
 * they go one by one, a map from seed to generations done when several go at once. line_active_
 * remembers that an unfinished line stands on the screen, so that messages and summaries erase it
 * first.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "evo/experiment.h"

// The bar moves per individual, not per cycle.
terminal_progress::terminal_progress() : tty_(isatty(2) == 1) { per_cycle = false; }

// Must come before the hooks are used: it fixes the totals the bar divides by and whether the
// serial or the parallel counting applies. best_ and mean_ are not reset; last_generation_ at -1
// keeps the figures of an earlier run from being shown.
void terminal_progress::begin_run(experiment& ex, bool tournament, const replication_plan& plan)
{
    const params& par = ex.par;
    // A tournament plays one generation per replication.
    generations_ = tournament ? 1 : std::max(0, par.ngenerations - par.startgen);
    // A plan for a single replication counts as one, whatever nreplications says, and so also
    // takes the serial path.
    replications_ = plan.only >= 0 ? 1 : std::max(0, par.nreplications);
    // No more jobs than replications, and at least one: 8 jobs for 3 replications give 3, and 0
    // replications still give 1. A value above 1 is what switches the other methods to seed_done_.
    jobs_ = std::max(1, std::min(plan.jobs > 0 ? plan.jobs : available_cores(), replications_));
    seed_done_.clear();
    // The zero time point lies far in the past, so the first line of a parallel run is not held
    // back by the redraw limit.
    last_draw_ = std::chrono::steady_clock::time_point{};
    total_generations_ = generations_ * replications_;
    done_generations_ = 0;
    last_generation_ = -1;
    stopped_generation_ = -1;
    started_ = std::chrono::steady_clock::now();
    ex.hooks = this;
}

// Returns the cursor to the first column and erases to the end of the line. Without an active line
// nothing is written, which keeps escape codes out of redirected output.
void terminal_progress::clear_line()
{
    if (line_active_) {
        std::fputs("\r\033[K", stderr);
        line_active_ = false;
    }
}

void terminal_progress::error(const char* text)
{
    clear_line();
    terminal_messages::error(text);
}

void terminal_progress::warning(const char* text)
{
    clear_line();
    terminal_messages::warning(text);
}

// Texts outside sampling are dropped. An angle text is left without a newline so that the next one
// can replace it; it stays marked active, and clear_line removes it before other output. Off a
// terminal the angles are skipped, since each would add to the log.
void terminal_progress::status(const char* text)
{
    if (!sampling_)
        return;
    const bool angle = std::strncmp(text, "angle ", 6) == 0;
    if (angle && !tty_)
        return;
    clear_line();
    std::fprintf(stderr, angle ? "\r%s" : "%s\n", text);
    line_active_ = angle;
}

void terminal_progress::end_sampling()
{
    clear_line();
    sampling_ = false;
}

void terminal_progress::error_detail(const char* text, const char* detail)
{
    clear_line();
    terminal_messages::error_detail(text, detail);
}

void terminal_progress::warning_detail(const char* text, const char* detail)
{
    clear_line();
    terminal_messages::warning_detail(text, detail);
}

// In a serial run the fraction is the part of the current generation, added to done_generations_.
// In a parallel run individual_done passes the sum over the seeds instead, with done_generations_
// set to 0.
void terminal_progress::draw_bar(const experiment& ex, int g, double fraction_of_generation)
{
    const int width = 24;
    double done = total_generations_ > 0 ? (done_generations_ + fraction_of_generation) / total_generations_ : 1.0;
    // Held within 0 and 1 so that filled stays between 0 and width; a negative count of '-' would
    // turn into a huge size_t below.
    done = std::min(1.0, std::max(0.0, done));
    int filled = static_cast<int>(done * width);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Assumes the rest goes at the average speed so far: 5 of 20 generations in 30 s give done
    // 0.25, 6 marks of 24 and 30 * 0.75 / 0.25 = 90 s, shown as 1:30. With nothing done there is
    // no speed to go by, and 0:00 is shown.
    double left = done > 0.0 ? elapsed * (1.0 - done) / done : 0.0;
    int minutes = static_cast<int>(left) / 60;
    int seconds = static_cast<int>(left) % 60;

    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    if (jobs_ > 1) {
        // Several replications at once: the seeds done and those running.
        int seeds_done = 0;
        std::string running;
        for (const auto& s : seed_done_) {
            if (s.second >= generations_)
                ++seeds_done;
            else
                running += " " + std::to_string(s.first);
        }
        // The erase code at the end removes what is left of a longer line drawn before, for
        // instance when fewer seeds are running.
        std::fprintf(stderr, "\r[%s] %d/%d seeds done, running%s  left %d:%02d\033[K", bar.c_str(), seeds_done,
                     replications_, running.empty() ? " none" : running.c_str(), minutes, seconds);
        std::fflush(stderr);
        line_active_ = true;
        return;
    }
    std::fprintf(stderr, "\r[%s] seed %d gen %d/%d", bar.c_str(), ex.now.seed, g + 1, ex.par.ngenerations);
    if (last_generation_ >= 0)
        std::fprintf(stderr, "  best %.3f mean %.3f", best_[0], mean_[0]);
    std::fprintf(stderr, "  left %d:%02d\033[K", minutes, seconds);
    std::fflush(stderr);
    line_active_ = true;
}

void terminal_progress::individual_done(const experiment& ex, int g, int p, int i)
{
    if (!tty_)
        return;
    const int pops = std::max(1, ex.par.npops);
    const int popsize = std::max(1, ex.par.popsize);
    // Populations are taken one after the other: with 2 populations of 10, individual 4 of
    // population 1 gives (10 + 4 + 1) / 20 = 0.75.
    const double fraction = (p * popsize + i + 1) / static_cast<double>(pops * popsize);
    if (jobs_ > 1) {
        // The bar counts the generations done of every seed and the part
        // done of each running one.
        double& done = seed_done_[ex.now.seed];
        // The whole part holds the finished generations and only generation_done may raise it. The
        // limit of 0.999 ensures that: after 3 generations the last individual gives 3.999, which
        // generation_done floors to 3 and makes 4. With 1.0 here it would arrive at 5.
        done = std::floor(done) + std::min(fraction, 0.999);
        // Every replication reports each individual: the line is drawn
        // ten times a second at most.
        const auto now = std::chrono::steady_clock::now();
        if (now - last_draw_ < std::chrono::milliseconds(100))
            return;
        last_draw_ = now;
        double sum = 0.0;
        for (const auto& s : seed_done_)
            sum += s.second;
        // The sum already contains the whole generations, so the counter is emptied to avoid
        // counting them twice. generation_done and run_resumed build it again from the map.
        done_generations_ = 0;
        draw_bar(ex, g, sum);
        return;
    }
    draw_bar(ex, g, fraction);
}

// Takes the best and mean fitness of the generation, advances the count and reports. A stopped
// generation leaves only its number and seed for the summary; the count and the figures stay those
// of the last whole one.
void terminal_progress::generation_done(const experiment& ex, int g)
{
    const params& par = ex.par;
    // A stopped generation counts for nothing: the individuals it did not
    // reach still hold the -9999 of the last selection.
    if (!ex.generation_whole) {
        stopped_generation_ = g;
        stopped_seed_ = ex.now.seed;
        return;
    }
    // best_ and mean_ have room for two populations, hence the second limit.
    for (int p = 0; p < par.npops && p < 2; ++p) {
        // Starts below the -9999 that marks an individual not evaluated, so the maximum comes from
        // popfit as soon as there is an individual.
        double best = -99990.0, sum = 0.0;
        for (int k = 0; k < par.popsize; ++k) {
            best = std::max(best, ex.gs.popfit[p][k]);
            sum += ex.gs.popfit[p][k];
        }
        best_[p] = best;
        mean_[p] = par.popsize > 0 ? sum / par.popsize : 0.0;
    }
    if (jobs_ > 1) {
        double& done = seed_done_[ex.now.seed];
        done = std::floor(done) + 1.0;
        done_generations_ = 0;
        for (const auto& s : seed_done_)
            done_generations_ += static_cast<int>(s.second);
    } else {
        ++done_generations_;
    }
    last_generation_ = g;
    last_seed_ = ex.now.seed;
    if (tty_) {
        draw_bar(ex, g, 0.0);
        return;
    }
    // Lines of several seeds arrive in any order; each names its seed.
    std::fprintf(stderr, "seed %d gen %d/%d: best %.3f mean %.3f", ex.now.seed, g + 1, par.ngenerations, best_[0],
                 mean_[0]);
    if (par.npops == 2)
        std::fprintf(stderr, "  pop 1: best %.3f mean %.3f", best_[1], mean_[1]);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void terminal_progress::run_resumed(const experiment& ex, int g)
{
    const params& par = ex.par;
    // The generations before the checkpoint count as done, the last of
    // them with its row of the statistics.
    const int done = std::max(0, std::min(g, par.ngenerations) - par.startgen);
    // Nothing was done before the checkpoint, and last would point before the first generation.
    if (done == 0)
        return;
    // Generations count from 0: with startgen 10 and g 50, done is 40 and last is 49.
    const int last = par.startgen + done - 1;
    // A generation beyond the table has no row to read. In a row, each population has its best
    // followed by its mean.
    if (last < stat_rows) {
        for (int p = 0; p < par.npops && p < 2; ++p) {
            best_[p] = ex.stats.statcurve[last][2 * p];
            mean_[p] = ex.stats.statcurve[last][2 * p + 1];
        }
    }
    if (jobs_ > 1) {
        // Set rather than added, unlike the serial total, because the entry belongs to this seed
        // alone.
        seed_done_[ex.now.seed] = done;
        done_generations_ = 0;
        for (const auto& s : seed_done_)
            done_generations_ += static_cast<int>(s.second);
    } else {
        done_generations_ += done;
    }
    last_generation_ = last;
    last_seed_ = ex.now.seed;
}

void terminal_progress::end_run(experiment& ex, bool tournament, const std::vector<std::string>& written)
{
    clear_line();
    ex.hooks = nullptr;
    // A run can also end between two generations, with no generation cut short; then only the
    // count below the total shows it.
    const bool stopped = stopped_generation_ >= 0 || done_generations_ < total_generations_;
    if (tournament) {
        if (stopped_generation_ >= 0)
            std::fprintf(stderr, "tournament stopped in seed %d before every game was played: its map is cut short\n",
                         stopped_seed_);
        else if (last_generation_ < 0)
            std::fprintf(stderr, "the tournament was not played\n");
        else if (stopped)
            std::fprintf(stderr, "tournament stopped after seed %d: %d of %d replications played\n", last_seed_,
                         done_generations_, total_generations_);
        else
            std::fprintf(stderr, "tournament done\n");
    } else if (last_generation_ < 0 && stopped_generation_ < 0) {
        std::fprintf(stderr, "no generation was evaluated\n");
    } else if (jobs_ > 1) {
        // Counts replications that reached their full number of generations; a seed cut short at
        // 7.4 of 10 does not count.
        int seeds_done = 0;
        for (const auto& s : seed_done_)
            seeds_done += s.second >= generations_ ? 1 : 0;
        std::fprintf(stderr, "%s: %d of %d replications complete (%d at a time)\n",
                     stopped || seeds_done < replications_ ? "stopped" : "done", seeds_done, replications_, jobs_);
    } else if (last_generation_ < 0) {
        // Reached only with stopped_generation_ set, as the branch for neither kind of generation
        // comes earlier.
        std::fprintf(stderr, "stopped in generation %d (seed %d) before a generation was evaluated whole\n",
                     stopped_generation_, stopped_seed_);
    } else {
        // The last generation evaluated whole, never the stopped one.
        std::fprintf(stderr, "%s after generation %d (seed %d): best %.3f mean %.3f", stopped ? "stopped" : "done",
                     last_generation_, last_seed_, best_[0], mean_[0]);
        if (ex.par.npops == 2)
            std::fprintf(stderr, "; pop 1: best %.3f mean %.3f", best_[1], mean_[1]);
        std::fputc('\n', stderr);
    }

    if (!written.empty()) {
        std::fprintf(stderr, "files written:");
        for (const std::string& name : written)
            std::fprintf(stderr, " %s", name.c_str());
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void terminal_progress::begin_serial_test(experiment& ex)
{
    // Forgets the last reading of an earlier test, which could otherwise hold back the first line
    // of this one.
    last_reading_ = std::chrono::steady_clock::time_point{};
    ex.hooks = this;
}

void terminal_progress::end_serial_test(experiment& ex)
{
    clear_line();
    ex.hooks = nullptr;
}

void terminal_progress::robot_sensors_read(const experiment& ex)
{
    // Off a terminal, one line a second is enough to follow the robot.
    auto now = std::chrono::steady_clock::now();
    if (!tty_ && now - last_reading_ < std::chrono::seconds(1))
        return;
    last_reading_ = now;
    const individual& ind = ex.ar.pind[0];
    std::fputs(tty_ ? "\rir" : "ir", stderr);
    for (float v : ind.ir)
        std::fprintf(stderr, " %.2f", v);
    std::fputs("  light", stderr);
    for (float v : ind.light_act)
        std::fprintf(stderr, " %.2f", v);
    std::fprintf(stderr, "  ground %.2f  barrier %.2f  wheels %.0f %.0f", ind.ground_act, ind.barrier, ind.speed_left,
                 ind.speed_right);
    std::fputs(tty_ ? "\033[K" : "\n", stderr);
    std::fflush(stderr);
    // Only the terminal form leaves a line open for end_serial_test or a message to erase.
    line_active_ = tty_;
}
