// A world is one simulated arena: walls, round obstacles, small round
// obstacles the gripper can carry, target areas, lights, starting positions
// and landmarks. Five are kept at once; each is stored in an environment file
// of a numbered series ("%s%d.env").
#pragma once

constexpr int max_worlds = 5;
constexpr int max_objects = 20;
constexpr int max_starts = 50;

struct wall_segment {
    float x1, y1, x2, y2;
}; // parallel to an axis, x1 <= x2, y1 <= y2
struct round_obstacle {
    float x, y;
};
struct small_obstacle {
    float x, y, carried;
}; // carried 1.0 while in the gripper
struct target_area {
    float x, y, radius;
};
struct light_source {
    float x, y;
};
struct start_position {
    float x, y, dir, spare[2];
};
struct landmark {
    float x, y, size, shape, colour, ldist;
}; // shape 0 disc, 1 bar along x, 2 bar along y

struct world {
    int dimx, dimy; // largest wall x and y, truncated
    wall_segment walls[max_objects];
    float round_radius;
    float sround_radius;
    round_obstacle rounds[max_objects];
    small_obstacle srounds[max_objects];
    float grip_event; // 0 none, 1 picked, 2 picked and put back, 3 released
    float grip_x, grip_y;
    float drop_x, drop_y;
    target_area foodzones[max_objects];
    light_source lights[max_objects];
    start_position starts[max_starts];
    landmark landmarks[max_objects];
    int nstarts;
    int nwalls;
    int nrounds;
    int nsrounds;
    int nfoodzones;
    int nlights;
    int nlandmarks;
};

// What the last load of a series found, for the check before a run: how
// many of its worlds were read, and the file that stopped it.
struct world_series_status {
    int nread = -1;        // worlds 1..nread were read; -1: not loaded from files
    char failed[300] = ""; // the file that could not be opened or was refused
    int failed_errno = 0;  // why it could not be opened; 0 when it was refused
};

// Every field of the five records to zero.
void init_worlds(world worlds[max_worlds]);

// Reads worlds 1..nworlds of the series named by envfile (its name without
// the last five characters, then "%d.env"). nworlds above 5 is limited to 5,
// with a warning. Returns 1 when all were read, -1 at the first that cannot
// be opened or is refused (a count outside a list's capacity, a landmark
// shape other than 0, 1 or 2; each refusal is a warning naming the file).
// Worlds read before stay replaced, the failing one and those after keep
// their contents; nworlds is otherwise unchanged. A file without its END
// mark is kept, with a warning that says where the reading stopped. status,
// when given, receives what the load found.
int load_worlds(world worlds[max_worlds], int& nworlds, const char* envfile, world_series_status* status = nullptr);

// The file name of world k (1-based) of the series named by envfile.
void world_file_name(char* name, int size, const char* envfile, int k);

// Writes worlds 1..nworlds of the series; a file that cannot be opened is a
// warning and the others are still written.
void save_worlds(const world worlds[max_worlds], int nworlds, const char* envfile);

// dimx and dimy from the walls.
void compute_extent(world& w);
