// The Run menu's "Sample Object": the "Sample an Object" dialog, opened again
// after each GO or SAVE until END, and the turn of the robot it starts.
#pragma once

#include <functional>
#include <vector>

#include "ui/dialog_engine.h"

struct sample_table;

// The buttons that close the dialog; exec() returns the one that did.
enum sample_button { sample_go_button = 2, sample_save_button = 3, sample_end_button = 1144 };

// What the command needs from the window it runs in.
struct sample_window {
    virtual ~sample_window() = default;
    // Runs turn on a thread of its own and returns once it has ended; until
    // then the window keeps painting and showing the boxes the turn asks
    // for, and takes no input from the user.
    virtual void run_turn(const std::function<void()>& turn);
    // Draws a table just sampled.
    virtual void show_table(const sample_table& /*table*/) {}
};

// The dialog's controls: "n. turns", "current turn", "init dist",
// "interval", "pause", the four object kinds, GO, SAVE and END. Escape and
// the caption's close button are END.
std::vector<control_spec> sample_dialog_table();

// The dialog, built and filled, not yet shown; the caller deletes it.
QDialog* make_sample_dialog(QWidget* parent, experiment& ex, dialog_host& host);

// The command: refused with a warning outside real-robot mode and while a
// run command uses the serial link. Then the dialog until END: GO samples
// distance "current turn" of the kind's table, reading the sensors that
// sel_object ("Select Object") chose; SAVE writes the table to its file.
void sample_object_command(QWidget* parent, experiment& ex, dialog_host& host, int sel_object, sample_window& window);
