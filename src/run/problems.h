// What the check before a run finds: its problems, and the report of them
// all, apart from the check itself so that what it consults (the choice of
// the best-individual test) can report in the same terms.
#pragma once

#include <string>
#include <vector>

struct validation_problem {
    std::string parameter; // identifier of the parameter involved ("popsize", "startgen"), or empty
    std::string file;      // the file involved, or empty
    int line = 0;          // line of that file where relevant, else 0
    std::string text;      // what is wrong and why, as the warning shows it
    bool refuses = true;   // false: the run is sound but may not be what was meant
};

struct validation_report {
    std::vector<validation_problem> problems; // every problem found, in the order checked
    bool ok() const
    {
        for (const validation_problem& p : problems)
            if (p.refuses)
                return false;
        return true;
    }
};
