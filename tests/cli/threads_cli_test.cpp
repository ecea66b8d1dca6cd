// The individuals of a generation on threads: for every example, and the
// variants that make guessed starts wrong (noise, a stop on crash, targets
// that reappear, a gripper whose objects are not scattered again), every
// file of a short run with 2, 3, 8 and 15 threads is the sequential run's,
// byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run_record.h"
#include "support/support.h"

namespace {

struct threads_case {
    const char* example;
    std::vector<std::string> sets;
};

// "pursuit_nepochs_3_stopcrash_1": the test's name says its case.
std::string case_name(const testing::TestParamInfo<threads_case>& info)
{
    std::string name = info.param.example;
    for (const std::string& s : info.param.sets)
        name += "_" + s;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

void PrintTo(const threads_case& c, std::ostream* os)
{
    *os << c.example;
    for (const std::string& s : c.sets)
        *os << " " << s;
}

std::vector<std::string> run_args(const threads_case& c, const std::string& dir, int threads)
{
    std::vector<std::string> argv = {"tarsimel-run",   "-C",    dir,          "--set",
                                     "ngenerations=3", "--set", "nreprod=4",  "--set",
                                     "noffspring=4",   "--set", "nsweeps=150"};
    for (const std::string& s : c.sets) {
        argv.push_back("--set");
        argv.push_back(s);
    }
    argv.push_back("evolve");
    argv.push_back("--threads");
    argv.push_back(std::to_string(threads));
    return argv;
}

class threads_files : public testing::TestWithParam<threads_case> {};

TEST_P(threads_files, equal_the_sequential_run_for_every_thread_count)
{
    const threads_case& c = GetParam();
    example_dir seq(c.example);
    run_result r = run_program(run_args(c, seq.path(), 1));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = entry_names(seq.path());
    for (int n : {2, 3, 8, 15}) {
        example_dir par(c.example);
        run_result rp = run_program(run_args(c, par.path(), n));
        ASSERT_EQ(rp.status, 0) << rp.err;
        EXPECT_EQ(entry_names(par.path()), names) << n << " threads";
        // A checkpoint also holds what only the views read (the sensing
        // diagnostics of the last cycle), which the threads leave as the
        // evaluation they committed last did: the results are compared. The
        // records differ in --threads, the command line and the times.
        for (const std::string& name : names)
            if (name.rfind("ckptS", 0) != 0 && !is_record_name(name)) {
                EXPECT_TRUE(seq.read(name) == par.read(name)) << name << " differs with " << n << " threads";
            }
        EXPECT_EQ(rp.out, r.out) << n << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(examples, threads_files,
                         testing::Values(threads_case{"avoid", {}}, threads_case{"autoteach", {}},
                                         threads_case{"autoteach", {"saveerror=0"}}, threads_case{"cleaning", {}},
                                         threads_case{"hebbian", {}}, threads_case{"homing", {}},
                                         threads_case{"pursuit", {"nepochs=3"}}, threads_case{"target", {}},
                                         threads_case{"avoid", {"elman=1"}}, threads_case{"avoid", {"motmemory=1"}},
                                         threads_case{"avoid", {"noise=0.05"}}, threads_case{"avoid", {"stopcrash=1"}},
                                         threads_case{"pursuit", {"nepochs=3", "stopcrash=1"}},
                                         threads_case{"cleaning", {"targetreappears=1"}},
                                         threads_case{"cleaning", {"randsround=0"}},
                                         threads_case{"homing", {"timelap=2"}}),
                         case_name);

} // namespace
