#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "run/run_lock.h"
#include "support/support.h"

namespace {

class run_lock_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
        setup_experiment(*ex, small_avoid_cf(3, 20, 3));
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

std::vector<std::string> lock_files()
{
    std::vector<std::string> found;
    for (const std::string& name : entry_names("."))
        if (name.rfind(".lock", 0) == 0)
            found.push_back(name);
    return found;
}

// Which runs keep which out: one that writes every seed or the directory's
// own files keeps out every other; replications run alone keep out only
// their own seed, unless they write a file without a seed. A lock is per
// record, so two records of one process meet as two processes do.
TEST_F(run_lock_test, runs_that_share_a_file_keep_each_other_out)
{
    struct pair {
        const char* name;
        int first, second; // replication, -1 for every seed
        bool teaching;     // auto-teaching with saveerror: <p>.err is shared
        bool apart;
        const char* says;
    };
    const pair pairs[] = {
        {"every seed twice", -1, -1, false, false, "another run is using this experiment directory"},
        {"every seed, then replication 1", -1, 1, false, false, "another run is using this experiment directory"},
        {"replication 1, then every seed", 1, -1, false, false, "another run is using this experiment directory"},
        {"replication 1 twice", 1, 1, false, false, "another run is writing the files of seed 2"},
        {"replications 0 and 2", 0, 2, false, true, ""},
        {"replications 0 and 2 sharing 0.err", 0, 2, true, false, "another run is using this experiment directory"},
    };
    const std::string me = "(process " + std::to_string(getpid()) + ")";
    for (const pair& p : pairs) {
        SCOPED_TRACE(p.name);
        ex->par.saveerror = p.teaching ? 10 : 0;
        ex->ar.pind[0].autoteach = p.teaching ? 1 : 0;
        run_lock a, b;
        ASSERT_TRUE(lock_run(a, *ex, p.first));
        EXPECT_EQ(lock_run(b, *ex, p.second), p.apart);
        EXPECT_EQ(run_lock_held(b), p.apart);
        std::vector<std::string> warnings = take_warnings();
        if (p.apart) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(p.says), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(me), std::string::npos) << warnings[0];
            ASSERT_FALSE(boxes.details.empty());
            EXPECT_NE(boxes.details.back().find("held by process " + std::to_string(getpid())), std::string::npos)
                << boxes.details.back();
        }
        unlock_run(b);
        unlock_run(a);
        EXPECT_TRUE(lock_files().empty());
    }
}

// The holder's process id is in the file for anyone who looks; each file
// goes with its last holder, so the directory is left as it was.
TEST_F(run_lock_test, files_name_their_holder_and_go_with_the_last_one)
{
    run_lock whole;
    ASSERT_TRUE(lock_run(whole, *ex, -1));
    EXPECT_EQ(read_file(".lock"), std::to_string(getpid()) + "\n");
    unlock_run(whole);
    EXPECT_FALSE(run_lock_held(whole));
    EXPECT_TRUE(lock_files().empty());

    run_lock r0, r2;
    ASSERT_TRUE(lock_run(r0, *ex, 0));
    ASSERT_TRUE(lock_run(r2, *ex, 2));
    EXPECT_EQ(lock_files(), (std::vector<std::string>{".lock", ".lockS1", ".lockS3"}));
    EXPECT_EQ(read_file(".lockS3"), std::to_string(getpid()) + "\n");
    unlock_run(r0);
    // Replication 2 still holds the directory: a whole run stays out.
    EXPECT_EQ(lock_files(), (std::vector<std::string>{".lock", ".lockS3"}));
    run_lock whole_again;
    EXPECT_FALSE(lock_run(whole_again, *ex, -1));
    EXPECT_EQ(take_warnings().size(), 1u);
    unlock_run(r2);
    EXPECT_TRUE(lock_files().empty());
    ASSERT_TRUE(lock_run(whole_again, *ex, -1));
    unlock_run(whole_again);
}

// A run killed leaves its file, not its lock: the system let go of it. A
// link planted in a lock file's place is not followed.
TEST_F(run_lock_test, a_killed_runs_file_is_taken_and_a_planted_link_refused)
{
    write_file(".lock", "99999\n");
    write_file(".lockS2", "99999\n");
    run_lock r1;
    ASSERT_TRUE(lock_run(r1, *ex, 1));
    unlock_run(r1);
    run_lock whole;
    ASSERT_TRUE(lock_run(whole, *ex, -1));
    EXPECT_EQ(read_file(".lock"), std::to_string(getpid()) + "\n");
    unlock_run(whole);
    EXPECT_TRUE(lock_files().empty());

    write_file("target", "keep\n");
    ASSERT_EQ(symlink("target", ".lock"), 0);
    EXPECT_FALSE(lock_run(whole, *ex, -1));
    std::vector<std::string> warnings = take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "cannot lock the experiment directory");
    EXPECT_EQ(boxes.details.back().rfind(".lock: ", 0), 0u) << boxes.details.back();
    EXPECT_EQ(read_file("target"), "keep\n");
}

// Another program holding the directory's file (flock(1), or a run of an
// earlier version of this one that wrote no number) is named all the same.
TEST_F(run_lock_test, a_holder_that_wrote_nothing_is_named_from_the_systems_table)
{
    int fd = open(".lock", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    run_lock whole;
    EXPECT_FALSE(lock_run(whole, *ex, -1));
    std::vector<std::string> warnings = take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("(process " + std::to_string(getpid()) + ")"), std::string::npos) << warnings[0];
    close(fd);
}

} // namespace
