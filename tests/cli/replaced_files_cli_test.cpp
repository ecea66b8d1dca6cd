// Files that replace others (tables, pictures, genome files, the
// configuration) are written under a unique name and renamed when whole: a
// full disk keeps the earlier file and says so, a link planted under a fixed
// name is never followed, and writers of one picture at once leave a whole
// one.
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// The temporaries left behind in dir: ".NAME.XXXXXX" (a run ended by an
// error may leave its lock file, which holds no lock).
std::vector<std::string> hidden_entries(const std::string& dir)
{
    std::vector<std::string> hidden;
    for (const std::string& name : entry_names(dir))
        if (name[0] == '.' && name.rfind(".lock", 0) != 0)
            hidden.push_back(name);
    return hidden;
}

TEST(replaced_files_cli, a_full_disk_is_an_error_naming_the_file_and_keeps_the_earlier_one)
{
    struct full_disk {
        const char* name;
        std::vector<std::string> argv;
        long limit;       // bytes any file may hold
        const char* kept; // a file whose earlier contents must survive, or
                          // that must not be left cut where --overwrite
                          // removed it
        int status;
        const char* message; // the first line of the message
    };
    // clang-format off
    const full_disk cases[] = {
        {"tables", {"tarsimel-tables", "."}, 20000, "wall.sam", 255, "Error: I cannot write file ./wall.sam\n"},
        {"new", {"tarsimel-run", "new", "fresh"}, 20000, nullptr, 255, "Error: I cannot write file fresh/wall.sam\n"},
        {"picture", {"tarsimel-run", "png", "samples", "wall", "w.png"}, 2000, "w.png", 1,
         "Warning: cannot write the picture w.png\n"},
        {"test pictures", {"tarsimel-run", "test", "--png", "w.png"}, 2000, "w.png", 1,
         "Warning: cannot write the picture w.png\n"},
        // The first file an evolution replaces is its checkpoint, before
        // generation 0.
        {"checkpoint", {"tarsimel-run", "--overwrite", "evolve"}, 20000, "ckptS1.txt", 255,
         "Error: cannot write the checkpoint ckptS1.txt\n"},
    };
    // clang-format on
    for (const full_disk& c : cases) {
        SCOPED_TRACE(c.name);
        example_dir dir("avoid");
        set_ev_line(dir, "G1 g0 o2 R1 d1 N1 P2 S38400 ");
        // The earlier file, written without a limit
        std::string earlier;
        if (c.kept) {
            if (!file_exists(dir.file(c.kept)))
                write_file(dir.file(c.kept), "an earlier file\n");
            earlier = dir.read(c.kept);
        }
        run_result r = run_program_with_file_limit(c.argv, dir.path(), c.limit);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find(c.message), r.err.find(c.message[0] == 'E' ? "Error:" : "Warning:")) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
        if (c.kept && file_exists(dir.file(c.kept))) {
            EXPECT_EQ(dir.read(c.kept), earlier);
        } else if (c.kept) {
            EXPECT_EQ(c.argv[1], "--overwrite");
        }
        EXPECT_TRUE(hidden_entries(dir.path()).empty());
        if (fs::is_directory(dir.file("fresh"))) {
            EXPECT_TRUE(hidden_entries(dir.file("fresh")).empty());
        }
    }
}

TEST(replaced_files_cli, links_planted_under_the_old_fixed_names_are_never_followed)
{
    example_dir dir("avoid");
    set_ev_line(dir, "G1 g0 o2 R1 d1 N1 P2 S38400 ");
    write_file(dir.file("victim"), "keep\n");
    for (const char* planted : {"G0P0S1.gen.partial", "w.png.part", "wall.sam.part"})
        fs::create_symlink(dir.file("victim"), dir.file(planted));

    run_result r = run_program({"tarsimel-run", "evolve", "png", "samples", "wall", "w.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program({"tarsimel-tables", "."}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("victim"), "keep\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("G0P0S1.gen"))));
    EXPECT_FALSE(QImage(QString::fromStdString(dir.file("w.png"))).isNull());
}

TEST(replaced_files_cli, writers_of_one_picture_at_once_leave_a_whole_picture)
{
    example_dir dir("avoid");
    std::vector<int> writers;
    for (int k = 0; k < 6; ++k)
        writers.push_back(
            spawn_program({"tarsimel-run", "png", "samples", k % 2 ? "wall" : "light", "same.png"}, dir.path()));
    for (int pid : writers)
        EXPECT_EQ(wait_status(pid), 0);
    QImage picture(QString::fromStdString(dir.file("same.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 1024);
    EXPECT_TRUE(hidden_entries(dir.path()).empty());
}

} // namespace
