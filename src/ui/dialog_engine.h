// Parameter dialogs built from tables. Each dialog is a table of controls,
// one row per control as a dialog template holds them, with the parameter
// the control is bound to and how it reads and shows it. One engine builds
// any dialog from its table and applies the rules every parameter dialog
// shares:
//
// - opening fills every control from the current values;
// - an edit field is read on every change of its text: an integer as an
//   unsigned decimal number (text that is not one reads as 0), a float with
//   "%f" from at most 63 characters (text that is not a number leaves the
//   value as it was), a text of at most 63 characters as it is;
// - a check box flips its parameter on every click and shows the new value;
// - "OK" (identifier 1) closes; Escape and the caption's close button send
//   command 2, which closes nothing (only the Environment dialog has a
//   control 2, its "SAVE").
//
// Every control's Qt object name is its identifier ("1049"), the label of
// an edit field is "label1049".
#pragma once

#include <QDialog>

#include <string>
#include <vector>

struct experiment;
struct view_state;
class QWidget;

// What the window thread offers the dialogs. A run may go on while a dialog
// is open: the dialogs take the experiment from the worker for each edit
// (enter) and give it back (leave); between the two the worker is held
// between two cycles. A host for a program without a worker does nothing.
struct dialog_host {
    virtual ~dialog_host() = default;
    virtual void enter() {}
    virtual void leave() {}
    // Grays the run items of the menu until the program is restarted.
    virtual void disable_run_menu() {}
    // The view the worker draws a run in, fitted anew by the Display
    // dialog's "draw individual"; null when the program has no views.
    virtual view_state* run_view() { return nullptr; }
};

// State the Populations dialog keeps across openings.
struct dialog_memory {
    int arch_changed = 0;       // a control that shapes the networks was used
    int opened_values[11] = {}; // npops, nreprod, noffspring, oppgens, then
                                // ncamera, nhiddens, ninout of population 0 and 1
};

enum class ctl { edit, check, radio, push, label, group };

// How an edit field reads and shows its value.
enum class fmt {
    none,
    uint, // unsigned decimal integer
    f1,   // float, shown "%.1f", read "%f"
    f2,   // float, shown "%.2f", read "%f"
    text, // text of at most 63 characters
    coord // float shown truncated as an integer, read as an unsigned integer
};

// A parameter as a control sees it: an int, a float or a text buffer.
struct field_ref {
    int* i = nullptr;
    float* f = nullptr;
    char* s = nullptr;
    int cap = 0;
};
inline field_ref ref(int& v) { return {&v, nullptr, nullptr, 0}; }
inline field_ref ref(float& v) { return {nullptr, &v, nullptr, 0}; }
template <int N> field_ref ref(char (&s)[N]) { return {nullptr, nullptr, s, N}; }

struct dialog_run;
struct control_spec;
struct param_row;
using field_fn = field_ref (*)(experiment&, int arg);
using use_fn = void (*)(dialog_run&, const control_spec&);

struct control_spec {
    int id = 0; // 0: a label or group without identifier
    ctl kind = ctl::label;
    const char* text = "";    // an edit's label (left of it), else the control's own text
    field_fn field = nullptr; // the bound field, or null
    // The parameter table's row the control is bound to, or null: its field
    // (in the parameters, or a pop row's in the record of population
    // curpop) and its type come from the row.
    const param_row* param = nullptr;
    int arg = 0;         // handed to field (object index and column of a coordinate)
    bool curpop = false; // acts on the record of population curpop
    fmt format = fmt::none;
    int x = 0, y = 0, w = 0, h = 0; // dialog units, as in a template
    int label_x = 0;                // an edit's label runs from label_x to x
    int value = 1;                  // a radio button's value; a check box's value when on
    int limit = -1;                 // a count field's limit, -1 for none
    const char* warning = nullptr;  // shown when the count is above its limit
    use_fn use = nullptr;           // replaces the common rule for this control
    bool centred = false;           // a label centred in its box

    control_spec& pop()
    {
        curpop = true;
        return *this;
    }
    control_spec& special(use_fn f)
    {
        use = f;
        return *this;
    }
    control_spec& on_value(int v)
    {
        value = v;
        return *this;
    }
    control_spec& height(int v)
    {
        h = v;
        return *this;
    }
    control_spec& limited(int n, const char* text)
    {
        limit = n;
        warning = text;
        return *this;
    }
    // The limit of the bound parameter's row: its largest valid value.
    control_spec& limited(const char* text);
};

// Rows of a table.
control_spec edit(int id, const char* label, field_fn field, fmt format, int label_x, int x, int y, int w);
control_spec check(int id, const char* text, field_fn field, int x, int y, int w);
control_spec radio(int id, const char* text, field_fn field, int value, int x, int y, int w);
// The same bound to the parameter of an identifier; a pop row acts on the
// record of population curpop. An identifier the table lacks is a fault of
// the program (std::logic_error).
control_spec edit(int id, const char* label, const char* param, fmt format, int label_x, int x, int y, int w);
control_spec check(int id, const char* text, const char* param, int x, int y, int w);
control_spec radio(int id, const char* text, const char* param, int value, int x, int y, int w);
control_spec push(int id, const char* text, int x, int y, int w);
control_spec label(const char* text, int x, int y, int w);
control_spec group(const char* text, int x, int y, int w, int h);

// One open dialog: its table, its controls and what it works on.
struct dialog_run {
    experiment* ex = nullptr;
    dialog_host* host = nullptr;
    dialog_memory* mem = nullptr; // the Populations dialog's state
    std::vector<control_spec> table;
    std::vector<QWidget*> widgets; // one per row of the table
    QDialog* dialog = nullptr;
    int filling = 0;     // controls being written, not read
    std::string warning; // shown once the experiment is given back
    // After every click on a check box or radio button (Populations).
    use_fn clicked = nullptr;
};

// The dialog of a table: caption, size in dialog units, rows. Modal to
// parent; not yet shown. The dialog owns its run record.
QDialog* build_dialog(QWidget* parent, const char* caption, int width, int height, std::vector<control_spec> table,
                      experiment& ex, dialog_host& host, dialog_memory* mem = nullptr, use_fn clicked = nullptr,
                      use_fn opening = nullptr);

// Fixes a dialog's size at width x height dialog units of its font (as a
// template gives them), or more where its layout or its caption needs more
// room, and leaves its caption only a close box. Call once its caption and
// any layout are set.
void fix_dialog(QDialog* d, int width, int height);

// The run record of a dialog made by build_dialog.
dialog_run& run_of(QDialog* dialog);

// The row and the control of an identifier; null when the dialog has none.
const control_spec* row_of(dialog_run& run, int id);
QWidget* control_of(dialog_run& run, int id);

// Shows the bound value of one row, or of every row but skip (-1: all).
// Call with the experiment entered.
void fill_control(dialog_run& run, const control_spec& row);
void fill_all(dialog_run& run, int skip_id = -1);

// The text of an edit field as its parameter takes it (at most 63 bytes).
std::string edit_text(dialog_run& run, int id);

// Writes a number into an edit field without reading it back.
void show_number(dialog_run& run, int id, int v);

// The parameter of a row, resolved now (curpop may have changed).
field_ref field_of(dialog_run& run, const control_spec& row);

// The reading rules, on the text of an edit field.
int read_unsigned(const char* text);         // 0 when not a number
bool read_float(const char* text, float& v); // false: leave the value
