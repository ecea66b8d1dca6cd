/*
 * Opens one file of each sort in a scratch directory and checks both ways of asking:
 * open_input_file, which reports through errno, and input_file_readable, which reports through its
 * second argument. The two must agree on the reason, and system_detail must turn that reason into
 * the expected text.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/input_files.h"
#include "core/messages.h"
#include "support/support.h"

namespace {

// Only a regular file opens; anything else is refused at once with its
// reason, a FIFO without a writer included.
TEST(input_files, only_a_regular_file_opens_and_anything_else_gives_its_reason)
{
    scoped_temp_dir dir;
    write_file("plain.txt", "12\n");
    ASSERT_EQ(mkdir("dir.cf", 0755), 0);
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo("pipe.fit", 0644), 0);

    std::FILE* f = open_input_file("plain.txt");
    ASSERT_NE(f, nullptr);
    int v = 0;
    EXPECT_EQ(std::fscanf(f, "%d", &v), 1);
    EXPECT_EQ(v, 12);
    std::fclose(f);
    EXPECT_TRUE(input_file_readable("plain.txt"));

    const struct {
        const char* name;
        int reason;
        const char* detail;
    } refused[] = {{"dir.cf", EISDIR, "dir.cf: Is a directory"},
                   {"pipe.fit", not_regular_file, "pipe.fit: not a regular file"},
                   {"missing.sam", ENOENT, "missing.sam: No such file or directory"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Cleared so that a reason left by the previous case cannot pass for this one.
        errno = 0;
        EXPECT_EQ(open_input_file(c.name), nullptr);
        EXPECT_EQ(errno, c.reason);
        int errnum = 0;
        EXPECT_FALSE(input_file_readable(c.name, &errnum));
        EXPECT_EQ(errnum, c.reason);
        EXPECT_STREQ(system_detail(c.name, errnum).text, c.detail);
    }
}

} // namespace
