#!/bin/bash
#SBATCH --job-name=tarsimel-merge-stats
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
# stat.fit of the experiment in DIR from its per-seed files; with "master",
# the master tournaments after it (they follow one another, so they run in
# this one job). Submit it with --dependency=afterok:<the array's job id>.
#
# usage: sbatch --dependency=afterok:ID merge-stats.sbatch DIR [master]
set -eu
if [ "${2:-}" = master ]; then
    exec "${TARSIMEL_RUN:-tarsimel-run}" -C "$1" merge-stats master
fi
exec "${TARSIMEL_RUN:-tarsimel-run}" -C "$1" merge-stats
