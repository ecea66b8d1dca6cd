/*
 * Turns the real robot in place beside an object and stores its sensor readings as one distance of
 * a sample table, later saved to a file. GO corrects the settings in place, writes the table
 * header and runs one turn, so each distance needs its own GO. The sample kind picks the table and
 * file, while sel_object separately picks the sensors read. Saving clears the kind, so GO is
 * refused until one is chosen again.
 */
#include "robot/sampling.h"

#include <cstdio>

#include "core/messages.h"

sample_table* sample_table_of(sample_tables& tables, int kind)
{
    switch (kind) {
    case wall_kind:
        return &tables.wall;
    case round_kind:
        return &tables.obst;
    case small_kind:
        return &tables.sobst;
    case light_kind:
        return &tables.light;
    }
    return nullptr;
}

// Must name a file for each kind that has a table: saving checks only the table for null.
const char* sample_file_of(int kind)
{
    switch (kind) {
    case wall_kind:
        return "wall.sam";
    case round_kind:
        return "round.sam";
    case small_kind:
        return "small.sam";
    case light_kind:
        return "light.sam";
    }
    return nullptr;
}

int sample_object(robot_link& link, int t, sample_table& table, int sel_object, int baudrate, int pause_ms)
{
    const char* turning = baudrate >= 38400 ? "D,-2,2\r" : "D,-1,1\r";
    char reply[reply_capacity];
    char status[32];
    int* row = table.row(t);
    // Each angle owns 8 consecutive ints: r = 45 is 90 degrees and fills row[360] to row[367]. A
    // reply that does not match leaves the old values there.
    for (int r = 0; r < 180; ++r) {
        // A stop leaves the turn where it is; the robot still stops.
        if (link_stopping(link)) {
            robot_exchange(link, "D,0,0\r", reply, sizeof reply);
            return 1;
        }
        if (sel_object == light_kind) {
            robot_exchange(link, "O\r", reply, sizeof reply);
            parse_reply(reply, "\no,%d,%d,%d,%d,%d,%d,%d,%d", row + r * 8, 8);
        } else if (sel_object != no_kind) {
            robot_exchange(link, "N\r", reply, sizeof reply);
            parse_reply(reply, "\nn,%d,%d,%d,%d,%d,%d,%d,%d", row + r * 8, 8);
        }
        robot_exchange(link, turning, reply, sizeof reply);
        std::snprintf(status, sizeof status, "angle %d", 2 * r);
        show_status(status);
        link_wait(link, pause_ms);
    }
    // The turning command goes out once more after the last reading, at 358 degrees, to close the
    // circle before the wheels stop.
    robot_exchange(link, turning, reply, sizeof reply);
    link_wait(link, pause_ms);
    show_status("angle 360");
    robot_exchange(link, "D,0,0\r", reply, sizeof reply);
    // A stop during the last step may have cut its reply or pause short, so it also returns 1.
    return link_stopping(link) ? 1 : 0;
}

int sample_go(robot_link& link, sample_settings& s, sample_tables& tables, int sel_object, const params& par)
{
    sample_table* table = sample_table_of(tables, s.sample_kind);
    if (!table)
        return -1;
    if (s.sample_nturns > table_distances) {
        s.sample_nturns = table_distances;
        show_warning("you can sample up to 30 distances");
    }
    // Zero distances would sample distance -1.
    if (s.sample_nturns < 1) {
        show_warning("you can sample from 1 to 30 distances: set n. turns");
        return -1;
    }
    // Start-up refuses a table whose distances are all in one place.
    if (s.sample_interval < 1) {
        show_warning("the distances need an interval of at least 1: set interval");
        return -1;
    }
    // Runs after the distance checks, so the count is 1 to 30 here: 45 distances with turn 40
    // become 30 and 29.
    if (s.sample_turn >= s.sample_nturns) {
        s.sample_turn = s.sample_nturns - 1;
        show_warning("you can sample up to n.turns distances");
    }
    if (s.sample_turn < 0)
        s.sample_turn = 0;
    // A table never loaded would be saved without its samples.
    if (table->header[0] <= 0 || table->header[1] <= 0) {
        table->header[0] = 8;
        table->header[1] = 180;
    }
    table->header[2] = s.sample_nturns;
    table->header[3] = s.sample_initdist;
    table->header[4] = s.sample_interval;
    return sample_object(link, s.sample_turn, *table, sel_object, par.baudrate, par.pause);
}

void sample_save_table(sample_settings& s, sample_tables& tables)
{
    sample_table* table = sample_table_of(tables, s.sample_kind);
    if (table) {
        save_sample_table(sample_file_of(s.sample_kind), *table);
        char status[64];
        std::snprintf(status, sizeof status, "saved file %s", sample_file_of(s.sample_kind));
        show_status(status);
    }
    // Cleared last, since the table and file name are looked up from the kind.
    s.sample_kind = no_kind;
    s.sample_save = 0;
}
