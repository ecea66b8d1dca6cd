// The generated parts of the configuration reference (docs/configuration.md):
// the parameter tables, from the parameter table, and a worked example, from
// a configuration file. Each part sits between the lines
// "<!-- begin generated: NAME -->" and "<!-- end generated: NAME -->".
#pragma once

#include <string>

// One table per line of the file: letter, identifier, type, default, valid
// values and meaning of every parameter.
std::string parameter_reference();

// The file cf_text (named cf_name), then every token of it with the
// parameter it sets and the value stored.
std::string example_reference(const std::string& cf_text, const std::string& cf_name);

// doc with its generated parts made again; fault tells a missing marker.
std::string updated_reference(const std::string& doc, const std::string& cf_text, const std::string& cf_name,
                              std::string& fault);

// The hidden action "reference DOC CF": rewrites DOC's generated parts from
// the table and the example CF. Returns the exit status.
int write_reference(const char* doc_path, const char* cf_path);
