/*
 * Rebuilds the configuration reference in memory and compares it with the committed text, then
 * feeds small made-up inputs to the same generator to pin its token table and its refusal.
 */
#include <string>

#include "cli/reference.h"
#include "support/support.h"

namespace {

const std::string source_dir = TARSIMEL_EXAMPLES "/..";

// The committed reference is what the parameter table and the example make
// of it; after a change of the table run scripts/update-reference.
TEST(reference, the_committed_reference_is_the_generated_one)
{
    const std::string doc = read_file(source_dir + "/docs/configuration.md");
    const std::string cf = read_file(source_dir + "/examples/avoid/robot.cf");
    std::string fault;
    const std::string made = updated_reference(doc, cf, "examples/avoid/robot.cf", fault);
    // Needed beside the comparison below: a refused document comes back unchanged, so made == doc
    // alone would pass.
    EXPECT_EQ(fault, "");
    EXPECT_TRUE(made == doc) << "docs/configuration.md differs from the parameter table: run scripts/update-reference";
}

TEST(reference, the_example_names_every_token_by_its_line)
{
    const std::string text = example_reference("N2 B1 C1 .\nR 8\nR L2\nR3 N5\nc\nQ\n", "two.cf");
    EXPECT_NE(text.find("| 2, pop 0 | `R` | `randomw` | 1 |"), std::string::npos) << text;
    EXPECT_NE(text.find("| 2, pop 0 | `8` | `ninfrared` | 8 |"), std::string::npos);
    EXPECT_NE(text.find("| 4, ev | `R3` | `seed` | 3 |"), std::string::npos);
    EXPECT_NE(text.find("| 4, ev | `N5` | `nreplications` | 5 |"), std::string::npos);
    EXPECT_NE(text.find("| 5, life | `c` | `stopcrash` | 1 |"), std::string::npos);
    EXPECT_NE(text.find("| 6, display | `Q` | `noendcheck` | 1 |"), std::string::npos);
    EXPECT_NE(text.find("| 1, general | `.` | | | a placeholder"), std::string::npos);
}

TEST(reference, a_document_without_its_markers_is_refused)
{
    std::string fault;
    // The begin marker has no end marker, and the fault must name the missing one.
    const std::string doc = "# text\n<!-- begin generated: parameters -->\n";
    EXPECT_EQ(updated_reference(doc, "", "x.cf", fault), doc);
    EXPECT_NE(fault.find("end generated: parameters"), std::string::npos);
}

} // namespace
