/*
 * Turns NAME=VALUE texts into checked overrides and writes them into an experiment through the
 * parameter table. parse_override looks the name up, converts the value by the row's type and has
 * the table check its range; a name it cannot find goes to nearest_param_names, which ranks the
 * identifiers by edit distance. apply_overrides then stores the accepted ones a section at a time,
 * and overrides_of picks them out again for messages. Both dereference row, so their lists may
 * hold only overrides for which parse_override returned "".
 */
#include "run/param_set.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "evo/experiment.h"
#include "net/individual.h"

// Outside the pop section p is ignored and individual 0 is passed, so p need not be valid there.
double param_value(const experiment& ex, const param_row& row, int p)
{
    return param_get(row, ex.par, ex.ar.pind[row.section == section_pop ? p : 0]);
}

namespace {

// Levenshtein distance in two rows: prev[j] is the cost of turning the first i - 1 characters of a
// into the first j of b, and cur is the row being built.
int edit_distance(const std::string& a, const std::string& b)
{
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            int change = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[j] = std::min({change, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    // The swap has left the finished row in prev; for an empty a it is still the first row, which
    // gives b.size().
    return prev[b.size()];
}

// A whole decimal integer within an int.
bool text_to_int(const char* text, int& v)
{
    // An empty text would leave end on the terminator and pass the check below as 0.
    if (*text == '\0')
        return false;
    // strtol does not clear errno, so an old ERANGE would reject a good number.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    v = static_cast<int>(n);
    return true;
}

// A whole finite decimal number, converted as the reader converts it.
bool text_to_float(const char* text, float& v)
{
    if (*text == '\0')
        return false;
    char* end = nullptr;
    double d = std::strtod(text, &end);
    // strtod also reads infinities and NaN, which isfinite stops; 3.4e38 lies just under the
    // largest float, so the cast cannot overflow.
    if (*end != '\0' || !std::isfinite(d) || std::fabs(d) > 3.4e38)
        return false;
    v = static_cast<float>(d);
    return true;
}

} // namespace

std::string nearest_param_names(const std::string& name)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    std::vector<std::string> names;
    if (name.size() == 1) {
        for (int i = 0; i < count; ++i)
            if (std::strchr(rows[i].letter, name[0]))
                names.push_back(std::string(rows[i].name) + " (" + rows[i].letter + " on the " +
                                section_name(rows[i].section) + " line)");
    }
    if (names.empty()) {
        std::vector<std::pair<int, int>> by_distance;
        for (int i = 0; i < count; ++i) {
            std::string candidate = rows[i].name;
            int d = edit_distance(name, candidate);
            // a name that holds the other one is near whatever its length
            if (candidate.find(name) != std::string::npos || name.find(candidate) != std::string::npos)
                d = std::min(d, 1);
            by_distance.push_back({d, i});
        }
        std::stable_sort(by_distance.begin(), by_distance.end());
        // the nearest, and those about as near, while they are near at all
        const int best = by_distance.front().first;
        // A name of 10 characters allows distances up to 5, one of 3 up to 2. The nearest is
        // listed even beyond that, and at most three more follow.
        const int near = std::max(2, static_cast<int>(name.size()) / 2);
        for (const auto& c : by_distance)
            if (names.empty() || (names.size() < 4 && c.first <= best + 1 && c.first <= near))
                names.push_back(rows[c.second].name);
    }
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string parse_override(const std::string& arg, param_override& ov)
{
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
        return "--set takes NAME=VALUE, not '" + arg + "'";
    std::string name = arg.substr(0, eq);
    std::string value = arg.substr(eq + 1);
    ov = param_override{};
    ov.arg = arg;
    // "pop1.x" gives population 1 and the name "x"; a bare "pop0." is too short and is looked up
    // whole.
    if (name.size() > 5 && name.compare(0, 3, "pop") == 0 && (name[3] == '0' || name[3] == '1') && name[4] == '.') {
        ov.pop = name[3] - '0';
        name = name.substr(5);
    }
    ov.row = find_param(name.c_str());
    if (!ov.row)
        return "--set " + arg + ": unknown parameter '" + name + "'; nearest: " + nearest_param_names(name);
    const param_row& row = *ov.row;
    if (ov.pop >= 0 && row.section != section_pop)
        return "--set " + arg + ": " + name + " is not a parameter of a population";

    double v = 0;
    bool read = false;
    if (row.type == type_float) {
        read = text_to_float(value.c_str(), ov.fvalue);
        // The range check sees the value as rounded to float, which is the one apply_overrides
        // stores.
        v = ov.fvalue;
    } else {
        read = text_to_int(value.c_str(), ov.ivalue);
        v = ov.ivalue;
    }
    if (!read || !param_value_valid(row, v)) {
        const char* kind = row.type == type_float ? "a number" : "an integer";
        std::string range = param_range_text(row);
        if (range == "any")
            return "--set " + arg + ": " + name + " takes " + kind;
        if (row.type == type_switch || row.values)
            return "--set " + arg + ": " + name + " takes " + range;
        return "--set " + arg + ": " + name + " takes " + kind + ", " + range;
    }
    return "";
}

void apply_overrides(experiment& ex, const std::vector<param_override>& ovs, param_section s, int p)
{
    // When two overrides set the same parameter, the later one wins. p indexes pind for the other
    // sections too, so it must be valid there as well.
    for (const param_override& ov : ovs) {
        const param_row& row = *ov.row;
        if (row.section != s || (s == section_pop && ov.pop >= 0 && ov.pop != p))
            continue;
        const double v = row.type == type_float ? static_cast<double>(ov.fvalue) : static_cast<double>(ov.ivalue);
        param_store(row, ex.par, ex.ar.pind[p], v);
    }
}

std::string overrides_of(const std::vector<param_override>& ovs, const std::vector<std::string>& names, int p)
{
    std::string text;
    for (const param_override& ov : ovs) {
        const param_row& row = *ov.row;
        bool named = false;
        for (const std::string& n : names)
            named = named || n == row.name || (n == "pop" && row.section == section_pop);
        if (!named || (row.section == section_pop && ov.pop >= 0 && ov.pop != p))
            continue;
        text += (text.empty() ? "--set " : " --set ") + ov.arg;
    }
    return text;
}
