// Loading a file chosen by the user, dispatched by its extension.
#pragma once

struct experiment;

// Object kinds of the "Select Object" choice for sample files.
enum sample_kind { no_kind = 0, wall_kind = 1, round_kind = 2, small_kind = 3, light_kind = 4 };

// Loads name as a configuration, genome, statistics, environment or sample
// file by its last three characters; sel_object chooses the table a ".sam"
// file goes to. Anything not handled is a warning naming the file.
void load_file(experiment& ex, const char* name, int sel_object);
