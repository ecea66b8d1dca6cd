// The record every run keeps beside its results: what was run (command
// line, version, host), with which parameters (every one after --set, and
// the configuration file's text), when and how it ended, and every file it
// wrote with its size and SHA-256. A JSON file, written whole.
//
// Written at the start with "running" and rewritten at the end, so that a
// run killed or ended by an error leaves a record that says it did not
// finish; an error shown through the message boxes rewrites it as "failed"
// with the message first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct experiment;

struct run_record {
    std::string name; // the record's file: run-ACTION.json, run-evolveS<seed>.json
    std::string action;
    std::vector<std::string> command_line;
    std::string directory;
    std::string host;
    std::string started, ended; // UTC, ISO 8601
    std::vector<int> seeds;
    int jobs = 1, threads = 1;
    int replication = -1;        // evolve --replication K
    std::string parameters_json; // identifier -> value, as --set reads it
    std::string cf_text;
    std::string status = "running"; // completed, stopped, refused, failed
    int stopped_generation = -1;
    std::string message;
    struct file {
        std::string name;
        uint64_t size = 0;
        std::string sha256;
    };
    std::vector<file> files;
};

// The record's file name of an action: "run-ACTION.json", and for an
// evolution of one replication alone "run-evolveS<seed>.json", so that
// tasks of one directory never share one.
std::string record_name(const std::string& action, int seed_alone = -1);

// Whether name is a run record: not a result file, replaced by every run.
bool is_record_name(const std::string& name);

// Fills the record for ex as it is now and writes it with "running"; the
// record becomes the one an error marks as failed.
void begin_record(run_record& r, const experiment& ex, const std::string& action,
                  const std::vector<std::string>& command_line);

// Ends the record: the status, the files (hashed now) and the end time,
// and writes it. No record is current any more.
void end_record(run_record& r, const std::string& status, const std::vector<std::string>& files);

// The current record rewritten as "failed" with the message: for the error
// path, before the program ends. Once only; safe from any thread.
void fail_current_record(const char* text, const char* detail);

// The record's JSON text.
std::string record_text(const run_record& r);

// The short summary of the latest record of the working directory, for
// info: nothing when there is none.
void print_last_record(std::FILE* out);

// Warns when the parameters of ex that shape the result files (ngenerations,
// popsize, ...) differ from those the record of the evolution that wrote
// them says; reading names what reads them ("test-best", "merge-stats").
// The records of replications run alone for the seeds, else the record of
// the run of every seed; none, no warning.
void warn_record_differences(const experiment& ex, const char* reading, const std::vector<int>& seeds);
