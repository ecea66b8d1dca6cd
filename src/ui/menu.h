// The menu bar of the main window: five menus whose item identifiers are the
// command numbers the window handles ("&" marks the access keys).
#pragma once

#include <QAction>
#include <QMenuBar>

// One row of the menu bar.
struct menu_entry {
    const char* menu;  // the menu's label, on its first item only
    const char* label; // the item's label
    int id;            // the command number
};

// Every item in menu order, ended by a row with id 0.
extern const menu_entry menu_entries[];

// The items that the run commands gray while they run.
bool is_run_item(int id);

// The access key of a label (upper case), or a null character.
QChar access_key(const QString& label);

// Builds the menu bar; each item carries its command number as its data.
// A menu's access keys choose among its enabled items only.
void build_menu_bar(QMenuBar* bar);

// The item of a command, or null.
QAction* menu_item(QMenuBar* bar, int id);

// Enables or grays the run items.
void set_run_menu(QMenuBar* bar, bool enabled);
