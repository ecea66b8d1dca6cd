// Points where the front ends follow a run: the terminal progress, the trace
// file, and later the views. Every hook is optional; the default does
// nothing.
#pragma once

struct experiment;
struct sample_table;

struct run_hooks {
    virtual ~run_hooks() = default;
    // After population p's fitness step of a cycle.
    virtual void cycle_done(const experiment&, int /*p*/) {}
    // After individual i of population p of generation g was evaluated.
    virtual void individual_done(const experiment&, int /*g*/, int /*p*/, int /*i*/) {}
    // After the results of generation g were written.
    virtual void generation_done(const experiment&, int /*g*/) {}
    // After sampling filled a distance of table.
    virtual void samples_done(const experiment&, const sample_table& /*table*/) {}
    // After the serial test read the real robot's sensors into record 0.
    virtual void robot_sensors_read(const experiment&) {}
    // The worker starts and ends serving one run command (any of the four).
    virtual void command_started(const experiment&) {}
    virtual void command_ended(const experiment&) {}
    // The test, evolution and master-tournament commands gray the run items
    // of the menu while they run, and enable them again at their end.
    virtual void disable_run_menu(const experiment&) {}
    virtual void enable_run_menu(const experiment&) {}
};
