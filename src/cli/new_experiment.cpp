/*
 * Makes a new experiment directory by copying an example's files and then writing the model tables
 * beside them, or lists the examples. new_experiment_command checks the arguments, the example's
 * name and the target before it writes anything, so a refusal at those steps leaves the disk as it
 * was. example_names decides what counts as an example both for the listing and for the choice.
 */
#include "cli/new_experiment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "world/table_model.h"

namespace fs = std::filesystem;

namespace {

const char new_usage[] =
    "usage: tarsimel-run new DIR [--from EXAMPLE]\n"
    "       tarsimel-run new --list\n";

// The first line of an example's README, without its heading mark and the
// example's name.
std::string summary_of(const fs::path& example)
{
    // A README that is missing or empty leaves line empty, which gives an empty summary and no
    // error.
    std::ifstream in(example / "README.md");
    std::string line;
    std::getline(in, line);
    size_t start = line.find_first_not_of("# ");
    if (start == std::string::npos)
        return std::string();
    line = line.substr(start);
    const std::string name = example.filename().string() + ": ";
    // "# avoid: turns from walls" has lost its "# " by now; for the example avoid the prefix
    // "avoid: " goes too, leaving "turns from walls". A line without that prefix is kept whole.
    if (line.compare(0, name.size(), name) == 0)
        line = line.substr(name.size());
    return line;
}

int list_examples(const std::string& examples)
{
    std::vector<std::string> names = example_names(examples);
    if (names.empty()) {
        std::fprintf(stderr, "tarsimel-run: no examples in %s\n", examples.c_str());
        return 1;
    }
    // The longest name sets the column width, so the summaries line up.
    size_t width = 0;
    for (const std::string& n : names)
        width = std::max(width, n.size());
    for (const std::string& n : names)
        std::printf("%-*s  %s\n", static_cast<int>(width), n.c_str(), summary_of(fs::path(examples) / n).c_str());
    return 0;
}

} // namespace

std::string examples_directory()
{
    std::error_code ec;
    // The link gives the full path of the running program, whatever the current directory.
    // Dropping the program's name and then its directory turns /opt/t/bin/tarsimel-run into
    // /opt/t, to which the share path is added. If the link cannot be read, the fallback is
    // relative to the current directory.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "share/tarsimel/examples";
    return (exe.parent_path().parent_path() / "share" / "tarsimel" / "examples").string();
}

std::vector<std::string> example_names(const std::string& examples)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields no entries instead of an exception,
    // so callers see an empty list.
    for (const fs::directory_entry& e : fs::directory_iterator(examples, ec))
        if (fs::is_regular_file(e.path() / "robot.cf"))
            names.push_back(e.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

int new_experiment_command(const std::vector<std::string>& args)
{
    const std::string examples = examples_directory();
    std::string dir, from = "avoid";
    // Arguments act from left to right: --help and --list return as soon as they are reached, so a
    // faulty argument before them is reported first and one after them is never looked at.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(new_usage, stdout);
            return 0;
        } else if (args[i] == "--list") {
            return list_examples(examples);
        } else if (args[i] == "--from") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "tarsimel-run: --from needs an example\n%s", new_usage);
                return 2;
            }
            // Takes the next argument as it is, even one starting with a dash; the lookup among
            // the names judges it later. If --from is repeated, the last one counts.
            from = args[++i];
        } else if (args[i].empty() || args[i][0] == '-' || !dir.empty()) {
            std::fprintf(stderr, "tarsimel-run: unexpected '%s' after new\n%s", args[i].c_str(), new_usage);
            return 2;
        } else {
            dir = args[i];
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "tarsimel-run: new needs a directory\n%s", new_usage);
        return 2;
    }

    std::vector<std::string> names = example_names(examples);
    // Only a listed name passes, so a path such as ../other is refused here and not joined to the
    // examples directory.
    if (std::find(names.begin(), names.end(), from) == names.end()) {
        std::fprintf(stderr, "tarsimel-run: no example '%s' in %s; the examples are:\n", from.c_str(),
                     examples.c_str());
        for (const std::string& n : names)
            std::fprintf(stderr, "  %s\n", n.c_str());
        return 2;
    }

    // Never mix a new experiment into one that is there already.
    std::error_code ec;
    // An empty directory that exists is accepted. One whose content cannot be read counts as not
    // empty and is refused. If exists itself fails it returns false, and create_directories then
    // meets the trouble and reports it.
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
        std::fprintf(stderr, "tarsimel-run: %s exists and is not an empty directory\n", dir.c_str());
        return 1;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "tarsimel-run: cannot make %s\n%s: %s\n", dir.c_str(), dir.c_str(), ec.message().c_str());
        return 1;
    }
    // Only the regular files at the top of the example are copied; its subdirectories are passed
    // over.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(examples) / from)) {
        if (!e.is_regular_file())
            continue;
        fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), ec);
        // Files copied before the failure stay, so another try needs the directory emptied first.
        if (ec) {
            std::fprintf(stderr, "tarsimel-run: cannot copy %s\n%s: %s\n", e.path().filename().c_str(),
                         (fs::path(dir) / e.path().filename()).c_str(), ec.message().c_str());
            return 1;
        }
    }
    write_model_tables(dir.c_str());
    std::printf("made %s from the example %s: run  tarsimel-run -C %s evolve\n", dir.c_str(), from.c_str(),
                dir.c_str());
    return 0;
}
