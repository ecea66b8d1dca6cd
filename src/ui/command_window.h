// The window as the commands and dialogs it opens see it: a parent for
// their dialogs and the run items of its menu. They take this in place of
// the main window itself, so that the window can include their headers
// without their files including its own.
#pragma once

class QWidget;

struct command_window {
    virtual ~command_window() = default;
    virtual QWidget* widget() = 0;
    // Enables or grays the run items (window thread).
    virtual void set_run_menu(bool enabled) = 0;
};
