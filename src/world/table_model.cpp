/*
 * Computes infrared, light and motor tables from closed formulas and writes them to files. Each
 * reading is a distance factor times an angle factor, scaled and rounded by to_reading; the fill
 * functions evaluate this for each table distance and for 180 bearings two degrees apart. The same
 * reading functions serve single queries and whole tables, so both agree. Tables can be filled in
 * memory or saved under a directory.
 */
#include "world/table_model.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/robot_geometry.h"
#include "core/messages.h"
#include "core/result_files.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double sensor_angles[model_sensors] = {-90, -54, -18, 18, 54, 90, -160, 160};

// Angle between a sensor's direction and a bearing, folded into 0..180 so
// that mirror images give the very same value.
double off_axis(double bearing, double sensor)
{
    // The fold needs the wrapped difference in 0..360: bearing 350 against the sensor at 18
    // differs by 332, which folds to 28.
    double a = wrap_angle(bearing - sensor);
    return a > 180.0 ? 360.0 - a : a;
}

int to_reading(double v)
{
    // Rounds half up and clamps before the cast, so an oversized value never reaches the int
    // conversion. A bright wall at full strength gives 1.3 x 1023 = 1329.9, rounded to 1330 and
    // cut to 1023.
    double r = std::floor(v * model_max_reading + 0.5);
    if (!(r > 0)) // also a NaN from a NaN bearing
        return 0;
    return r >= model_max_reading ? model_max_reading : static_cast<int>(r);
}

double ir_distance_factor(double d)
{
    if (d <= model_ir_saturation)
        return 1.0;
    if (d >= model_ir_range)
        return 0.0;
    // Falls from 1 to 0 across the range, squared: at d = 25 the ratio is 20 / 40 = 0.5 and the
    // factor 0.25.
    double f = (model_ir_range - d) / (model_ir_range - model_ir_saturation);
    return f * f;
}

double ir_angle_factor(double delta)
{
    // Without this cut the squared cosine would rise again past 90 degrees and a sensor would see
    // objects behind it.
    if (delta >= 90.0)
        return 0.0;
    double c = std::cos(delta * pi / 180.0);
    return c * c;
}

double light_distance_factor(double dd)
{
    if (dd < 0)
        dd = 0;
    if (dd >= model_light_range)
        return 0.0;
    double x = dd / model_light_scale;
    double xr = model_light_range / model_light_scale;
    // q is what the raw curve still has at the range limit, 1/26. Subtracting it and rescaling
    // makes the curve reach 0 there without a step, while staying 1 at distance 0. At dd = 100 the
    // result is (0.5 - 0.0385) / 0.9615 = 0.48.
    double q = 1.0 / (1.0 + xr * xr);
    return (1.0 / (1.0 + x * x) - q) / (1.0 - q);
}

double light_angle_factor(double delta)
{
    // Unlike the infrared factor this has no cut at 90 degrees: it is 0.25 there and reaches 0
    // only directly behind the sensor.
    double h = (1.0 + std::cos(delta * pi / 180.0)) * 0.5;
    return h * h;
}

void start_table(sample_table& table, const int header[5])
{
    for (int i = 0; i < 5; ++i)
        table.header[i] = header[i];
    // Clears the whole capacity, not just the rows in use, so rows past nturns are zero even when
    // the table held other data before.
    table.rows.assign(static_cast<size_t>(table_distances) * table_cells, 0);
}

} // namespace

double ir_gain(ir_object kind)
{
    switch (kind) {
    case ir_wall:
        return 1.0;
    case ir_round:
        return 0.9;
    case ir_small:
        return 0.8;
    case ir_dark_wall:
        return 0.6;
    case ir_bright_wall:
        return 1.3;
    }
    return 1.0;
}

double sensor_angle(int k) { return sensor_angles[k]; }

// Front sensors pair to a sum of 5 and rear ones to 13, so 1 gives 4 and 6 gives 7.
int mirror_sensor(int k) { return k < 6 ? 5 - k : 13 - k; }

void ir_readings(ir_object kind, double d, double b, int out[model_sensors])
{
    // Gain and distance are common to the eight sensors, only the angle differs. A round object at
    // d = 25 and bearing 18 faces sensor 3 squarely: 0.9 x 0.25 x 1023 = 230.2, read as 230.
    double s = ir_gain(kind) * ir_distance_factor(d);
    for (int k = 0; k < model_sensors; ++k)
        out[k] = to_reading(s * ir_angle_factor(off_axis(b, sensor_angles[k])));
}

void light_readings(double c, double b, int out[model_sensors])
{
    double s = light_distance_factor(c - model_light_body);
    for (int k = 0; k < model_sensors; ++k)
        out[k] = to_reading(s * light_angle_factor(off_axis(b, sensor_angles[k])));
}

void motor_entry(int left, int right, float out[2])
{
    // Integer sums first, so that equal or opposite speeds give exact zeros.
    int turn = right - left;
    int sum = left + right;
    // For left 0 and right 10 the rotation is 10 x 0.8 / 53 radians, about 8.65 degrees, and the
    // stored distance 0.4.
    out[0] = static_cast<float>(turn * model_wheel_step / model_wheel_base * 180.0 / pi);
    out[1] = static_cast<float>(sum * model_wheel_step * 0.5 / 10.0);
}

void fill_ir_table(sample_table& table, ir_object kind)
{
    start_table(table, model_ir_header);
    for (int t = 0; t < table.nturns(); ++t) {
        double d = table.initdist() + t * table.interdist();
        int* row = table.row(t);
        for (int r = 0; r < 180; ++r)
            ir_readings(kind, d, 2.0 * r, row + r * model_sensors);
    }
}

void fill_light_table(sample_table& table)
{
    start_table(table, model_light_header);
    for (int t = 0; t < table.nturns(); ++t) {
        // light_readings subtracts the body offset again, so row t is computed for exactly 20t:
        // row 3 for 60.
        double c = table.initdist() + t * table.interdist() + model_light_body;
        int* row = table.row(t);
        for (int r = 0; r < 180; ++r)
            light_readings(c, 2.0 * r, row + r * model_sensors);
    }
}

void fill_motor_table(motor_table& motor)
{
    for (int i = 0; i < motor_steps; ++i)
        for (int j = 0; j < motor_steps; ++j)
            motor_entry(i - 12, j - 12, motor.entry[i][j]);
}

void save_motor_table(const char* path, const motor_table& motor)
{
    replacing_file file;
    FILE* out = begin_replacing(file, path);
    if (!out)
        show_errorf_detail(system_detail(path, errno).text, "I cannot open file %s", path);
    // The value index is the outermost loop because the file holds all rotations before the first
    // distance.
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < motor_steps; ++i) {
            for (int j = 0; j < motor_steps; ++j)
                std::fprintf(out, "%f\t", motor.entry[i][j][e]);
            std::fprintf(out, "\n");
        }
    if (!finish_replacing(file))
        show_errorf_detail(system_detail(path, errno).text, "I cannot write file %s", path);
}

void fill_model_tables(sample_tables& tables)
{
    alloc_sample_tables(tables);
    fill_ir_table(tables.wall, ir_wall);
    fill_ir_table(tables.obst, ir_round);
    fill_ir_table(tables.sobst, ir_small);
    fill_light_table(tables.light);
    fill_motor_table(tables.motor);
}

void write_model_tables(const char* dir)
{
    // One table is reused for each file; start_table resets its header and rows, so nothing
    // carries over from the kind before.
    auto table = std::make_unique<sample_table>();
    struct ir_file {
        const char* name;
        ir_object kind;
    };
    const ir_file ir_files[] = {
        {"wall.sam", ir_wall},       {"round.sam", ir_round},       {"small.sam", ir_small},
        {"wall1.sam", ir_dark_wall}, {"wall2.sam", ir_bright_wall},
    };
    const std::string prefix = std::string(dir) + "/";
    for (const ir_file& f : ir_files) {
        fill_ir_table(*table, f.kind);
        save_sample_table((prefix + f.name).c_str(), *table);
    }
    fill_light_table(*table);
    save_sample_table((prefix + "light.sam").c_str(), *table);

    auto motor = std::make_unique<motor_table>();
    fill_motor_table(*motor);
    save_motor_table((prefix + "motor.sam").c_str(), *motor);
}
