/*
 * Builds the Markdown tables of the configuration reference and puts them into the document.
 * write_reference reads the document and the example file, lets updated_reference exchange the two
 * marked blocks, and writes the document only if its text changed. parameter_reference walks the
 * parameter table, while example_reference splits the example into lines and tokens and looks each
 * token up in the section its line belongs to. Failures inside the document travel as text in
 * fault, which has to be empty on entry because success leaves it untouched.
 */
#include "cli/reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/param_table.h"
#include "core/params.h"

namespace {

// Each title ends its own line; parameter_reference adds the blank line that Markdown needs before
// a table. A value outside the enumerators gives an empty title.
const char* section_title(param_section s)
{
    switch (s) {
    case section_general:
        return "### general: line 1\n";
    case section_pop:
        return "### pop: one line per population, population 0 first\n";
    case section_ev:
        return "### ev: evolution, the line after the pop lines\n";
    case section_life:
        return "### life: lifetime of an individual, the next line\n";
    case section_display:
        return "### display: the last line\n";
    }
    return "";
}

// Sets each letter in its own backquotes and leaves commas and spaces outside them, so that
// alternatives such as a,b read as two separate keys.
std::string letter_cell(const param_row& r)
{
    if (r.letter[0] == '\0')
        return "(none)";
    std::string text;
    for (const char* c = r.letter; *c; ++c) {
        if (*c == ',' || *c == ' ') {
            text += *c;
            continue;
        }
        text += std::string("`") + *c + "`";
    }
    return text;
}

// Keeps empty lines inside the text, because the position of a line decides its section. A final
// newline adds no extra line, and a carriage return at the end of a line is dropped.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Only spaces separate tokens. Runs of spaces yield no empty token, which the callers rely on when
// they read t[0] unchecked.
std::vector<std::string> tokens_of(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// The value a token stores, as the reader converts it.
std::string stored_value(const param_row& r, const std::string& token)
{
    // A flag is decided by its first character alone. For a number that character is the key, so
    // conversion starts one further on: N2 stores 2. An integer stops at the first character that
    // is no digit, so N12.7 shows 12, and a key without digits shows 0.
    if (r.form != form_number)
        return std::to_string(param_flag_value(r, token[0]));
    if (r.type == type_float)
        return param_value_text(std::strtod(token.c_str() + 1, nullptr), type_float);
    return param_value_text(static_cast<double>(std::strtol(token.c_str() + 1, nullptr, 10)), type_int);
}

// Exchanges the text between the first begin line and the first end line and keeps both markers,
// so the next run finds them again. On failure doc is unchanged. The newline is part of the search
// text, so a marker with anything after it on its line is not found, and text must end in a
// newline to keep the end marker on a line of its own.
bool replace_block(std::string& doc, const std::string& name, const std::string& text, std::string& fault)
{
    const std::string begin = "<!-- begin generated: " + name + " -->\n";
    const std::string end = "<!-- end generated: " + name + " -->\n";
    size_t b = doc.find(begin);
    size_t e = doc.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) {
        fault = "no lines '" + begin.substr(0, begin.size() - 1) + "' and '" + end.substr(0, end.size() - 1) + "'";
        return false;
    }
    doc.replace(b + begin.size(), e - b - begin.size(), text);
    return true;
}

} // namespace

std::string parameter_reference()
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        const param_row& r = rows[i];
        // A new heading starts wherever the section differs from that of the row before, so the
        // rows of a section must stand together in the table; scattered ones would get repeated
        // headings.
        if (i == 0 || rows[i - 1].section != r.section) {
            if (i > 0)
                out += "\n";
            out += section_title(r.section);
            out += "\n| letter | identifier | type | default | valid | meaning |\n";
            out += "|---|---|---|---|---|---|\n";
        }
        out += "| " + letter_cell(r) + " | `" + r.name + "` | " + param_type_name(r.type) + " | " +
               param_value_text(r.def, r.type) + " | " + param_range_text(r) + " | " + r.meaning + " |\n";
    }
    return out;
}

std::string example_reference(const std::string& cf_text, const std::string& cf_name)
{
    std::vector<std::string> lines = lines_of(cf_text);
    std::string out = "`" + cf_name + "`:\n\n```\n";
    for (const std::string& l : lines)
        out += l + "\n";
    out += "```\n\n| line | token | identifier | value | meaning |\n|---|---|---|---|---|\n";

    // The first line gives the number of pop lines that follow.
    int npops = 0;
    // The number must be known before the loop, as it decides where the sections after the pop
    // lines begin. If the key occurs twice, the last one counts.
    if (!lines.empty())
        for (const std::string& t : tokens_of(lines[0]))
            if (t[0] == 'N' && t.size() > 1)
                npops = std::atoi(t.c_str() + 1);
    for (size_t n = 0; n < lines.size(); ++n) {
        param_section s = section_display;
        std::string where;
        if (n == 0) {
            s = section_general;
            where = "1, general";
        } else if (static_cast<int>(n) <= npops) {
            s = section_pop;
            where = std::to_string(n + 1) + ", pop " + std::to_string(n - 1);
        } else {
            // Position after the pop lines: with npops 2, indexes 1 and 2 are populations 0 and 1,
            // index 3 gives k = 1 (ev), 4 gives life and 5 display. Index 6 gives k = 4 and ends
            // the table, though such lines still appear in the quoted file above it.
            int k = static_cast<int>(n) - npops;
            s = k == 1 ? section_ev : k == 2 ? section_life : section_display;
            where = std::to_string(n + 1) + ", " + section_name(s);
            if (k > 3)
                break;
        }
        for (const std::string& t : tokens_of(lines[n])) {
            const param_row* r = find_param_letter(s, t[0]);
            // Tested before the failed lookup, so that a lone dot is not listed as an unknown key.
            if (t == ".") {
                out += "| " + where + " | `.` | | | a placeholder: sets nothing |\n";
            } else if (!r) {
                out += "| " + where + " | `" + t + "` | | | unknown key: the file is refused |\n";
            } else {
                out += "| " + where + " | `" + t + "` | `" + r->name + "` | " + stored_value(*r, t) + " | " +
                       r->meaning + " |\n";
            }
        }
    }
    return out;
}

// Works on a copy and returns the original if either block fails, so the caller does not receive a
// document with only one part renewed.
std::string updated_reference(const std::string& doc, const std::string& cf_text, const std::string& cf_name,
                              std::string& fault)
{
    std::string out = doc;
    if (!replace_block(out, "parameters", parameter_reference(), fault))
        return doc;
    if (!replace_block(out, "example", example_reference(cf_text, cf_name), fault))
        return doc;
    return out;
}

namespace {

// Opened as binary so that the bytes arrive unchanged; the comparison with the new text and the
// rewriting both depend on that.
bool read_whole(const char* path, std::string& text)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    text.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return true;
}

} // namespace

int write_reference(const char* doc_path, const char* cf_path)
{
    std::string doc, cf;
    if (!read_whole(doc_path, doc)) {
        std::fprintf(stderr, "tarsimel-run: cannot read %s\n", doc_path);
        return 1;
    }
    if (!read_whole(cf_path, cf)) {
        std::fprintf(stderr, "tarsimel-run: cannot read %s\n", cf_path);
        return 1;
    }
    std::string fault;
    std::string out = updated_reference(doc, cf, cf_path, fault);
    if (!fault.empty()) {
        std::fprintf(stderr, "tarsimel-run: %s: %s\n", doc_path, fault.c_str());
        return 1;
    }
    // An up-to-date document is not opened for writing and keeps its modification time.
    if (out == doc)
        return 0;
    std::FILE* f = std::fopen(doc_path, "wb");
    bool written = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed
    // write even when fwrite took every byte.
    if (f && std::fclose(f) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "tarsimel-run: cannot write %s\n", doc_path);
        return 1;
    }
    return 0;
}
