// Sensor sample tables, one per object kind (wall, round obstacle, small
// round obstacle, light): for each sampled distance and each of 180
// orientations, the raw reading of the 8 sensors. And the motor table: the
// rotation and distance of one movement step for each pair of wheel speeds.
#pragma once

#include <vector>

constexpr int table_distances = 30; // row arrays of a sample table
constexpr int table_cells = 1440;   // 180 orientations x 8 sensors
constexpr int motor_steps = 25;     // wheel speed steps -12..12

// Object kinds of the sample tables, as "Select Object" and sampling name
// them.
enum sample_kind { no_kind = 0, wall_kind = 1, round_kind = 2, small_kind = 3, light_kind = 4 };

struct sample_table {
    // nvalues, nrows, nturns, initdist, interdist
    int header[5] = {};
    // 30 x 1440 raw readings: distance t, orientation r, sensor v at
    // t * 1440 + r * 8 + v
    std::vector<int> rows;

    int nturns() const { return header[2]; }
    int initdist() const { return header[3]; }
    int interdist() const { return header[4]; }
    const int* row(int t) const { return rows.data() + t * table_cells; }
    int* row(int t) { return rows.data() + t * table_cells; }
};

struct motor_table {
    // [left + 12][right + 12]: element 0 rotation in degrees, element 1
    // distance / 10 of one movement step
    float entry[motor_steps][motor_steps][2];
};

struct sample_tables {
    sample_table wall;
    sample_table obst;  // round obstacles and the other robot
    sample_table sobst; // small round obstacles
    sample_table light;
    motor_table motor;
};

// Creates the four tables, zero-filled, and the motor table.
void alloc_sample_tables(sample_tables& tables);

// Reads "motor.sam" from the working directory; fatal when missing.
void load_motor_table(motor_table& motor);

// Reads a sample file into a table; every fault is fatal.
void load_sample_table(const char* path, sample_table& table);

// Writes a sample file; fatal when it cannot be opened.
void save_sample_table(const char* path, const sample_table& table);
