#include "run/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/input_files.h"
#include "core/param_table.h"
#include "run/config_rules.h"
#include "run/param_set.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/result_files.h"
#include "evo/experiment.h"

void init_population_parameters(experiment& ex)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int p = 0; p < 2; ++p) {
        individual& ind = ex.ar.pind[p];
        for (int i = 0; i < count; ++i)
            if (rows[i].section == section_pop)
                param_store(rows[i], ex.par, ind, rows[i].def);
        ind.popn = p;
        ind.noutputs = 0;
        ind.current_ind = 0;
        ind.error_sum = 0.0;
        ind.error_count = 0;
        ind.error_mean = 0.0;
        ind.barrier = 0.0f;
        ind.ground_act = 0.0f;
    }
}

namespace {

// The standard conversion of decimal text to an int, without the undefined
// behaviour of atoi on overflow.
int text_to_int(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// One line of the file, read whole however long it is; false at the end of
// the file. A carriage return before the newline is dropped, as text mode
// reading does on the system the files come from.
bool read_line(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
        line.erase(line.size() - 2, 1);
    }
    return !line.empty();
}

// One line of section s into par, or into pop for a pop line. A fault of
// the line is shown with where: its line of the file, or the override that
// made the reader take the line for another.
void parse_line(param_section s, params& par, pop_params& pop, std::string line, const char* path,
                const message_detail& where)
{
    const std::string prefix = std::string(section_name(s)) + ":";
    std::string token(line.size() + 1, '\0');
    char* text = &line[0];
    while (*text == ' ')
        ++text;
    while (*text != '\0' && *text != '\n') {
        int n = next_token(&token[0], text, ' ');
        char f = token[0];
        while (*text == ' ')
            ++text;
        // "." is a placeholder every section accepts; it stores nothing.
        const param_row* r = f == '.' ? nullptr : find_param_letter(s, f);
        if (!r && f != '.')
            show_errorf_detail(where.text, "%sunknown key <%c> in %s\n", prefix.c_str(), f, path);
        if (!r || r->form != form_number) {
            if (n > 1)
                show_errorf_detail(where.text, "%sunexpected par. in flag <%c> in %s\n", prefix.c_str(), f, path);
            if (r)
                param_store(*r, par, pop, param_flag_value(*r, f));
        } else {
            if (n < 2)
                show_errorf_detail(where.text, "%sexpected par. in flag <%c> in %s\n", prefix.c_str(), f, path);
            if (r->type == type_float)
                param_store(*r, par, pop, std::strtod(&token[1], nullptr));
            else
                param_store(*r, par, pop, text_to_int(&token[1]));
        }
    }
}

// The tokens of a line of section s as the writer puts them, by their
// places: "%d " or "%.2f " after the letter, a flag's letter alone, a
// digit row's value.
void write_line(std::FILE* f, param_section s, const params& par, const pop_params& pop)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (rows[i].section == s && rows[i].place > last)
            last = rows[i].place;
    for (int place = 0; place <= last; ++place) {
        const param_row* r = nullptr;
        for (int i = 0; i < count && !r; ++i)
            if (rows[i].section == s && rows[i].place == place)
                r = &rows[i];
        if (!r)
            continue;
        const double v = param_get(*r, par, pop);
        if (!param_written(*r, v))
            continue;
        if (r->form == form_digit)
            std::fprintf(f, "%d ", static_cast<int>(v));
        else if (r->form == form_flag)
            std::fprintf(f, "%c ", r->letter[0]);
        else if (r->type == type_float)
            std::fprintf(f, "%c%.2f ", r->letter[0], v);
        else
            std::fprintf(f, "%c%d ", r->letter[0], static_cast<int>(v));
    }
    std::fputs("\n", f);
}

// Closes the file however the reading ends (show_error may throw).
struct file_closer {
    std::FILE* f;
    void close()
    {
        if (f)
            std::fclose(f);
        f = nullptr;
    }
    ~file_closer() { close(); }
};

} // namespace

int load_parameters(experiment& ex, const char* path, const std::vector<param_override>* overrides)
{
    const std::vector<param_override> none;
    const std::vector<param_override>& ovs = overrides ? *overrides : none;
    std::FILE* f = open_input_file(path);
    if (!f)
        return -1;
    file_closer closer{f};
    params& par = ex.par;
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].zeroed)
            param_store(rows[i], par, ex.ar.pind[0], 0);

    // Lines in order: general, one per population, ev, life, display.
    std::string line;
    read_line(f, line);
    parse_line(section_general, par, ex.ar.pind[0], line, path, line_detail(path, 1));
    const int file_pops = pop_lines(par);
    apply_overrides(ex, ovs, section_general, 0);
    settle_general(par, ovs, path, 1);

    auto line_at = [&](int number) { return later_line_at(par, file_pops, ovs, path, number); };
    const int nlines = pop_lines(par);
    for (int p = 0; p < nlines; ++p) {
        read_line(f, line);
        parse_line(section_pop, par, ex.ar.pind[p], line, path, line_at(2 + p));
        apply_overrides(ex, ovs, section_pop, p);
    }
    for (int p = 0; p < nlines; ++p)
        settle_population(ex, p, ovs, path, 2 + p);

    const param_section later[] = {section_ev, section_life, section_display};
    for (int k = 0; k < 3; ++k) {
        read_line(f, line);
        parse_line(later[k], par, ex.ar.pind[0], line, path, line_at(2 + nlines + k));
        apply_overrides(ex, ovs, later[k], 0);
    }
    closer.close();
    return 1;
}

bool save_parameters(const experiment& ex, const char* path)
{
    // Written aside and renamed when whole: a full disk keeps the old file.
    replacing_file out;
    std::FILE* f = begin_replacing(out, path);
    if (!f) {
        show_warning("unable to same parameters in the specified filename", system_detail(path, errno).text);
        return false;
    }
    const params& par = ex.par;
    write_line(f, section_general, par, ex.ar.pind[0]);
    for (int p = 0; p < pop_lines(par) && p < max_pops; ++p)
        write_line(f, section_pop, par, ex.ar.pind[p]);
    for (param_section s : {section_ev, section_life, section_display})
        write_line(f, s, par, ex.ar.pind[0]);
    if (!finish_replacing(out)) {
        show_warning("unable to same parameters in the specified filename", system_detail(path, errno).text);
        return false;
    }
    return true;
}
