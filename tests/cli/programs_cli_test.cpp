// What every program answers before it does anything: its version and its
// help, on stdout with status 0, also where no display can be had.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/support.h"

namespace {

// The variables that lead Qt to a display, unset for the test.
class no_display {
public:
    no_display()
    {
        for (const char* name : names)
            if (const char* v = std::getenv(name))
                saved_.push_back({name, v});
        for (const char* name : names)
            unsetenv(name);
    }
    ~no_display()
    {
        for (const auto& s : saved_)
            setenv(s.first, s.second.c_str(), 1);
    }

private:
    static constexpr const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::pair<const char*, std::string>> saved_;
};

TEST(programs_cli, every_program_tells_its_version_and_its_help)
{
    // The build gives the version; a source tree without git gives the
    // project's.
    const std::string version = tarsimel_version();
    EXPECT_NE(version, "unknown");
    ASSERT_FALSE(version.empty());
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0])) || version[0] == 'v') << version;

    scoped_temp_dir dir;
    no_display headless;
    for (const char* program : {"tarsimel", "tarsimel-run", "tarsimel-tables", "tarsimel-robot"}) {
        SCOPED_TRACE(program);
        run_result v = run_program({program, "--version"});
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_EQ(v.out, std::string(program) + " " + version + "\n");
        EXPECT_EQ(v.err, "");
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(help);
            run_result h = run_program({program, help});
            EXPECT_EQ(h.status, 0) << h.err;
            EXPECT_EQ(h.err, "");
            EXPECT_TRUE(h.out.rfind("usage: ", 0) == 0 || h.out.rfind("Usage: ", 0) == 0) << h.out;
            EXPECT_NE(h.out.find(program), std::string::npos) << h.out;
        }
    }
    // Among the actions and after new, as before them; nothing runs.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{"tarsimel-run", "evolve", "--help"},
                                                 {"tarsimel-run", "info", "--version"},
                                                 {"tarsimel-run", "new", "--help"},
                                                 {"tarsimel-run", "new", "x", "-h"}}) {
        SCOPED_TRACE(argv[1] + " " + argv[2]);
        run_result r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.empty());
    }
    EXPECT_EQ(entry_names("."), std::vector<std::string>{});
}

} // namespace
