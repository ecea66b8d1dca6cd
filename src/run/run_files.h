// The result files of a run, told by their names and the parameters: which
// files an evolution or a tournament in the working directory writes. The
// runner uses them to refuse overwriting an earlier run's results and to
// list the files a run wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "evo/hooks.h"

struct experiment;

// Whether name is a file this run (an evolution or a tournament) may write. fresh: the run starts it anew,
// so one already there would be lost or mixed with this run's lines (a
// continued run extends its fitness, statistics and best-individual files
// and reads its start generation: those are not fresh).
// replication: >= 0 for an evolution of that replication alone (seed +
// replication), which writes its own files and its exact statistics but no
// "stat.fit"; -1 for all of them.
bool run_writes(const experiment& ex, run_kind kind, const std::string& name, bool& fresh, int replication = -1);

// The fresh files of an evolution that exist already, sorted by name.
std::vector<std::string> files_in_the_way(const experiment& ex, int replication = -1);

// Removes the files files_in_the_way lists, before a run that replaces
// them writes anything: a run stopped early then leaves none of the earlier
// run's files beside its own, and a file the earlier run appended to starts
// empty. Only regular files go: a directory or a link of such a name stays,
// for the run to meet as it would without this. Returns
// false after a warning naming a file that could not be removed.
bool remove_replaced_files(const experiment& ex, int replication = -1);

// What the run's files were before it started.
struct file_state {
    std::string name;
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
};
std::vector<file_state> snapshot_run_files(const experiment& ex, run_kind kind, int replication = -1);

// The run's files created or changed since the snapshot, sorted by name.
std::vector<std::string> run_files_written(const experiment& ex, run_kind kind, const std::vector<file_state>& before,
                                           int replication = -1);
