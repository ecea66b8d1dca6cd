// The sensor and motor model behind the generated tables. No tables measured
// on a real robot come with the program, so the sample tables and the motor
// table are computed from this model; the robot stand-in answers with the
// same readings, so sampling objects with it gives the same tables back.
//
// Units: arena units are millimetres; angles are degrees, counter-clockwise.
// A bearing is the direction of an object relative to the robot's heading,
// counter-clockwise: 0 straight ahead, 90 on the left, 270 (-90) on the
// right. Orientation row r of a table holds the object at bearing 2r.
//
// Robot: a Khepera-sized disc of radius 27.5. Its eight sensors (infrared
// proximity and ambient light share them) face, relative to the heading,
//
//   sensor    0    1    2    3    4    5    6     7
//   angle   -90  -54  -18   18   54   90  -160  160
//   side    right ---- front arc ---->  left  rear right  rear left
//
// so sensors 0..5 sweep the front from the right side to the left side and 6
// and 7 look backwards. Each sensor's mirror image across the heading is
// mirror_sensor(k): 0-5, 1-4, 2-3, 6-7. Every table is left/right symmetric:
// sensor k at bearing b reads what mirror_sensor(k) reads at bearing -b.
//
// Infrared proximity, for an object whose surface is at edge distance d from
// the robot's body (the table distance) and at angle delta from the sensor's
// direction (0..180):
//
//   s(d)     = 1                                      d <= 5
//            = ((45 - d) / (45 - 5))^2                5 < d < 45
//            = 0                                      d >= 45
//   a(delta) = cos^2(delta) for delta < 90, else 0
//   reading  = min(1023, round(1023 x gain x s(d) x a(delta)))
//
// with gain 1.0 for a wall, 0.9 for a round obstacle, 0.8 for a small round
// obstacle, and 0.6 for a dark wall and 1.3 for a bright wall (the wall
// variants of the alternate-walls experiments). Readings fall with distance
// and angle and are zero from 45 on: just past the last distance of the
// tables, which hold 20 distances from 5 by 2 (header 8 180 20 5 2).
//
// Ambient light from a point source at centre distance c, taken from the
// body as dd = max(0, c - 27) (the light lookup's own offset):
//
//   s_l(dd)  = (1 / (1 + (dd / 100)^2) - q) / (1 - q)    dd < 500, else 0
//              with q = 1 / (1 + (500 / 100)^2), so s_l(0) = 1, s_l(500) = 0
//   a_l(delta) = ((1 + cos(delta)) / 2)^2
//   reading  = round(1023 x s_l(dd) x a_l(delta))
//
// The light table holds 25 distances from 0 by 20 (header 8 180 25 0 20):
// row t is read for c - 27 in [20t, 20t + 20), which is how the light lookup
// indexes it.
//
// Motor: differential drive, a wheel moves 0.8 mm per movement step and per
// speed unit, and the wheels are 53 mm apart. For speed steps l (left) and r
// (right), -12..12:
//
//   rotation = (r - l) x 0.8 / 53 radians, in degrees (counter-clockwise
//              when the right wheel is faster)
//   distance = (l + r) / 2 x 0.8, stored divided by 10
//
// so both speeds 0 give exactly (0, 0), equal speeds no rotation and equal
// and opposite speeds no displacement.
#pragma once

#include "core/robot_geometry.h"
#include "world/tables.h"

constexpr int model_sensors = 8;
constexpr int model_max_reading = 1023;

constexpr double model_ir_saturation = 5.0; // edge distance of a full reading
constexpr double model_ir_range = 45.0;     // edge distance where readings reach 0

constexpr double model_light_body = 27.0;   // subtracted from the centre distance
constexpr double model_light_scale = 100.0; // distance at which 1/(1+x^2) halves
constexpr double model_light_range = 500.0; // distance where readings reach 0

constexpr double model_wheel_step = 0.8;  // mm per movement step and speed unit
constexpr double model_wheel_base = 53.0; // mm between the wheels

// Headers of the generated tables: nvalues, nrows, nturns, initdist,
// interdist.
constexpr int model_ir_header[5] = {8, 180, 20, 5, 2};
constexpr int model_light_header[5] = {8, 180, 25, 0, 20};

// Object kinds of the infrared model.
enum ir_object { ir_wall, ir_round, ir_small, ir_dark_wall, ir_bright_wall };

// The kind's factor on the readings.
double ir_gain(ir_object kind);

// Direction of sensor k relative to the heading, degrees.
double sensor_angle(int k);

// The sensor facing the mirror image of sensor k's direction.
int mirror_sensor(int k);

// The 8 infrared readings for one object at edge distance d and bearing b.
void ir_readings(ir_object kind, double d, double b, int out[model_sensors]);

// The 8 ambient-light readings for a light at centre distance c and bearing b.
void light_readings(double c, double b, int out[model_sensors]);

// Motor table entry for speed steps left and right: [0] rotation in degrees,
// [1] distance / 10.
void motor_entry(int left, int right, float out[2]);

// Whole tables: header and every row from the model, rows past nturns zero.
void fill_ir_table(sample_table& table, ir_object kind);
void fill_light_table(sample_table& table);
void fill_motor_table(motor_table& motor);

// Allocates the four sample tables and fills them and the motor table from
// the model: what tarsimel-tables writes for wall, round, small and light.
void fill_model_tables(sample_tables& tables);

// Writes a motor file as load_motor_table reads it: 25 lines of rotations,
// then 25 lines of distances / 10, each number with "%f\t". Fatal when the
// file cannot be opened.
void save_motor_table(const char* path, const motor_table& motor);

// Writes every table file of the model into dir: "wall.sam", "round.sam",
// "small.sam", "wall1.sam", "wall2.sam", "light.sam" and "motor.sam",
// replacing files of those names. A file that cannot be written is fatal.
void write_model_tables(const char* dir);
