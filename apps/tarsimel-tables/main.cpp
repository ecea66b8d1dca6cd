// tarsimel-tables [DIR]: writes the sensor sample tables and the motor table
// computed from the model of world/table_model.h into DIR.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/version.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace {

// Ends in its own newline because the unknown option message prints it last. The help text repeats
// these two lines, so a change here is needed there too.
const char usage[] = "usage: tarsimel-tables [DIR]\n       tarsimel-tables --help | --version\n";

const char help[] =
    "usage: tarsimel-tables [DIR]\n"
    "       tarsimel-tables --help | --version\n"
    "\n"
    "Writes the sensor sample tables and the motor table into DIR (default: the\n"
    "current directory), computed from a model of a Khepera-sized robot:\n"
    "  wall.sam   walls                 gain 1.0\n"
    "  round.sam  round obstacles       gain 0.9\n"
    "  small.sam  small round obstacles gain 0.8\n"
    "  wall1.sam  dark walls            gain 0.6\n"
    "  wall2.sam  bright walls          gain 1.3\n"
    "  light.sam  ambient light of a point source\n"
    "  motor.sam  rotation and distance of one movement step\n"
    "Existing files of these names are replaced.\n"
    "\n"
    "Units are millimetres (one arena unit) and degrees, counter-clockwise. The\n"
    "robot has radius 27.5; its 8 sensors face, relative to the heading,\n"
    "  sensor 0 -90 (right), 1 -54, 2 -18, 3 18, 4 54, 5 90 (left),\n"
    "  6 -160 (rear right), 7 160 (rear left).\n"
    "Orientation row r holds an object at bearing 2r from the heading\n"
    "(counter-clockwise: 90 is on the left). delta is the angle between a\n"
    "sensor's direction and the object, 0..180.\n"
    "\n"
    "Infrared, d = distance from the robot's body to the object's surface:\n"
    "  s(d) = 1 for d <= 5, ((45 - d) / 40)^2 for 5 < d < 45, 0 from 45 on\n"
    "  a(delta) = cos^2(delta) for delta < 90, else 0\n"
    "  reading = min(1023, round(1023 x gain x s(d) x a(delta)))\n"
    "  tables: 8 values, 180 rows, 20 distances from 5 by 2 (8 180 20 5 2)\n"
    "\n"
    "Ambient light, c = centre distance, dd = max(0, c - 27):\n"
    "  s_l(dd) = (1 / (1 + (dd / 100)^2) - q) / (1 - q) for dd < 500, else 0,\n"
    "            q = 1 / (1 + 5^2)\n"
    "  a_l(delta) = ((1 + cos(delta)) / 2)^2\n"
    "  reading = round(1023 x s_l(dd) x a_l(delta))\n"
    "  table: 8 values, 180 rows, 25 distances from 0 by 20 (8 180 25 0 20)\n"
    "\n"
    "Motor, speed steps l (left) and r (right) -12..12, a wheel moving 0.8 mm\n"
    "per step and speed unit, wheels 53 mm apart:\n"
    "  rotation = (r - l) x 0.8 / 53 radians, in degrees (counter-clockwise\n"
    "             when the right wheel is faster)\n"
    "  distance = (l + r) / 2 x 0.8, stored divided by 10\n"
    "  motor.sam: 25 lines of rotations (line l + 12, column r + 12), then 25\n"
    "  lines of distances / 10, each number written with \"%f\\t\"\n";

} // namespace

// Exits with 2 for a wrong command line and with 1 for an unusable directory, so a script can tell
// them apart.
int main(int argc, char** argv)
{
    std::string dir = ".";
    // Tested first, so even --help with a second argument is a usage error.
    if (argc > 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (argc == 2) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(help, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            print_version(stdout, "tarsimel-tables");
            return 0;
        }
        // A lone "-" passes as a directory name; a directory whose name starts with a dash can be
        // given as ./-name.
        if (argv[1][0] == '-' && argv[1][1] != '\0') {
            std::fprintf(stderr, "tarsimel-tables: unknown option %s\n%s", argv[1], usage);
            return 2;
        }
        dir = argv[1];
    }

    // A clear word about the directory before any table is written.
    struct stat st;
    // stat follows symbolic links, so a link to a directory is accepted.
    if (stat(dir.c_str(), &st) != 0) {
        std::fprintf(stderr, "tarsimel-tables: cannot write into %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    // Needs its own test, since a writable plain file would pass the access check below.
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "tarsimel-tables: cannot write into %s: not a directory\n", dir.c_str());
        return 1;
    }
    if (access(dir.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "tarsimel-tables: cannot write into %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }

    // Any later failure is the tables' own fatal error.
    write_model_tables(dir.c_str());
    return 0;
}
