/*
 * Checks that the simulation part of one experiment can be copied whole into another that was set
 * up differently. Compile-time assertions first establish that this part is a copyable base of the
 * experiment. The test then marks a source with chosen values and hands it to the two copy
 * functions in turn, each with a fresh destination, so neither pass can lean on the other's
 * result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "evo/experiment.h"
#include "evo/hooks.h"
#include "run/embedding.h"
#include "support/support.h"

namespace {

static_assert(std::is_base_of_v<simulation, experiment>, "the experiment's simulation is one base record");
static_assert(std::is_copy_assignable_v<simulation> && std::is_copy_constructible_v<simulation>,
              "the simulation copies whole");

class simulation_test : public message_test {
protected:
    scoped_temp_dir dir;
};

// Every part of the simulation changed in from: a copy takes them all, and
// leaves the front end of the record it copies into.
TEST_F(simulation_test, a_copy_takes_every_part_and_leaves_the_front_end)
{
    auto from = make_experiment();
    setup_experiment(*from, "N2 B2 C3 O1\n8 o M L2 F10\n8 o M L2 F11\nG3 R4 d1 N2\ne2 s20\n\n");
    // A marker proves something only while it differs from what the destination holds before the
    // copy.
    from->par.nsweeps = 77;
    from->ar.rand_state = 12345;
    from->ar.cworld = 3;
    from->ar.pind[1].current_ind = 2;
    from->ar.worlds[0].dimx = 321;
    from->tables.wall.header[0] = 9;
    from->tables.motor.entry[1][2][0] = 0.5f;
    from->gs.genome[1][4] = 201;
    from->gs.popfit[0][1] = 3.25;
    from->stats.statcurve[5][2] = 1.5;
    from->stats.statsum[6][3] = 2.5;
    from->now.seed = 11;
    from->now.allpops = 1;
    from->oppsource = 1;
    from->oppindex = 2;

    // Declared outside the loop so it outlives both destinations, which keep a pointer to it.
    run_hooks hooks;
    for (int copying = 0; copying < 2; ++copying) {
        SCOPED_TRACE(copying == 0 ? "copy_simulation_state" : "copy_experiment");
        auto to = make_experiment();
        // Other settings than the source's: R1 here against R4 there, so the seed of 4 expected
        // below has to come from the copy.
        setup_experiment(*to, "N1 B2 C2\n8 M L2 F1\nG2 R1 N1\ne1 s5\n\n");
        to->hooks = &hooks;
        std::strcpy(to->cfname, "other.cf");
        to->run.run_test = 1;
        if (copying == 0)
            copy_simulation_state(*to, *from);
        else
            copy_experiment(*to, *from);

        EXPECT_EQ(to->par.npops, 2);
        EXPECT_EQ(to->par.nsweeps, 77);
        EXPECT_EQ(to->par.seed, 4);
        EXPECT_EQ(to->ar.rand_state, 12345u);
        EXPECT_EQ(to->ar.cworld, 3);
        EXPECT_EQ(to->ar.pind[1].current_ind, 2);
        EXPECT_EQ(to->ar.pind[1].ngenes, from->ar.pind[1].ngenes);
        EXPECT_EQ(to->ar.worlds[0].dimx, 321);
        EXPECT_EQ(to->tables.wall.header[0], 9);
        EXPECT_EQ(to->tables.wall.rows, from->tables.wall.rows);
        EXPECT_EQ(to->tables.motor.entry[1][2][0], 0.5f);
        EXPECT_EQ(to->gs.genome[1], from->gs.genome[1]);
        EXPECT_EQ(to->gs.popfit[0], from->gs.popfit[0]);
        EXPECT_EQ(to->gs.bestgenome[0], from->gs.bestgenome[0]);
        // Compares raw bytes, so it covers all of the statistics, not just the two marked cells.
        EXPECT_EQ(std::memcmp(&to->stats, &from->stats, sizeof to->stats), 0);
        // Separate from the configured seed: 11 here, while par.seed stays 4.
        EXPECT_EQ(to->now.seed, 11);
        EXPECT_EQ(to->now.allpops, 1);
        EXPECT_EQ(to->oppsource, 1);
        EXPECT_EQ(to->oppindex, 2);

        // the front end stays the copy's own
        EXPECT_EQ(to->hooks, &hooks);
        EXPECT_EQ(to->run.run_test.load(), 1);
        // The name is checked for copy_simulation_state alone; for copy_experiment the test leaves
        // it open.
        if (copying == 0) {
            EXPECT_STREQ(to->cfname, "other.cf");
        }
    }
}

} // namespace
