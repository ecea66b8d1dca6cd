/*
 * Drives the parameter dialogs as a user would, with typed text, clicks and keys sent to controls
 * by numeric identifier, and then looks at the experiment's fields, the texts shown and the
 * warnings raised. A table of dialog_case rows feeds one parameterised test, which applies the
 * set-up, copies the parameters, opens the dialog, plays the script and compares. Separate tests
 * loop over tables of their own for the fitted view, the binding of controls to parameter rows,
 * the inventory of controls, the coordinate grid and values that the next run must refuse. Tests
 * that set run_evolution by hand clear it again themselves.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

#include "core/param_table.h"
#include "display/view.h"
#include "run/commands.h"
#include "ui/environment_dialog.h"
#include "ui/sample_dialog.h"
#include "ui_support.h"
#include "world/world.h"

namespace {

// The pop-section fields of a record, to see that nothing else changed.
std::vector<double> pop_fields(const individual& r)
{
    // Converting to double lets one vector comparison cover integer and float fields alike. A
    // field of the record that is not listed here can change without a case noticing, so a new
    // population parameter belongs in this list too.
    return {double(r.nlayers),     double(r.nhiddens),     r.wrange,           double(r.ffunction),
            double(r.ninout),      double(r.ncamera),      double(r.camangle), double(r.ninfrared),
            double(r.lightsens),   double(r.ground),       double(r.camera5),  double(r.camera5b),
            double(r.opponent),    double(r.lightbarrier), double(r.battery),  double(r.lightfb),
            double(r.elman),       double(r.motmemory),    double(r.wheels),   double(r.gripper),
            double(r.emodularity), double(r.autoteach),    double(r.hebbian),  double(r.randomw),
            double(r.fixed),       double(r.current_ind)};
}

// A case of a dialog: set-up before it opens, the user's steps, the
// warnings they show, whether the dialog is still open, and what the
// parameter set and the world record hold afterwards (the case's check
// also sees what the experiment held when the dialog opened).
struct dialog_case {
    // The name becomes part of the googletest name, so it must be unique in the table and hold
    // just letters, digits and underscores.
    const char* name;
    int item;
    // May be null. It runs before the copy handed to check is taken, so that copy already holds
    // its changes.
    std::function<void(experiment&)> setup;
    // Steps separated by semicolons; the forms used below are "type ID TEXT", "click ID", "key
    // NAME" and "close". An empty script tests the opening alone.
    const char* script;
    // Compared as a whole and in order: an empty list means that no warning may appear.
    std::vector<std::string> warnings;
    // Where this is false, the checks below look at the experiment and the host and not at
    // controls, since the dialog has gone.
    bool still_open;
    // The second argument is filled in part: it holds the parameter set and the records of
    // populations 0 and 1, and the rest is zero.
    std::function<void(dialog_test&, const experiment& before)> check;
};

// Googletest prints a case through this operator when it fails; it must stand in the namespace of
// dialog_case to be found.
std::ostream& operator<<(std::ostream& os, const dialog_case& c) { return os << c.name; }

// clang-format off
const std::vector<dialog_case> cases = {
    // Populations
    {"infrared_once_checks_only_its_button", populations_item, [](experiment& ex) { ex.ar.pind[0].ninfrared = 0; },
     "click 1037", {}, true,
     [](dialog_test& t, const experiment&) {
         // Three buttons share the one field ninfrared, so setting it through 1037 must leave the
         // other two unmarked.
         EXPECT_EQ(t.ex->ar.pind[0].ninfrared, 8);
         EXPECT_TRUE(t.checked(1037));
         EXPECT_FALSE(t.checked(1049));
         EXPECT_FALSE(t.checked(1036));
         // The click marks the architecture as changed at once, while the dialog is still open;
         // the warning comes later, with OK.
         EXPECT_EQ(t.mem.arch_changed, 1);
     }},
    {"infrared_from_four_to_eight", populations_item, [](experiment& ex) { ex.ar.pind[0].ninfrared = 4; },
     "click 1037", {}, true,
     [](dialog_test& t, const experiment&) {
         // The button's number replaces the old one and is not added to it: 4 becomes 8, not 12.
         EXPECT_EQ(t.ex->ar.pind[0].ninfrared, 8);
         EXPECT_FALSE(t.checked(1049));
         EXPECT_TRUE(t.checked(1037));
     }},
    {"infrared_twice_switches_the_infrared_off", populations_item, [](experiment& ex) { ex.ar.pind[0].ninfrared = 0; },
     "click 1037; click 1037", {}, true,
     [](dialog_test& t, const experiment& before) {
         // A second click on the marked button stores 0. Together with the comparisons below this
         // shows that the two clicks leave no trace in the parameter set or in either population.
         EXPECT_EQ(t.ex->ar.pind[0].ninfrared, 0);
         for (int id : {1049, 1036, 1037})
             EXPECT_FALSE(t.checked(id)) << id;
         EXPECT_EQ(std::memcmp(&t.ex->par, &before.par, sizeof(params)), 0);
         EXPECT_EQ(pop_fields(t.ex->ar.pind[0]), pop_fields(before.ar.pind[0]));
         EXPECT_EQ(pop_fields(t.ex->ar.pind[1]), pop_fields(before.ar.pind[1]));
     }},
    {"current_pop_3_shows_population_1", populations_item, nullptr, "type 1006 3",
     {"number of world cannot exceed 2"}, true,
     [](dialog_test& t, const experiment&) {
         // Populations count from 0, so with two of them the highest index is 1. The typed 3
         // brings the warning and is replaced by 1, and the other controls are then refilled from
         // that population's record.
         EXPECT_EQ(t.ex->par.curpop, 1);
         EXPECT_EQ(t.text(1006), "1");
         EXPECT_EQ(t.text(1076), "3");
         EXPECT_EQ(t.text(1077), "5.0");
         EXPECT_EQ(t.text(1065), "2");
         EXPECT_TRUE(t.checked(1049));
         EXPECT_FALSE(t.checked(1037));
         EXPECT_TRUE(t.checked(1127));
         EXPECT_EQ(t.text(1003), "2");
         EXPECT_EQ(t.text(1004), "2");
     }},
    {"edits_act_on_the_current_population", populations_item, nullptr, "type 1006 1; type 1076 7; click 1128", {},
     true,
     [](dialog_test& t, const experiment&) {
         // After "Current Pop." changes to 1, edits and clicks go to pind[1]; the zeros expected
         // of pind[0] would catch a control still tied to the first population.
         EXPECT_EQ(t.ex->ar.pind[1].nhiddens, 7);
         EXPECT_EQ(t.ex->ar.pind[1].ground, 1);
         EXPECT_EQ(t.ex->ar.pind[0].nhiddens, 0);
         EXPECT_EQ(t.ex->ar.pind[0].ground, 0);
     }},
    {"range_random_weights_fitness_then_ok_keep_the_run_items", populations_item, nullptr,
     "type 1077 2.5; click 1134; type 1065 7; click 1", {}, false,
     [](dialog_test& t, const experiment&) {
         EXPECT_FLOAT_EQ(t.ex->ar.pind[0].wrange, 2.5f);
         EXPECT_EQ(t.ex->ar.pind[0].randomw, 1);
         EXPECT_EQ(t.ex->ar.pind[0].ffunction, 7);
         // Weight range, random weights and fitness function leave the shape of the networks
         // alone, so OK closes without a warning and the menu stays usable.
         EXPECT_EQ(t.host.menu_disabled, 0);
     }},
    {"npops_typed_and_back_then_ok_warns_nothing", populations_item, nullptr, "type 1003 3; type 1003 2; click 1", {},
     false, [](dialog_test& t, const experiment&) { EXPECT_EQ(t.host.menu_disabled, 0); }},
    {"npops_back_but_a_box_clicked_warns", populations_item, nullptr,
     "type 1003 3; type 1003 2; click 1127; click 1127; click 1",
     {"please save the new parameters, exit, and re-enter the program"}, false,
     [](dialog_test& t, const experiment&) {
         // The typed number of populations is back at 2, which by itself warns nothing, as the
         // case before shows. The box clicked twice is also back at 0, yet its clicks still count
         // as a change. OK then disables the menu and clears the mark.
         EXPECT_EQ(t.host.menu_disabled, 1);
         EXPECT_EQ(t.mem.arch_changed, 0);
         EXPECT_EQ(t.ex->ar.pind[0].lightsens, 0);
     }},
    {"hiddens_of_the_other_population_then_ok_warns", populations_item, nullptr, "type 1006 1; type 1076 4; key Return",
     {"please save the new parameters, exit, and re-enter the program"}, false,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.host.menu_disabled, 1); }},
    {"e_modularity_stores_2", populations_item, nullptr, "click 1132", {}, true,
     [](dialog_test& t, const experiment&) {
         // This box stores 2 when marked, unlike boxes such as 1128, which store 1.
         EXPECT_EQ(t.ex->ar.pind[0].emodularity, 2);
         EXPECT_TRUE(t.checked(1132));
     }},
    {"cf_filename_and_escape_ignored", populations_item, nullptr, "type 1140 other.cf; key Escape", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_STREQ(t.ex->cfname, "other.cf"); }},
    {"during_an_evolution_the_architecture_is_disabled", populations_item,
     [](experiment& ex) { ex.run.run_evolution = 1; }, "type 1071 1", {}, true,
     [](dialog_test& t, const experiment&) {
         // The first list must be locked while a run is using the genomes and networks; the second
         // stays usable, and the value typed into 1071 does reach current_ind.
         for (int id : {1049, 1036, 1037, 1127, 1128, 1003, 1004, 1007, 1005, 1076, 1078, 1132, 1136})
             EXPECT_FALSE(t.enabled(id)) << id;
         for (int id : {1006, 1071, 1077, 1134, 1065, 1140})
             EXPECT_TRUE(t.enabled(id)) << id;
         EXPECT_EQ(t.ex->ar.pind[0].current_ind, 1);
         // The set-up raised this flag with no run behind it, so the check lowers it again.
         t.ex->run.run_evolution = 0;
     }},

    // Evolution
    {"serial_port_radio_group", evolution_item, nullptr, "click 1141", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.comport, 1);
         EXPECT_TRUE(t.checked(1141));
         EXPECT_FALSE(t.checked(1142));
     }},
    {"speed_radio_group", evolution_item, nullptr, "click 1144; click 1144", {}, true,
     [](dialog_test& t, const experiment&) {
         // A radio button clicked twice stays chosen, whereas a check box would flip back.
         EXPECT_EQ(t.ex->par.baudrate, 19200);
         EXPECT_FALSE(t.checked(1143));
         EXPECT_TRUE(t.checked(1144));
         EXPECT_FALSE(t.checked(1145));
     }},
    {"a_speed_outside_the_group_marks_none", evolution_item, [](experiment& ex) { ex.par.baudrate = 4800; }, "", {},
     true,
     [](dialog_test& t, const experiment&) {
         // 4800 belongs to none of the three buttons; the dialog must not mark a nearest one or
         // change the setting.
         for (int id : {1143, 1144, 1145})
             EXPECT_FALSE(t.checked(id)) << id;
     }},
    {"evolution_fields_and_hall_of_fame", evolution_item, nullptr,
     "type 1084 250; type 1087 abc; type 1089 3; click 1083", {}, true,
     [](dialog_test& t, const experiment&) {
         // The seed shows the rule for whole numbers: text that is no number reads as 0. Float
         // fields such as the learning rate keep their old value instead.
         EXPECT_EQ(t.ex->par.ngenerations, 250);
         EXPECT_EQ(t.ex->par.seed, 0);
         EXPECT_EQ(t.ex->par.nreplications, 3);
         EXPECT_EQ(t.ex->par.halloffame, 1);
     }},
    {"real_robot_off", evolution_item, [](experiment& ex) { ex.par.real_robot = 1; }, "click 1126", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.real_robot, 0);
         EXPECT_FALSE(t.checked(1126));
     }},

    // Lifetime
    {"learning_rate_not_a_number_is_unchanged", lifetime_item, nullptr, "type 1096 abc", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_FLOAT_EQ(t.ex->par.learnrate, 0.2f); }},
    {"learning_rate_and_noise", lifetime_item, [](experiment& ex) { ex.par.noise = 0.05f; },
     "type 1096 0.35; type 1094 1234", {}, true,
     [](dialog_test& t, const experiment&) {
         // The noise was not typed: its text shows how the 0.05 from the set-up is displayed when
         // the dialog opens.
         EXPECT_FLOAT_EQ(t.ex->par.learnrate, 0.35f);
         EXPECT_EQ(t.ex->par.nsweeps, 1234);
         EXPECT_EQ(t.text(1097), "0.05");
         EXPECT_EQ(t.text(1096), "0.35");
     }},
    {"nan_and_inf_are_not_numbers", lifetime_item, nullptr, "type 1096 nan; type 1097 inf", {}, true,
     [](dialog_test& t, const experiment&) {
         // The usual C conversions accept "nan" and "inf" as floats, so the dialog has to reject
         // them itself; both fields keep the values they had.
         EXPECT_FLOAT_EQ(t.ex->par.learnrate, 0.2f);
         EXPECT_FLOAT_EQ(t.ex->par.noise, 0.0f);
     }},
    {"integer_text_not_a_number_reads_0", lifetime_item, nullptr, "type 1093 x; type 1008 -3", {}, true,
     [](dialog_test& t, const experiment&) {
         // Unreadable text and a negative number both end as 0 in these fields: "x" for the
         // epochs, -3 for the time lap.
         EXPECT_EQ(t.ex->par.nepochs, 0);
         EXPECT_EQ(t.ex->par.timelap, 0);
     }},
    {"escape_in_lifetime_does_nothing", lifetime_item, nullptr, "key Escape", {}, true,
     [](dialog_test& t, const experiment& before) {
         // The whole parameter set is compared byte by byte, so a change to a field this dialog
         // does not even show would be found.
         EXPECT_EQ(std::memcmp(&t.ex->par, &before.par, sizeof(params)), 0);
     }},
    {"close_button_in_lifetime_does_nothing", lifetime_item, nullptr, "type 1093 9; close", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->par.nepochs, 9); }},
    {"check_boxes_flip", lifetime_item, nullptr, "click 1092; click 1113; click 1113", {}, true,
     [](dialog_test& t, const experiment&) {
         // One click sets 1092; two clicks on 1113 set it and clear it again.
         EXPECT_EQ(t.ex->par.stopcrash, 1);
         EXPECT_TRUE(t.checked(1092));
         EXPECT_EQ(t.ex->par.altwalls, 0);
         EXPECT_FALSE(t.checked(1113));
     }},
    {"return_presses_ok", lifetime_item, nullptr, "type 1093 5; key Return", {}, false,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->par.nepochs, 5); }},

    // Display
    {"pause_not_a_number_reads_0", display_item, [](experiment& ex) { ex.par.pause = 40; }, "type 1109 x", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->par.pause, 0); }},
    {"draw_individual_idle", display_item, nullptr, "click 1097", {}, true,
     [](dialog_test& t, const experiment&) {
         // Identifiers are unique within one dialog only: 1097 is this check box here and the
         // noise field in the Lifetime dialog.
         EXPECT_EQ(t.ex->par.drawind, 1);
         EXPECT_TRUE(t.checked(1097));
     }},
    {"draw_individual_off", display_item, [](experiment& ex) { ex.par.drawind = 1; }, "click 1097", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.drawind, 0);
         EXPECT_FALSE(t.checked(1097));
     }},
    {"draw_individual_during_a_real_robot_evolution_stays_off", display_item,
     [](experiment& ex) {
         ex.run.run_evolution = 1;
         ex.par.real_robot = 1;
     },
     "click 1097", {}, true,
     [](dialog_test& t, const experiment&) {
         // The box refuses the click while a run uses the real robot: both the field and the mark
         // stay off. The next case shows the same click accepted in simulation.
         EXPECT_EQ(t.ex->par.drawind, 0);
         EXPECT_FALSE(t.checked(1097));
         t.ex->run.run_evolution = 0;
     }},
    {"draw_individual_during_an_evolution_in_simulation", display_item, [](experiment& ex) { ex.run.run_evolution = 1; },
     "click 1097", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.drawind, 1);
         t.ex->run.run_evolution = 0;
     }},
    {"draw_individual_with_panels_and_all_populations_stays_off", display_item,
     [](experiment& ex) {
         // Sensor panels and all populations side by side are each fine alone; with both, the
         // click must be refused. The layout flag is set in par and in now because the run keeps
         // its own copy.
         ex.run.run_evolution = 1;
         ex.par.drawsensors = 1;
         ex.par.allpops = 1;
         ex.now.allpops = 1; // as the run laid itself out
     },
     "click 1097", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.drawind, 0);
         EXPECT_FALSE(t.checked(1097));
         t.ex->run.run_evolution = 0;
     }},
    // a run going on follows the boxes as its own values
    {"display_side_by_side_during_an_evolution", display_item,
     [](experiment& ex) {
         // par and now start out different on purpose. The click on 1114 turns par's 1 into 0 and
         // now must take over that 0; flipping its own 0 would give 1 and fail.
         ex.run.run_evolution = 1;
         ex.par.allepochs = 1;
         ex.now.allepochs = 0;
     },
     "click 1118; click 1114", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.allpops, 1);
         EXPECT_EQ(t.ex->now.allpops, 1);
         EXPECT_EQ(t.ex->par.allepochs, 0);
         EXPECT_EQ(t.ex->now.allepochs, 0);
         EXPECT_TRUE(t.checked(1118));
         EXPECT_FALSE(t.checked(1114));
         t.ex->run.run_evolution = 0;
     }},
    {"display_boxes_and_scale", display_item, nullptr, "click 1115; click 1112; type 1110 80", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_EQ(t.ex->par.blackwhite, 1);
         EXPECT_EQ(t.ex->par.drawrelpos, 1);
         EXPECT_EQ(t.ex->par.dispscale, 80);
     }},

    // Environment
    {"twenty_walls_are_accepted", environment_item, nullptr, "type 1115 20", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->ar.worlds[0].nwalls, 20); }},
    {"twenty_five_walls_are_limited", environment_item, nullptr, "type 1115 25",
     {"number of walls cannot exceed 20"}, true,
     [](dialog_test& t, const experiment&) {
         // The limit is stored in place of the typed 25 and written back into the edit field. The
         // case before shows that 20 itself passes without a warning.
         EXPECT_EQ(t.ex->ar.worlds[0].nwalls, 20);
         EXPECT_EQ(t.text(1115), "20");
     }},
    {"small_rounds_limit_leaves_the_walls", environment_item, nullptr, "type 1374 21",
     {"number of small round obstacles cannot exceed 20"}, true,
     [](dialog_test& t, const experiment&) {
         // The four walls of the box must survive, which shows that the limit acts on the count
         // typed into and not on its neighbours.
         EXPECT_EQ(t.ex->ar.worlds[0].nsrounds, 20);
         EXPECT_EQ(t.ex->ar.worlds[0].nwalls, 4);
     }},
    {"every_count_has_its_warning", environment_item, nullptr,
     "type 1144 99; type 1249 21; type 1282 30; type 1348 51; type 1348 50",
     {"number of round obstacles cannot exceed 20", "number of target areas cannot exceed 20",
      "number of lights cannot exceed 20", "number of starting positions cannot exceed 50"},
     true,
     [](dialog_test& t, const experiment&) {
         // Five entries bring four warnings: 51 starting positions are cut to 50 with a warning,
         // then 50 is accepted without one.
         const world& w = t.ex->ar.worlds[0];
         EXPECT_EQ(w.nrounds, 20);
         EXPECT_EQ(w.nfoodzones, 20);
         EXPECT_EQ(w.nlights, 20);
         EXPECT_EQ(w.nstarts, 50);
     }},
    {"current_env_7_shows_world_4", environment_item,
     [](experiment& ex) {
         // World 4 gets values of its own, so the texts below can match only if the dialog really
         // switched to it.
         ex.ar.worlds[4].nwalls = 2;
         ex.ar.worlds[4].walls[1].y2 = 77.9f;
         ex.ar.worlds[4].round_radius = 12.25f;
     },
     "type 1214 7", {"number of world cannot exceed 5"}, true,
     [](dialog_test& t, const experiment&) {
         // Worlds count from 0, so the limit of 5 worlds makes 4 the highest index: the typed 7
         // becomes 4.
         EXPECT_EQ(t.ex->ar.cworld, 4);
         EXPECT_EQ(t.text(1214), "4");
         EXPECT_EQ(t.text(1115), "2");
         // Coordinates are shown cut to whole numbers, 77.9 as 77, while the radius keeps one
         // decimal.
         EXPECT_EQ(t.text(1123), "77");
         EXPECT_EQ(t.text(1373), "12.2");
         // The number of worlds stays 1: showing a world beyond that number is allowed and does
         // not raise it.
         EXPECT_EQ(t.text(1215), "1");
         EXPECT_EQ(t.text(1216), "world1.env");
     }},
    {"n_env_6_is_limited_5_accepted", environment_item, nullptr, "type 1215 6; type 1215 5",
     {"number of world cannot exceed 5"}, true,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->par.nworlds, 5); }},
    {"walls_changed_and_ok_update_the_extent", environment_item, nullptr, "type 1118 620; type 1131 730; click 1", {},
     false,
     [](dialog_test& t, const experiment&) {
         // The box is 500 by 500. Moving the end of wall 0 to x 620 and that of wall 3 to y 730
         // sets the extent to 620 by 730, but not until OK; the next case leaves the dialog open
         // and still finds 500.
         const world& w = t.ex->ar.worlds[0];
         EXPECT_FLOAT_EQ(w.walls[0].x2, 620.0f);
         EXPECT_FLOAT_EQ(w.walls[3].y2, 730.0f);
         EXPECT_EQ(w.dimx, 620);
         EXPECT_EQ(w.dimy, 730);
     }},
    {"walls_changed_without_ok_leave_the_extent", environment_item, nullptr, "type 1118 620", {}, true,
     [](dialog_test& t, const experiment&) { EXPECT_EQ(t.ex->ar.worlds[0].dimx, 500); }},
    {"coordinates_are_unsigned_integers", environment_item,
     [](experiment& ex) { ex.ar.worlds[0].walls[0].x1 = 12.7f; }, "type 1119 3.5; type 1146 -5", {}, true,
     [](dialog_test& t, const experiment&) {
         // Reading cuts off fractions as showing does: 12.7 is displayed as 12 and a typed 3.5 is
         // stored as 3. A typed -5 is stored as 0.
         EXPECT_EQ(t.text(1116), "12");
         EXPECT_FLOAT_EQ(t.ex->ar.worlds[0].walls[0].y2, 3.0f);
         EXPECT_FLOAT_EQ(t.ex->ar.worlds[0].rounds[0].y, 0.0f);
     }},
    {"radius_reads_a_float", environment_item, nullptr, "type 1373 12.5; type 1375 x", {}, true,
     [](dialog_test& t, const experiment&) {
         EXPECT_FLOAT_EQ(t.ex->ar.worlds[0].round_radius, 12.5f);
         EXPECT_FLOAT_EQ(t.ex->ar.worlds[0].sround_radius, 0.0f);
     }},
    {"files_name_and_save", environment_item, nullptr, "type 1216 arena1.env; click 2", {}, true,
     [](dialog_test& t, const experiment&) {
         // The typed name takes effect before the save button is pressed, so the file appears
         // under the new name and none is made under the old one.
         EXPECT_STREQ(t.ex->envfile, "arena1.env");
         EXPECT_TRUE(file_exists("arena1.env"));
         EXPECT_FALSE(file_exists("world1.env"));
     }},
    {"escape_saves_and_stays_open", environment_item, nullptr, "type 1117 5; key Escape", {}, true,
     [](dialog_test&, const experiment&) {
         // Escape writes the file although the dialog stays open, unlike in Lifetime, where it
         // does nothing.
         std::vector<std::string> lines = lines_of(read_file("world1.env"));
         // Fatal on purpose, since the next lines index into the list.
         ASSERT_GE(lines.size(), 3u);
         EXPECT_EQ(lines[0], "walls 4");
         // rfind with position 0 tests for a prefix. Identifier 1117 is y1 of the first wall, so
         // the wall's line must begin with x1 0.0 and y1 5.0.
         EXPECT_EQ(lines[1].rfind("0.0 5.0 ", 0), 0u) << lines[1];
     }},
    {"close_button_saves_and_stays_open", environment_item, nullptr, "type 1216 closed1.env; close", {}, true,
     [](dialog_test&, const experiment&) { EXPECT_EQ(read_file("closed1.env").rfind("walls 4\n", 0), 0u); }},
};
// clang-format on

class dialog_cases : public dialog_test, public ::testing::WithParamInterface<dialog_case> {};

TEST_P(dialog_cases, behave_as_documented)
{
    const dialog_case& c = GetParam();
    if (c.setup)
        c.setup(*ex);
    // Copied after the set-up and before the dialog opens, so a change made by the opening itself
    // shows up as well. Just the parts that checks compare are copied.
    auto before = make_experiment();
    before->par = ex->par;
    for (int p = 0; p < 2; ++p)
        before->ar.pind[p] = ex->ar.pind[p];
    // Without a dialog the script has nothing to act on, so the test stops here.
    ASSERT_NE(open(c.item), nullptr);
    run_script(c.script);
    EXPECT_EQ(take_warnings(), c.warnings);
    EXPECT_EQ(is_open(), c.still_open);
    c.check(*this, *before);
}

INSTANTIATE_TEST_SUITE_P(dialogs, dialog_cases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<dialog_case>& info) {
                             // The case name ends the test's full name, so a filter can pick out a
                             // single case.
                             return std::string(info.param.name);
                         });

// "draw individual" while an evolution runs in simulation fits the run's
// view to the arena, ten times larger for all populations, three times as
// wide with panels right of it; with panels and all populations nothing
// changes.
TEST_F(dialog_test, draw_individual_fits_the_run_view)
{
    struct fit_case {
        int allpops, drawsensors;
        int W, H; // what the view is fitted to, -1 for no change
        bool panel;
    };
    // With an arena of 500 by 500, all populations give 10 * 500 = 5000 each way, and panels give
    // a width of 3 * 500 = 1500 at the same height. Both together expect no change.
    const fit_case fits[] = {
        {0, 0, 500, 500, false},
        {1, 0, 5000, 5000, false},
        {0, 1, 1500, 500, true},
        {1, 1, -1, -1, false},
    };
    null_surface surface;
    surface.width = 900;
    surface.height = 600;
    for (const fit_case& f : fits) {
        view_state view;
        view.surface = &surface;
        host.view = &view;
        ex->par.drawind = 0;
        ex->par.allpops = f.allpops;
        ex->now.allpops = f.allpops; // as the run laid itself out
        ex->par.drawsensors = f.drawsensors;
        ex->run.run_evolution = 1;
        open(display_item);
        click(1097);
        // Starts as an untouched view. In the last case it stays so, and the comparisons then
        // prove that the click left the run's view alone.
        view_state expected;
        expected.surface = &surface;
        if (f.W >= 0)
            fit_view(expected, f.W, f.H);
        // The panels begin after the arena itself, 500 units wide and not the fitted 1500, plus a
        // margin on either side: a scale of 0.5 and an offset of 10 would give 250 + 20 = 270.
        if (f.panel)
            expected.view_panelx = static_cast<int>(500 * expected.view_scale) + 2 * expected.view_xoff;
        EXPECT_FLOAT_EQ(view.view_scale, expected.view_scale) << f.W;
        EXPECT_EQ(view.view_xoff, expected.view_xoff) << f.W;
        EXPECT_EQ(view.view_panelx, expected.view_panelx) << f.W;
        EXPECT_EQ(ex->par.drawind, f.W >= 0 ? 1 : 0);
        ex->run.run_evolution = 0;
    }
    // The host still points to the view of the last round, which ended with the loop.
    host.view = nullptr;
}

// Controls bound by identifier reach their row's field (a pop row's in the
// record of population curpop), with a reading of the row's type.
TEST(dialog_bindings, every_bound_control_reaches_its_rows_field)
{
    const std::vector<std::vector<control_spec>> tables = {populations_table(), evolution_table(),
                                                           lifetime_table(),    display_table(),
                                                           environment_table(), sample_dialog_table()};
    auto ex = make_experiment();
    // Population 1 is chosen so that a control wrongly tied to the first record is found out.
    ex->par.curpop = 1;
    dialog_run run;
    run.ex = ex.get();
    int bound = 0;
    for (const auto& table : tables)
        for (const control_spec& c : table) {
            // Controls that stand for no parameter row have no field to compare.
            if (!c.param)
                continue;
            SCOPED_TRACE(c.param->name);
            ++bound;
            const param_row& row = *c.param;
            // Rows of the pop section must follow the current population, and rows of other
            // sections must not.
            EXPECT_EQ(c.curpop, row.section == section_pop);
            // An edit of a float row needs one of the two decimal formats, and an edit of a
            // whole-number row must have neither.
            if (c.kind == ctl::edit)
                EXPECT_EQ(row.type == type_float, c.format == fmt::f1 || c.format == fmt::f2);
            else
                EXPECT_NE(row.type, type_float) << "a button sets a whole number";
            // The value is stored through the parameter row and read back through the control;
            // finding 97 shows that both lead to the same field.
            param_store(row, ex->par, ex->ar.pind[1], 97);
            const field_ref f = field_of(run, c);
            if (row.type == type_float)
                EXPECT_TRUE(f.f && *f.f == 97.0f);
            else
                EXPECT_TRUE(f.i && *f.i == 97);
            // Set back to 0 so that a later control bound to this field by mistake cannot find a
            // leftover 97.
            param_store(row, ex->par, ex->ar.pind[1], 0);
            ex->par.curpop = 1; // "Current Pop." is one of the rows
        }
    // Guards the loop itself: without bound controls the checks above would pass without having
    // tested anything.
    EXPECT_GT(bound, 60);
    // A misspelt parameter name is caught when the control is built, not when the user clicks it.
    EXPECT_THROW(check(1, "no such", "nosuchparameter", 0, 0, 10), std::logic_error);
}

// Every control of each dialog: the identifiers are unique, every edit's
// label, check box, radio button and push button has its text.
TEST_F(dialog_test, every_control_has_its_identifier_and_text)
{
    struct expected {
        int item;
        const char* caption;
        // The 3 + 6 + 2 + 108 edits of the Environment dialog are the current world, the number of
        // worlds and the file name, then six object counts, two radii and the coordinate grid.
        int edits, checks, radios, pushes;
    };
    // counts of the documented controls
    const expected dialogs[] = {
        {populations_item, "Populations", 11, 17, 3, 1},
        {evolution_item, "Evolution", 6, 2, 5, 1},
        {lifetime_item, "Lifetime", 6, 11, 0, 1},
        {display_item, "Display", 2, 19, 0, 1},
        {environment_item, "Environment", 3 + 6 + 2 + 108, 0, 0, 2},
    };
    for (const expected& e : dialogs) {
        ASSERT_NE(open(e.item), nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), e.caption);
        // One set for the whole dialog, so an edit and a button sharing an identifier are found
        // too.
        std::set<QString> names;
        int edits = 0, checks = 0, radios = 0, pushes = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            bool ok = false;
            // Only controls with a number as object name are counted; labels such as "label1065"
            // and unnamed widgets are passed over.
            w->objectName().toInt(&ok);
            if (!ok)
                continue;
            EXPECT_TRUE(names.insert(w->objectName()).second) << "twice: " << w->objectName().toStdString();
            if (qobject_cast<QLineEdit*>(w))
                edits += 1;
            else if (w->inherits("QCheckBox"))
                checks += 1;
            else if (w->inherits("QRadioButton"))
                radios += 1;
            else if (w->inherits("QPushButton"))
                pushes += 1;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_FALSE(b->text().isEmpty()) << w->objectName().toStdString();
            }
        }
        EXPECT_EQ(edits, e.edits) << e.caption;
        EXPECT_EQ(checks, e.checks) << e.caption;
        EXPECT_EQ(radios, e.radios) << e.caption;
        EXPECT_EQ(pushes, e.pushes) << e.caption;
    }
    open(populations_item);
    // An edit's label is named "label" plus the edit's identifier, and as its buddy it passes its
    // keyboard shortcut on to that edit.
    auto* l = dialog->findChild<QLabel*>("label1065");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text().toStdString(), "Fitness Function:");
    EXPECT_EQ(l->buddy(), control(1065));
}

// The coordinate fields land where the field table puts them: a value
// typed into each reaches a field of its own, and the rows the table names
// apart from the pattern hold their objects.
TEST_F(dialog_test, each_coordinate_field_edits_its_own_coordinate)
{
    world& w = ex->ar.worlds[0];
    // This sets the object counts to 0 as well, so the test also shows that a coordinate can be
    // edited before its object is counted.
    std::memset(&w, 0, sizeof w);
    open(environment_item);
    // Rows times columns, list by list: 32 + 16 + 16 + 12 + 8 + 24 = 108, the size of the grid in
    // the control counts above.
    const int rows[] = {8, 8, 8, 4, 4, 8}, columns[] = {4, 2, 2, 3, 2, 3};
    int value = 1;
    std::set<int> ids;
    for (int list = env_walls; list <= env_starts; ++list)
        for (int k = 0; k < rows[list]; ++k)
            for (int c = 0; c < columns[list]; ++c) {
                int id = coordinate_id(list, k, c);
                ASSERT_TRUE(ids.insert(id).second) << id;
                // The numbers run from 1 to 108 without repeats, so two fields that share or swap
                // a coordinate cannot both pass.
                type(id, std::to_string(value++));
            }
    // Read back in the order of typing: list by list, then object by object, then coordinate by
    // coordinate. A different order here would break the comparison below.
    std::vector<float> seen;
    for (int k = 0; k < 8; ++k)
        for (float v : {w.walls[k].x1, w.walls[k].y1, w.walls[k].x2, w.walls[k].y2})
            seen.push_back(v);
    for (int k = 0; k < 8; ++k)
        for (float v : {w.rounds[k].x, w.rounds[k].y})
            seen.push_back(v);
    for (int k = 0; k < 8; ++k)
        for (float v : {w.srounds[k].x, w.srounds[k].y})
            seen.push_back(v);
    for (int k = 0; k < 4; ++k)
        for (float v : {w.foodzones[k].x, w.foodzones[k].y, w.foodzones[k].radius})
            seen.push_back(v);
    for (int k = 0; k < 4; ++k)
        for (float v : {w.lights[k].x, w.lights[k].y})
            seen.push_back(v);
    for (int k = 0; k < 8; ++k)
        for (float v : {w.starts[k].x, w.starts[k].y, w.starts[k].dir})
            seen.push_back(v);
    // Position k must hold k + 1: y1 of the second wall is at position 5 and holds 6.
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_FLOAT_EQ(seen[k], float(k + 1)) << "coordinate " << k;

    // rows the table gives one by one
    type(1148, "901");
    // Close identifiers need not belong to the same object: 1145 is x of the first round obstacle,
    // 1148 is x1 of the eighth wall and 1153 is x of the second round obstacle.
    type(1151, "902");
    type(1145, "903");
    type(1153, "904");
    type(1352, "905");
    type(1365, "906");
    type(1372, "907");
    EXPECT_FLOAT_EQ(w.walls[7].x1, 901.0f);
    EXPECT_FLOAT_EQ(w.walls[7].y2, 902.0f);
    EXPECT_FLOAT_EQ(w.rounds[0].x, 903.0f);
    EXPECT_FLOAT_EQ(w.rounds[1].x, 904.0f);
    EXPECT_FLOAT_EQ(w.starts[4].x, 905.0f);
    EXPECT_FLOAT_EQ(w.starts[4].y, 906.0f);
    EXPECT_FLOAT_EQ(w.starts[7].dir, 907.0f);
}

} // namespace

namespace {

// Values no run can use, typed into the dialogs: each is taken as typed,
// without a warning, and the next run refuses to start with a warning.
TEST_F(dialog_test, values_no_run_can_use_are_taken_and_the_run_refused)
{
    struct unsound {
        int item, pop, id; // pop: the population shown in "Current Pop."
        const char* text;
        const char* says; // what the run's warning names
    };
    const unsound values[] = {
        // sizes the genome stores were made for
        {populations_item, 0, 1004, "0", "population size"},
        {populations_item, 0, 1007, "0", "population size"},
        {populations_item, 0, 1007, "3", "population size"},
        {populations_item, 0, 1003, "3", "3 populations"},
        {populations_item, 0, 1005, "9", "genome store of population 0"},
        // shapes the networks were made for
        {populations_item, 1, 1076, "999", "network of population 1"},
        {populations_item, 0, 1078, "3", "network of population 0"},
        // a lifetime, an evolution, an arena of nothing
        {lifetime_item, 0, 1093, "0", "epochs"},
        {lifetime_item, 0, 1094, "0", "cycles"},
        {evolution_item, 0, 1084, "0", "generations"},
        {environment_item, 0, 1215, "0", "worlds"},
    };
    for (const unsound& u : values) {
        SCOPED_TRACE(u.id);
        // Each round starts from a fresh experiment, so that the refusal comes from this round's
        // value and not from an earlier one.
        setup_experiment(*ex, two_population_cf);
        open(u.item);
        // Population 0 is shown when the dialog opens, so just the others have to be chosen first.
        if (u.pop)
            type(1006, std::to_string(u.pop));
        type(u.id, u.text);
        // Emptying the list here also makes sure that the warnings read below come from the
        // attempted run.
        EXPECT_EQ(take_warnings(), std::vector<std::string>{});
        EXPECT_EQ(text(u.id), u.text);
        dialog.reset();
        EXPECT_FALSE(run_evolution_command(*ex));
        std::vector<std::string> w = take_warnings();
        // Stops before w[0] is read from an empty list.
        ASSERT_FALSE(w.empty());
        EXPECT_NE(w[0].find(u.says), std::string::npos) << w[0];
        // A refused run must not leave the experiment marked as running.
        EXPECT_EQ(ex->run.run_evolution.load(), 0);
    }
}

} // namespace
