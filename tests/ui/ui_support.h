// Fixtures of the front end's tests: an experiment, a dialog driven through
// its controls' object names, and a host that counts what the dialogs asked
// of the main window.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "support/support.h"
#include "ui/dialogs.h"
#include "ui/worker_gate.h"

// A host over an optional gate, as the main window is one.
struct test_host : dialog_host {
    worker_gate* gate = nullptr;
    int menu_disabled = 0;
    int entered = 0;
    view_state* view = nullptr;
    void enter() override;
    void leave() override;
    void disable_run_menu() override { menu_disabled += 1; }
    view_state* run_view() override { return view; }
};

class dialog_test : public message_test {
public:
    void SetUp() override;
    void TearDown() override;
    using message_test::take_warnings;

    // Builds and shows the dialog of a Parameters menu item.
    QDialog* open(int item);
    // Replaces the text of an edit field keystroke by keystroke.
    void type(int id, const std::string& text);
    // A left click on a button's box.
    void click(int id);
    void key(Qt::Key k);
    // Runs a script of steps separated by ';': "type ID TEXT", "click ID",
    // "key Escape", "key Return", "close" (the caption's close button).
    void run_script(const std::string& script);

    QWidget* control(int id) const;
    std::string text(int id) const;
    bool checked(int id) const;
    bool enabled(int id) const;
    bool is_open() const { return dialog && dialog->isVisible(); }

    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
    dialog_memory mem;
    test_host host;
    std::unique_ptr<QDialog> dialog;
};

// Two populations that differ in every field the Populations dialog shows:
// population 0 with eight infrared sensors and no hidden layer, population
// 1 with four, light sensors and three hidden units.
extern const char* const two_population_cf;
