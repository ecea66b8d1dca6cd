#include <filesystem>
#include <string>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// cmake --install into a fresh prefix gives programs that find their
// examples there and run an experiment from them.
TEST(install_cli, an_installed_prefix_makes_and_evolves_an_experiment)
{
    scoped_temp_dir tmp;
    const std::string prefix = tmp.path() + "/prefix";
    run_result inst = run_program({TARSIMEL_CMAKE, "--install", TARSIMEL_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;

    for (const char* f : {"bin/tarsimel-run", "bin/tarsimel-tables", "bin/tarsimel-robot",
                          "share/doc/tarsimel/README.md", "share/doc/tarsimel/configuration.md",
                          "share/tarsimel/examples/avoid/robot.cf", "share/tarsimel/examples/pursuit/world1.env"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + f));
    }
    EXPECT_FALSE(fs::is_symlink(prefix + "/share/tarsimel/examples"));
    EXPECT_EQ(read_file(prefix + "/share/doc/tarsimel/configuration.md"),
              read_file(TARSIMEL_EXAMPLES "/../docs/configuration.md"));

    const std::string run = prefix + "/bin/tarsimel-run";
    run_result list = run_program({run, "new", "--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("pursuit"), std::string::npos);

    const std::string exp = tmp.path() + "/exp";
    run_result made = run_program({run, "new", exp, "--from", "avoid"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(file_exists(exp + "/wall.sam"));
    EXPECT_EQ(read_file(exp + "/robot.cf"), read_file(TARSIMEL_EXAMPLES "/avoid/robot.cf"));

    run_result evolved = run_program({run, "-C", exp, "--set", "ngenerations=2", "evolve"});
    ASSERT_EQ(evolved.status, 0) << evolved.err;
    EXPECT_EQ(lines_of(read_file(exp + "/statS1.fit")).size(), 2u);
}

} // namespace
