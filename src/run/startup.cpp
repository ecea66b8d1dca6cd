/*
 * Fills an experiment from the working directory's files, initialising the worlds and individuals
 * before the configuration is read, and sizing genome stores and networks only from a
 * configuration that was read.
 */
#include "run/startup.h"

#include <cstring>

#include "evo/experiment.h"
#include "evo/genomes.h"
#include "core/params.h"
#include "net/individual.h"
#include "run/config.h"
#include "run/config_rules.h"
#include "robot/link.h"
#include "world/tables.h"
#include "world/world.h"

void startup(experiment& ex, const std::vector<param_override>* overrides)
{
    std::strcpy(ex.cfname, "robot.cf");
    std::strcpy(ex.envfile, "world1.env");
    init_worlds(ex.ar.worlds);
    alloc_individuals(ex.ar.pind);
    init_population_parameters(ex);
    // Any result but 1 counts as not read. The worlds and tables are loaded even then, so callers
    // must test params_loaded before a run.
    ex.params_loaded = load_parameters(ex, ex.cfname, overrides) == 1 ? 1 : 0;
    if (ex.params_loaded == 1)
        settle_experiment(ex);
    // Comes after the configuration, which sets nworlds.
    load_worlds(ex.ar.worlds, ex.par.nworlds, ex.envfile, &ex.envstatus);
    alloc_sample_tables(ex.tables);
    load_motor_table(ex.tables.motor);
    load_sample_table("wall.sam", ex.tables.wall);
    load_sample_table("round.sam", ex.tables.obst);
    load_sample_table("small.sam", ex.tables.sobst);
    load_sample_table("light.sam", ex.tables.light);
}

void settle_experiment(experiment& ex)
{
    alloc_genomes(ex);
    for (int p = 0; p < pop_lines(ex.par); ++p)
        alloc_networks(ex.ar.pind[p]);
    if (ex.par.real_robot == 1)
        open_configured_link(ex);
    ex.now.seed = ex.par.seed;
}

void open_configured_link(experiment& ex)
{
    // A stop of the run cuts the link's waits short.
    ex.link.stop_requested = &ex.run.stop_requested;
    open_link(ex.link, ex.par);
}
