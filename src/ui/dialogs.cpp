/*
 * Builds the parameter dialogs and runs them modally: four come from control tables handed to
 * build_dialog, the Environment dialog from its own maker. A row follows the engine's common rule
 * unless it carries a special function; those functions, defined ahead of the tables, serve
 * controls whose effect reaches beyond their own parameter. The Populations dialog also takes a
 * snapshot of population and network sizes into dialog_memory when it opens and compares it with
 * the current values on OK. That memory has to outlive the dialog, and the snapshot has to precede
 * any edit.
 */
#include "ui/dialogs.h"

#include "ui/environment_dialog.h"
#include "core/messages.h"
#include "core/param_table.h"
#include "display/view.h"
#include "evo/experiment.h"
#include "run/startup.h"
#include "ui/worker_gate.h"

#include <QWidget>

namespace {

// The record of population curpop, which the dialog's "current population"
// controls act on.
individual& current_pop(experiment& ex) { return ex.ar.pind[ex.par.curpop == 1 ? 1 : 0]; }

// The record's current individual: run state of the record, no parameter.
field_ref current_individual(experiment& ex, int) { return ref(current_pop(ex).current_ind); }
// The lambda captures nothing, so it converts to the plain function pointer field_fn. The ref
// overload follows from the member's type; for a char array it also records the size.
#define EXP(name) [](experiment& ex, int) { return ref(ex.name); }

// The run's view fitted to W x H world units; with panel_dimx the panels
// begin right of an arena that wide.
void fit_run_view(view_state* v, int W, int H, int panel_dimx)
{
    if (!v)
        return;
    fit_view(*v, W, H);
    // Worked out after the fit, from the view's scale and offset as they then stand. With
    // panel_dimx 1000, a scale of 0.25 and an offset of 10, the panels begin at 250 + 20 = 270;
    // the cast drops any fraction of the product.
    if (panel_dimx)
        v->view_panelx = static_cast<int>(panel_dimx * v->view_scale) + 2 * v->view_xoff;
}

// The serial test builds no network: the architecture may change under it.
bool running(const experiment& ex) { return run_going(ex, false); }

// Populations

// Controls that shape the networks or the genome stores: disabled while a
// run goes on.
const int architecture_controls[] = {1049, 1036, 1037, 1127, 1128, 1129, 1130, 1131, 1141, 1143, 1142, 1138, 1139,
                                     1125, 1126, 1132, 1135, 1137, 1136, 1003, 1004, 1007, 1005, 1076, 1078};

// Opening and closing both use this one layout, so the two snapshots can be compared slot by slot.
// Both populations are stored, not just the current one, because curpop can be switched while the
// dialog is open and either record edited.
void store_opened_values(const experiment& ex, dialog_memory& mem)
{
    int* v = mem.opened_values;
    v[0] = ex.par.npops;
    v[1] = ex.par.nreprod;
    v[2] = ex.par.noffspring;
    v[3] = ex.par.oppgens;
    for (int p = 0; p < 2; ++p) {
        // Three slots per population after the four shared ones: population 0 starts at 4,
        // population 1 at 7.
        v[4 + 3 * p] = ex.ar.pind[p].ncamera;
        v[5 + 3 * p] = ex.ar.pind[p].nhiddens;
        v[6 + 3 * p] = ex.ar.pind[p].ninout;
    }
}

// Handed to build_dialog as the opening hook. Whether a run is going on is tested once, here, and
// identifiers without a control in the dialog are passed over.
void populations_opening(dialog_run& run, const control_spec&)
{
    store_opened_values(*run.ex, *run.mem);
    if (running(*run.ex))
        for (int id : architecture_controls)
            if (QWidget* w = control_of(run, id))
                w->setEnabled(false);
}

// "Current Pop.": the other population's record fills the dialog.
void use_current_pop(dialog_run& run, const control_spec& row)
{
    experiment& ex = *run.ex;
    // The limit comes from the parameter's table row, so this function only suits a row bound by
    // parameter identifier; with a field function instead, row.param would be null.
    const int top = static_cast<int>(row.param->max);
    // Text that is not a number reads as 0 and so selects population 0. curpop has to be settled
    // before the refill below, since the pop rows are resolved through it.
    ex.par.curpop = read_unsigned(edit_text(run, row.id).c_str());
    if (ex.par.curpop > top) {
        run.warning = "number of world cannot exceed 2";
        ex.par.curpop = top;
        // Replaces the typed number by the limit without triggering another read, which would
        // bring control back into this function.
        show_number(run, row.id, top);
    }
    // The field being typed in is left out, so its text is not rewritten under the user's cursor.
    fill_all(run, row.id);
}

// The infrared buttons: a second click on the checked one switches the
// infrared inputs off.
void use_infrared(dialog_run& run, const control_spec& row)
{
    individual& ind = current_pop(*run.ex);
    // With 6 stored, clicking "6-infrared" stores 0, while clicking "8-infrared" stores 8.
    ind.ninfrared = ind.ninfrared == row.value ? 0 : row.value;
    // All three buttons show the same parameter, so each is refilled: the one checked before must
    // clear, and after a switch to 0 none may stay checked. row_of is dereferenced unchecked, so
    // the table must keep these three identifiers.
    for (int id : {1049, 1036, 1037})
        fill_control(run, *row_of(run, id));
}

// Every check box and radio button but "random weights" may reshape the
// networks.
void populations_clicked(dialog_run& run, const control_spec& row)
{
    // The flag records the click, not the outcome: a box switched on and off again still counts as
    // a change. Edit fields do not come through here; the sizes among them are caught by comparing
    // snapshots on OK.
    if (row.id != 1134)
        run.mem->arch_changed = 1;
}

// Evolution

// "Real Robot": switching it on opens the serial link.
void use_real_robot(dialog_run& run, const control_spec& row)
{
    experiment& ex = *run.ex;
    if (ex.par.real_robot == 1) {
        ex.par.real_robot = 0;
    } else {
        ex.par.real_robot = 1;
        open_configured_link(ex);
    }
    // Refilled last and from the parameter, so the box shows the value that stands once the link
    // call has returned.
    fill_control(run, row);
}

// Display

// "draw individual": while an evolution runs in simulation the run's view
// is fitted anew for the arena, and with panels beside it for the sensors,
// the weights or the relative positions.
void use_draw_individual(dialog_run& run, const control_spec& row)
{
    experiment& ex = *run.ex;
    params& par = ex.par;
    if (par.drawind == 1) {
        // Switching off leaves the run's view as it was last fitted.
        par.drawind = 0;
    } else if (ex.run.run_evolution.load() == 0) {
        // Without an evolution going on there is no run view to refit, so only the parameter
        // changes.
        par.drawind = 1;
    } else if (par.real_robot == 1) {
        // nothing changes
    } else {
        const world& w = ex.ar.worlds[ex.ar.cworld];
        bool panels = par.drawsensors == 1 || par.drawweights == 1 || par.drawrelpos == 1;
        // May be null in a program without views; fit_run_view then does nothing, and the
        // parameter is still switched on.
        view_state* v = run.host->run_view();
        if (!panels) {
            // The layout is taken from ex.now, the settings the run is using. With all populations
            // shown, the view covers ten arenas each way: an arena 500 wide needs 5000 world
            // units.
            if (ex.now.allpops == 1)
                fit_run_view(v, 10 * w.dimx, 10 * w.dimy, 0);
            else
                fit_run_view(v, w.dimx, w.dimy, 0);
            par.drawind = 1;
        } else if (ex.now.allpops == 0 && ex.now.allepochs == 0) {
            // The view is three arena widths across: the arena takes the first and the panels
            // begin after it. For a dimx of 500 that is 1500 units, with panels from 500 on. When
            // panels are wanted while all populations or all epochs are displayed, neither branch
            // applies and drawing stays off.
            fit_run_view(v, 3 * w.dimx, w.dimy, w.dimx);
            par.drawind = 1;
        }
    }
    // the box shows what the parameter holds, also where nothing changed
    fill_control(run, row);
}

// "display all epochs", "display all populat.": a run going on lays out its
// next epoch or individual as the box now says.
void use_side_by_side(dialog_run& run, const control_spec& row)
{
    experiment& ex = *run.ex;
    const bool epochs = row.id == 1114;
    int& value = epochs ? ex.par.allepochs : ex.par.allpops;
    // The reference makes one toggle serve both boxes. The result is stored in the parameter and,
    // on the next line, in ex.now, which holds the run's own copy; setting only the parameter
    // would leave a run in progress with the old layout.
    value = value == 0 ? row.value : 0;
    (epochs ? ex.now.allepochs : ex.now.allpops) = value;
    fill_control(run, row);
}

} // namespace

// Identifiers are unique only within one dialog: 1126 is "gripper" here and "Real Robot" in
// Evolution. Renumbering a row here also means changing architecture_controls, the list in
// use_infrared and the test for 1134. "Current Ind." has no parameter row, so it is marked with
// pop() by hand. "e-modularity" stores 2 when on, not 1.
std::vector<control_spec> populations_table()
{
    // three columns: the population, its sensors, its motors and network
    const int a = 7, ax = 72, aw = 36;    // first column: labels at a, fields at ax
    const int b = 122;                    // sensors
    // Labels of edit fields in this column start at c + 6 = 238 and have the 52 units up to cx =
    // 290, so c and cx have to move together.
    const int c = 232, cx = 290, cw = 36; // motors, architecture, weights, learning
    return {
        edit(1140, ".cf filename", EXP(cfname), fmt::text, a, 52, 7, 62),
        edit(1003, "N. Populations", "npops", fmt::uint, a, ax, 24, aw),
        edit(1006, "Current Pop.", "curpop", fmt::uint, a, ax, 39, aw).special(use_current_pop),
        edit(1071, "Current Ind.", current_individual, fmt::uint, a, ax, 54, aw).pop(),
        edit(1004, "N. Reprod. Ind.", "nreprod", fmt::uint, a, ax, 69, aw),
        edit(1007, "N. Offspring", "noffspring", fmt::uint, a, ax, 84, aw),
        edit(1005, "Opp. from N. gen.", "oppgens", fmt::uint, a, ax, 99, aw),
        edit(1065, "Fitness Function:", "ffunction", fmt::uint, a, ax, 114, aw),
        label("Special:", a, 134, 60),
        check(1136, "fixed", "fixed", a + 6, 146, 60),

        label("Sensors:", b, 7, 90),
        radio(1049, "4-infrared", "ninfrared", 4, b + 6, 19, 90).special(use_infrared),
        radio(1036, "6-infrared", "ninfrared", 6, b + 6, 31, 90).special(use_infrared),
        radio(1037, "8-infrared", "ninfrared", 8, b + 6, 43, 90).special(use_infrared),
        check(1127, "light", "lightsens", b + 6, 57, 90),
        check(1142, "light fb", "lightfb", b + 6, 69, 90),
        check(1128, "ground", "ground", b + 6, 81, 90),
        check(1129, "camera5", "camera5", b + 6, 93, 90),
        check(1130, "camera5b", "camera5b", b + 6, 105, 90),
        check(1131, "opponent", "opponent", b + 6, 117, 90),
        check(1141, "light-barrier", "lightbarrier", b + 6, 129, 90),
        check(1143, "battery", "battery", b + 6, 141, 90),
        check(1138, "elman net", "elman", b + 6, 153, 90),
        check(1139, "motmemory", "motmemory", b + 6, 165, 90),

        label("Motors:", c, 7, 100),
        check(1125, "wheels", "wheels", c + 6, 19, 100),
        check(1126, "gripper", "gripper", c + 6, 31, 100),
        label("Architecture:", c, 45, 100),
        edit(1076, "N. hiddens", "nhiddens", fmt::uint, c + 6, cx, 57, cw),
        edit(1078, "input-output", "ninout", fmt::uint, c + 6, cx, 72, cw),
        check(1132, "e-modularity", "emodularity", c + 6, 87, 100).on_value(2),
        label("Weights:", c, 101, 100),
        edit(1077, "range", "wrange", fmt::f1, c + 6, cx, 113, cw),
        check(1134, "random weights", "randomw", c + 6, 128, 100),
        label("Learning:", c, 142, 100),
        check(1135, "auto-teaching", "autoteach", c + 6, 154, 100),
        check(1137, "hebbian learning", "hebbian", c + 6, 166, 100),

        push(1, "OK", 150, 202, 50),
    };
}

// The radio buttons of a group share one parameter, and each stores its own value, such as 9600 in
// baudrate. Group boxes are sized by hand around their rows: "Comm. Speed" ends at 68 + 52 = 120,
// so a fourth speed at the same spacing, at 116, would need a taller box.
std::vector<control_spec> evolution_table()
{
    const int a = 7, ax = 78, aw = 36;
    const int b = 124;
    return {
        edit(1084, "N. generations", "ngenerations", fmt::uint, a, ax, 9, aw),
        edit(1085, "Initial generation", "startgen", fmt::uint, a, ax, 25, aw),
        edit(1086, "Mutation Prob.", "mutation", fmt::uint, a, ax, 41, aw),
        edit(1087, "Seed", "seed", fmt::uint, a, ax, 57, aw),
        edit(1088, "Save best N.", "savebest", fmt::uint, a, ax, 73, aw),
        edit(1089, "N. replications", "nreplications", fmt::uint, a, ax, 89, aw),
        check(1083, "All of fame coevol.", "halloffame", a, 108, 110),
        check(1126, "Real Robot", "real_robot", b, 9, 80).special(use_real_robot),
        group("Serial Port", b, 24, 76, 40),
        radio(1141, "1", "comport", 1, b + 8, 36, 60),
        radio(1142, "2", "comport", 2, b + 8, 48, 60),
        group("Comm. Speed", b, 68, 76, 52),
        radio(1143, "9600", "baudrate", 9600, b + 8, 80, 60),
        radio(1144, "19200", "baudrate", 19200, b + 8, 92, 60),
        radio(1145, "38400", "baudrate", 38400, b + 8, 104, 60),
        push(1, "OK", 79, 138, 50),
    };
}

// Every control here follows the common rules. The two float fields differ in precision: a value
// of 0.12 appears as "0.1" in "Learning Rate" but as "0.12" in "Noise".
std::vector<control_spec> lifetime_table()
{
    const int a = 14, ax = 84, aw = 36;
    const int b = 142;
    return {
        group("Lifetime", 7, 7, 122, 110),
        edit(1093, "N. Epochs", "nepochs", fmt::uint, a, ax, 21, aw),
        edit(1094, "N. Sweeps", "nsweeps", fmt::uint, a, ax, 36, aw),
        edit(1008, "Timelap 100ms X", "timelap", fmt::uint, a, ax, 51, aw),
        edit(1095, "Save Error Each", "saveerror", fmt::uint, a, ax, 66, aw),
        edit(1096, "Learning Rate ", "learnrate", fmt::f1, a, ax, 81, aw),
        edit(1097, "Noise", "noise", fmt::f2, a, ax, 96, aw),
        group("Robot/Environment", 135, 7, 130, 152),
        check(1091, "No-break", "nobreak", b, 20, 118),
        check(1092, "Stop when crash", "stopcrash", b, 32, 118),
        check(1099, "Fixed Starting Pos.", "fixedstart", b, 44, 118),
        check(1100, "Start Far From", "startfar", b, 56, 118),
        check(1101, "Start Frontal", "startfrontal", b, 68, 118),
        check(1102, "Start On Food", "startonfood", b, 80, 118),
        check(1103, "Randomize Sround", "randsround", b, 92, 118),
        check(1105, "Randomize round", "randround", b, 104, 118),
        check(1104, "Randomize T. Areas", "randtareas", b, 116, 118),
        check(1112, "Target reappears", "targetreappears", b, 128, 118),
        check(1113, "Alternate walls", "altwalls", b, 140, 118),
        push(1, "OK", 111, 166, 50),
    };
}

std::vector<control_spec> display_table()
{
    // The first column spans 10 to 118 and the second 126 to 234, within a dialog 244 units wide.
    // "Pause" and "Scale" share one line below the second column, so they carry their own
    // positions.
    const int a = 10, b = 126, w = 108;
    return {
        check(1097, "draw individual", "drawind", a, 8, w).special(use_draw_individual),
        check(1098, "trace", "drawtrace", a, 20, w),
        check(1099, "infrared", "drawinfrared", a, 32, w),
        check(1100, "lights", "drawlights", a, 44, w),
        check(1101, "camera", "drawcamera", a, 56, w),
        check(1102, "draw sensors", "drawsensors", a, 68, w),
        check(1103, "inputs", "drawinputs", a, 80, w),
        check(1104, "outputs", "drawoutputs", a, 92, w),
        check(1105, "hiddens", "drawhiddens", a, 104, w),
        check(1111, "teaching", "drawteaching", a, 116, w),
        check(1106, "fitness", "drawfitness", b, 8, w),
        check(1107, "error", "drawerror", b, 20, w),
        check(1108, "perceived", "drawperceived", b, 32, w),
        check(1112, "draw rel. positions", "drawrelpos", b, 44, w),
        check(1114, "display all epochs", "allepochs", b, 56, w).special(use_side_by_side),
        check(1118, "display all populat.", "allpops", b, 68, w).special(use_side_by_side),
        check(1115, "black & white", "blackwhite", b, 80, w),
        check(1116, "draw data", "drawdata", b, 92, w),
        check(1117, "draw weights", "drawweights", b, 104, w),
        edit(1109, "Pause", "pause", fmt::uint, b, 152, 117, 28),
        edit(1110, "Scale", "dispscale", fmt::uint, 184, 208, 117, 28),
        push(1, "OK", 97, 134, 50),
    };
}

// Returns true when the architecture changed and the warning was shown. The experiment is held
// only while the values are copied, so the worker is not kept waiting during the warning.
bool check_architecture_change(experiment& ex, dialog_memory& mem, dialog_host& host)
{
    host.enter();
    dialog_memory now;
    store_opened_values(ex, now);
    host.leave();
    // Differences only raise the flag, never lower it, so one set by a click survives. Changing
    // nhiddens of population 1 from 5 to 8 shows up in slot 8; a number changed and then restored
    // before OK does not count.
    for (int k = 0; k < 11; ++k)
        if (now.opened_values[k] != mem.opened_values[k])
            mem.arch_changed = 1;
    if (mem.arch_changed != 1)
        return false;
    host.disable_run_menu();
    show_warning("please save the new parameters, exit, and re-enter the program");
    // Cleared so that a later OK without a new change does not warn again.
    mem.arch_changed = 0;
    return true;
}

// Returns null for an item it does not know. The dialog comes back built but not shown, and the
// caller runs and deletes it.
QDialog* make_parameter_dialog(QWidget* parent, int item, experiment& ex, dialog_memory& mem, dialog_host& host)
{
    QDialog* d = nullptr;
    switch (item) {
    case populations_item:
        d = build_dialog(parent, "Populations", 350, 226, populations_table(), ex, host, &mem, populations_clicked,
                         populations_opening);
        // accepted is emitted when OK closes the dialog. The lambda holds references, so ex, mem
        // and host must outlive the dialog; with d as context object, the connection ends when the
        // dialog is destroyed.
        QObject::connect(d, &QDialog::accepted, d, [&ex, &mem, &host] { check_architecture_change(ex, mem, host); });
        break;
    case evolution_item:
        d = build_dialog(parent, "Evolution", 208, 161, evolution_table(), ex, host);
        break;
    case lifetime_item:
        d = build_dialog(parent, "Lifetime", 272, 186, lifetime_table(), ex, host);
        break;
    case display_item:
        d = build_dialog(parent, "Display", 244, 152, display_table(), ex, host);
        break;
    case environment_item:
        d = make_environment_dialog(parent, ex, host);
        break;
    default:
        break;
    }
    return d;
}

void run_parameter_dialog(QWidget* parent, int item, experiment& ex, dialog_memory& mem, dialog_host& host)
{
    QDialog* d = make_parameter_dialog(parent, item, ex, mem, host);
    if (!d)
        return;
    // Blocks until the dialog closes. The handler connected to accepted runs within this call, so
    // the architecture check is finished before the dialog is deleted.
    d->exec();
    // Deleted at once; left to the parent, each opening would add another hidden dialog until the
    // parent itself is destroyed.
    delete d;
}
