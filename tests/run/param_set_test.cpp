/*
 * Checks the parameter table against everything that uses it: the configuration reader, the
 * writer, the info listing and the --set overrides. Walking the rows of param_rows, the tests
 * derive a value, a token and a line for each row and follow that value along every route. The
 * fixture's load parses the override strings, passes them to load_parameters together with the
 * text and returns the fatal message or an empty string. The remaining tests compare an overridden
 * load with a file that states the same values, and pin the fault texts of parse_override.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/param_table.h"
#include "core/params.h"
#include "cli/info.h"
#include "run/commands.h"
#include "run/config.h"
#include "run/param_set.h"
#include "support/support.h"

namespace {

class param_set_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = fresh();
    }
    // Static and returning a new record, so that one test can hold several experiments that share
    // no fields.
    static std::unique_ptr<experiment> fresh()
    {
        auto e = make_experiment();
        alloc_individuals(e->ar.pind);
        init_population_parameters(*e);
        return e;
    }
    // Reads text as the configuration with the overrides; returns the fatal
    // message, if any.
    std::string load(experiment& e, const std::string& text, const std::vector<std::string>& sets = {})
    {
        // The overrides keep the order given, which matters because the last one for a name wins.
        // One that does not parse fails the test with its own text.
        std::vector<param_override> ovs;
        for (const std::string& s : sets) {
            param_override ov;
            EXPECT_EQ(parse_override(s, ov), "") << s;
            ovs.push_back(ov);
        }
        write_file("test.cf", text);
        try {
            // The overrides go in with the file, not after it, so that sizes computed during
            // reading already use them.
            EXPECT_EQ(load_parameters(e, "test.cf", &ovs), 1);
        } catch (const fatal_error& f) {
            return f.what();
        }
        return "";
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

// A valid value of the row other than its default.
double other_value(const param_row& r)
{
    if (r.type == type_switch)
        return 1;
    // The second listed value serves only as long as the default of such a row is another one.
    if (r.values)
        return r.values[1];
    // The result stays in range for a narrow row too: with a range of 0 to 1 and default 0, 2 is
    // too high, -1 is too low, and 1 remains. With the range 1 to 5 and default 1, as for nworlds,
    // it is simply 3.
    double v = r.def + 2;
    if (v > r.max)
        v = r.def - 1;
    if (v < r.min)
        v = r.min + 1;
    // A quarter is exact in binary and in two decimals, so the value survives being written and
    // read as text.
    return r.type == type_float ? v + 0.25 : v;
}

TEST_F(param_set_test, every_default_is_the_records_default_and_every_row_its_own_field)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        // The lookup by name must return this very row; a second row of the same name would get
        // the address of the first.
        EXPECT_EQ(find_param(rows[i].name), &rows[i]) << "identifiers are unique";
        // The default goes through float before the comparison because a real field stores it so:
        // 0.2 as a double differs from 0.2 kept in a float.
        for (int p = 0; p < (rows[i].section == section_pop ? 2 : 1); ++p)
            EXPECT_EQ(param_value(*ex, rows[i], p), static_cast<double>(static_cast<float>(rows[i].def)));
        // Rows with an empty letter are exempt from having to accept the derived value.
        EXPECT_TRUE(rows[i].letter[0] == '\0' || param_value_valid(rows[i], other_value(rows[i])));
        for (int j = 0; j < i; ++j) {
            // Letters and places need to be unique within one section only: R is randomw on the
            // pop line and seed on the ev line.
            if (rows[j].section != rows[i].section)
                continue;
            // Field pointers a row does not use are null, and two nulls compare equal, so each
            // comparison first asks whether the pointer is set.
            EXPECT_FALSE(rows[j].int_field && rows[j].int_field == rows[i].int_field) << rows[j].name;
            EXPECT_FALSE(rows[j].float_field && rows[j].float_field == rows[i].float_field) << rows[j].name;
            EXPECT_FALSE(rows[j].pop_int_field && rows[j].pop_int_field == rows[i].pop_int_field) << rows[j].name;
            EXPECT_FALSE(rows[j].pop_float_field && rows[j].pop_float_field == rows[i].pop_float_field) << rows[j].name;
            // A negative place means the writer leaves the row out, so several rows may share it.
            EXPECT_FALSE(rows[i].place >= 0 && rows[j].place == rows[i].place) << "one place each: " << rows[j].name;
            // Rows without a token or with a bare number have no letter to look up.
            EXPECT_FALSE(rows[i].form != form_none && rows[i].form != form_digit &&
                         find_param_letter(rows[i].section, rows[i].letter[0]) != &rows[i])
                << "one letter each: " << rows[j].name;
        }
    }
}

// The lines of section s (and population p) in what info prints: its own
// line and the indented ones after it.
std::string info_block(const experiment& e, param_section s, int p)
{
    // print_info writes to a stream, so a temporary file collects its output; it must be rewound
    // before it can be read.
    std::FILE* f = std::tmpfile();
    print_info(f, e);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(f);
    const std::string title = s == section_pop ? "pop " + std::to_string(p) + ":" : section_name(s) + std::string(":");
    // The leading newline makes the title match only at the start of a line. A title on the very
    // first line is therefore not found, and the result is empty.
    size_t at = text.find("\n" + title);
    if (at == std::string::npos)
        return "";
    // Each turn finds the end of a line and goes on while the next one begins with two blanks. If
    // the text ends without a newline, end is npos and substr takes all that is left.
    size_t end = at + 1;
    while ((end = text.find('\n', end)) != std::string::npos && text.compare(end + 1, 2, "  ") == 0)
        ++end;
    return text.substr(at, end - at) + "\n";
}

// The tokens of line n of a written file, each followed by its blank.
std::string file_line(const std::string& text, int n)
{
    // The text must have at least n newlines: past the last one, npos plus 1 wraps to 0 and the
    // search starts again at the first line.
    size_t at = 0;
    for (int i = 0; i < n; ++i)
        at = text.find('\n', at) + 1;
    // The added blank in front lets the first token be searched like the others, with a blank on
    // both sides.
    return " " + text.substr(at, text.find('\n', at) - at);
}

// Every row: its letter written into its line is read into the field the
// row names; the writer puts it back as its token; info lists it; --set of
// the same value reaches the same field. A new row is covered here unless
// it needs more than a configuration text to be read.
TEST_F(param_set_test, every_row_is_read_written_listed_and_settable)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int i = 0; i < count; ++i) {
        const param_row& r = rows[i];
        SCOPED_TRACE(r.name);
        // real-robot mode opens the serial line; two populations need two pop lines
        const bool robot = r.int_field == &params::real_robot;
        // One line each for general, pop, ev, life and display; the last three may stay empty.
        std::vector<std::string> lines = {"N1 B3 C3", "8 M L3 H3", "", "", ""};
        // The value tried for npops is 2, and the second pop line has to stand before the ev line.
        if (r.int_field == &params::npops)
            lines.insert(lines.begin() + 2, "8 M L3 H3");
        const double v = other_value(r);
        const int pop_lines = static_cast<int>(lines.size()) - 4;
        const int line = r.section == section_general ? 0 : r.section == section_pop ? 1 : pop_lines + r.section - 1;
        std::string token;
        if (r.form == form_flag)
            token = r.letter;
        else if (r.form == form_digit)
            token = param_value_text(v, type_int);
        else
            token = r.letter + param_value_text(v, r.type);
        const std::string value = param_value_text(v, r.type);
        std::string base;
        for (const std::string& l : lines)
            base += l + "\n";

        auto by_letter = fresh();
        if (r.form != form_none && !robot) {
            // The token goes at the end, so it wins over one with the same letter already on the
            // line, such as B3.
            lines[line] += " " + token;
            std::string text;
            for (const std::string& l : lines)
                text += l + "\n";
            EXPECT_EQ(load(*by_letter, text), "");
            EXPECT_EQ(param_value(*by_letter, r, 0), static_cast<double>(static_cast<float>(v))) << token;
        } else {
            // Rows that no text is to set here are stored straight into the field, so the writer
            // and the listing are still checked.
            EXPECT_EQ(load(*by_letter, base), "");
            param_store(r, by_letter->par, by_letter->ar.pind[0], v);
        }

        save_parameters(*by_letter, "out.cf");
        const std::string written = file_line(read_file("out.cf"), line);
        // The blanks on both sides keep a token from matching inside a longer one, as B2 would in
        // B20.
        if (r.place >= 0) {
            EXPECT_NE(written.find(" " + token + " "), std::string::npos) << written;
        } else if (r.form != form_none) {
            // A row with a letter but no place, such as noendcheck, must be readable and yet
            // missing from the output.
            EXPECT_EQ(written.find(" " + token + " "), std::string::npos) << "read, never written: " << written;
        }

        // each value followed by a blank or the end of its line
        std::string listed = info_block(*by_letter, r.section, 0);
        for (char& c : listed)
            c = c == '\n' ? ' ' : c;
        if (r.form != form_none)
            EXPECT_NE(listed.find(" " + std::string(r.name) + " " + value + " "), std::string::npos) << listed;
        else
            EXPECT_EQ(listed.find(" " + std::string(r.name) + " "), std::string::npos) << "dialog only: " << listed;

        if (robot)
            continue;
        // The base text lacks the token, so the value can only come from the override.
        auto by_name = fresh();
        EXPECT_EQ(load(*by_name, base, {std::string(r.name) + "=" + value}), "");
        EXPECT_EQ(param_value(*by_name, r, 0), static_cast<double>(static_cast<float>(v))) << value;
    }
}

TEST_F(param_set_test, an_override_is_read_as_the_files_own_value)
{
    // architecture, population size and genome stores as if the file said so
    const std::string edited = "N1 B10 C3\n8 M L3 H6 I2.50\nG5 R40\ne3 c\nr\n";
    auto by_file = fresh();
    EXPECT_EQ(load(*by_file, edited), "");
    // The file's own numbers differ from the edited ones, 20 times 5 individuals against 10 times
    // 3, so an override applied after the sizes were computed would show in popsize or the layers.
    EXPECT_EQ(load(*ex, "N1 B20 C5\n8 M L3 H4\nG5 R1\ne3 c\nr\n",
                   {"nreprod=10", "noffspring=3", "nhiddens=5", "nhiddens=6", "wrange=2.5", "seed=40"}),
              "");
    const individual& a = by_file->ar.pind[0];
    const individual& b = ex->ar.pind[0];
    EXPECT_EQ(b.nhiddens, 6) << "the last override wins";
    EXPECT_EQ(ex->par.popsize, by_file->par.popsize);
    EXPECT_EQ(std::vector<int>(b.layer_descp, b.layer_descp + max_layers),
              std::vector<int>(a.layer_descp, a.layer_descp + max_layers));
    EXPECT_EQ(b.ngenes, a.ngenes);
    EXPECT_EQ(b.nweights, a.nweights);
    EXPECT_EQ(ex->gs.genome[0].size(), by_file->gs.genome[0].size());
    EXPECT_EQ(ex->gs.bestgenome[0].size(), by_file->gs.bestgenome[0].size());
    EXPECT_EQ(b.weightp[0].size(), a.weightp[0].size());
    save_parameters(*by_file, "file.cf");
    save_parameters(*ex, "set.cf");
    EXPECT_EQ(read_file("set.cf"), read_file("file.cf"));
}

TEST_F(param_set_test, overrides_turn_switches_off_and_pick_a_population)
{
    const std::string two = "N2 B2 C2\n8 M L2 F10\n8 M L2 F11\nG1\ne1 c f\nr t\n";
    // A switch is on when its letter appears, so an override is what turns off one the file has
    // set. A pop parameter without a prefix reaches both populations; pop1. limits it to the
    // second.
    EXPECT_EQ(load(*ex, two, {"stopcrash=0", "drawtrace=0", "pop1.ffunction=12", "ninfrared=6"}), "");
    EXPECT_EQ(ex->par.stopcrash, 0);
    EXPECT_EQ(ex->par.startfrontal, 1);
    EXPECT_EQ(ex->par.drawtrace, 0);
    EXPECT_EQ(ex->ar.pind[0].ffunction, 10);
    EXPECT_EQ(ex->ar.pind[1].ffunction, 12);
    // The input layer follows the overridden 6 and not the 8 in the file.
    EXPECT_EQ(ex->ar.pind[0].layer_descp[0], 6);
    EXPECT_EQ(ex->ar.pind[1].layer_descp[0], 6);
}

TEST_F(param_set_test, overrides_meet_the_readers_checks)
{
    // 200 times 6 is 1200; the file's own 20 times 5 would pass. The message names the file even
    // though the values came from the overrides.
    EXPECT_EQ(load(*ex, "N1 B20 C5\n8 M L2\n", {"nreprod=200", "noffspring=6"}),
              "general:population size <1200> above 1000 in test.cf\n");
    // The failed load may have changed the record, so the next case starts on a new one.
    ex = fresh();
    EXPECT_EQ(load(*ex, "N1 B1 C1\n8 M L2\n", {"ninout=199"}),
              "pop:too many inputs <207>, at most 200 in population 0 in test.cf\n");
}

TEST(parse_override, names_values_and_ranges_are_checked)
{
    struct bad {
        const char* arg;
        const char* fault;
    };
    // A letter is not accepted as a name, but the fault lists the parameters it stands for and
    // their lines. Only pop0. and pop1. are prefixes, so pop2.nhiddens is unknown as a whole. A
    // number too large for its type is refused like text that is no number, and nan is refused
    // although it parses as a real.
    const bad cases[] = {
        {"seed", "--set takes NAME=VALUE, not 'seed'"},
        {"=4", "--set takes NAME=VALUE, not '=4'"},
        {"seeds=4", "--set seeds=4: unknown parameter 'seeds'; nearest: seed"},
        {"R=3", "--set R=3: unknown parameter 'R'; nearest: randomw (R on the pop line), seed (R on the ev line)"},
        {"pop2.nhiddens=3", "--set pop2.nhiddens=3: unknown parameter 'pop2.nhiddens'; nearest: nhiddens"},
        {"pop0.seed=3", "--set pop0.seed=3: seed is not a parameter of a population"},
        {"seed=", "--set seed=: seed takes an integer"},
        {"seed=4x", "--set seed=4x: seed takes an integer"},
        {"seed=99999999999", "--set seed=99999999999: seed takes an integer"},
        {"nhiddens=5001", "--set nhiddens=5001: nhiddens takes an integer, 0 to 5000"},
        {"nworlds=0", "--set nworlds=0: nworlds takes an integer, 1 to 5"},
        {"ninfrared=5", "--set ninfrared=5: ninfrared takes 0, 4, 6 or 8"},
        {"emodularity=1", "--set emodularity=1: emodularity takes 0 or 2"},
        {"baudrate=12000", "--set baudrate=12000: baudrate takes 9600, 19200 or 38400"},
        {"stopcrash=2", "--set stopcrash=2: stopcrash takes 0 or 1"},
        {"noise=-0.1", "--set noise=-0.1: noise takes a number, 0 or more"},
        {"noise=nan", "--set noise=nan: noise takes a number, 0 or more"},
        {"wrange=1e99", "--set wrange=1e99: wrange takes a number"},
    };
    for (const bad& c : cases) {
        param_override ov;
        EXPECT_EQ(parse_override(c.arg, ov), c.fault) << c.arg;
    }
    param_override ov;
    // The prefix ends up in pop and the rest selects the row; a real row fills fvalue, an integer
    // row ivalue.
    EXPECT_EQ(parse_override("pop1.wrange=-2.5", ov), "");
    EXPECT_EQ(ov.pop, 1);
    EXPECT_STREQ(ov.row->name, "wrange");
    EXPECT_FLOAT_EQ(ov.fvalue, -2.5f);
    EXPECT_EQ(parse_override("seed=-7", ov), "");
    EXPECT_EQ(ov.ivalue, -7);
}

} // namespace
