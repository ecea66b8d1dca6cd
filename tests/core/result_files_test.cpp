/*
 * Exercises the replacing of files in a scratch directory: after a write the target holds the new
 * contents whole, and after a fault it still holds the old ones. Listing the directory shows
 * whether a temporary was left beside the target. The last test drives begin_replacing and
 * abandon_replacing by hand to stop halfway.
 */
#include "core/result_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

TEST(replacing_file, a_whole_file_replaces_the_old_one_and_keeps_its_mode)
{
    scoped_temp_dir dir;
    write_file("table.sam", "old\n");
    // 0640 differs from the 0600 of mkstemp and the 0644 usual under umask 022, so a new file's
    // own mode would show.
    chmod("table.sam", 0640);
    const std::string text = "new table\n";
    ASSERT_TRUE(write_replacing("table.sam", text.data(), text.size()));
    EXPECT_EQ(read_file("table.sam"), text);
    struct stat st;
    ASSERT_EQ(stat("table.sam", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entry_names("."), std::vector<std::string>{"table.sam"});
}

TEST(replacing_file, a_fault_keeps_the_old_file_and_leaves_no_temporary)
{
    scoped_temp_dir dir;
    write_file("table.sam", "old\n");
    const std::string big(1 << 20, 'x');
    {
        // The limit of 4096 bytes stops the 1 MiB write partway; the block ends it before the
        // checks below.
        file_size_limit limit(4096);
        errno = 0;
        EXPECT_FALSE(write_replacing("table.sam", big.data(), big.size()));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(read_file("table.sam"), "old\n");
    EXPECT_EQ(entry_names("."), std::vector<std::string>{"table.sam"});

    // A directory that is not there, a directory in the file's place
    errno = 0;
    EXPECT_FALSE(write_replacing("missing/table.sam", big.data(), 10));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(mkdir("adir", 0755), 0);
    EXPECT_FALSE(write_replacing("adir", big.data(), 10));
    EXPECT_EQ(errno, EISDIR);
}

TEST(replacing_file, a_link_planted_under_any_name_beside_the_target_is_never_followed)
{
    scoped_temp_dir dir;
    write_file("victim", "keep\n");
    // The names writers used to take for their temporaries
    for (const char* planted : {"G0P0S1.gen.partial", "G0P0S1.gen.part", ".G0P0S1.gen"})
        ASSERT_EQ(symlink("victim", planted), 0);
    const std::string text = "genomes\n";
    // Opening a planted name for writing would go through the link and overwrite victim.
    ASSERT_TRUE(write_replacing("G0P0S1.gen", text.data(), text.size()));
    EXPECT_EQ(read_file("victim"), "keep\n");
    EXPECT_EQ(read_file("G0P0S1.gen"), text);
}

TEST(replacing_file, writers_of_one_path_at_once_leave_one_whole_file)
{
    scoped_temp_dir dir;
    std::vector<std::string> texts;
    // Each text has its own letter and length, so a mixture or a cut copy matches none of them.
    for (int t = 0; t < 8; ++t)
        texts.push_back(std::string(200000 + t, static_cast<char>('a' + t)));
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                EXPECT_TRUE(write_replacing("picture.png", texts[t].data(), texts[t].size()));
        });
    for (std::thread& w : writers)
        w.join();
    const std::string left = read_file("picture.png");
    ASSERT_FALSE(left.empty());
    // The first letter names the winner: a 'c' must be followed by the rest of texts[2], 200002
    // bytes in all.
    EXPECT_EQ(left, texts[static_cast<size_t>(left[0] - 'a')]);
    EXPECT_EQ(entry_names("."), std::vector<std::string>{"picture.png"});
}

TEST(replacing_file, a_second_interrupt_removes_the_temporaries_being_written)
{
    scoped_temp_dir dir;
    replacing_file r;
    ASSERT_NE(begin_replacing(r, "G3P0S1.gen"), nullptr);
    std::fputs("half a generation", r.f);
    // Pushes the text out of the stdio buffer, so the temporary really is half written.
    std::fflush(r.f);
    ASSERT_EQ(entry_names(".").size(), 1u);
    remove_replacing_temporaries();
    EXPECT_TRUE(entry_names(".").empty());
    // The stream is still open here, so abandoning must cope with a temporary that is already
    // gone.
    abandon_replacing(r);
    EXPECT_FALSE(file_exists("G3P0S1.gen"));
}

} // namespace
