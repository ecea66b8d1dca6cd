#!/bin/bash
#SBATCH --job-name=tarsimel-merge-stats
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
# stat.fit of the experiment in DIR from its per-seed files; with "master",
# the master tournaments after it (they follow one another, so they run in
# this one job). OPTIONs (--set NAME=VALUE) go to tarsimel-run before the
# actions. Submit it with --dependency=afterok:<the array's job id>.
#
# usage: sbatch --dependency=afterok:ID merge-stats.sbatch DIR [master] [OPTION...]
set -eu
dir=$1
shift
actions=(merge-stats)
if [ "${1:-}" = master ]; then
    actions+=(master)
    shift
fi
exec "${TARSIMEL_RUN:-tarsimel-run}" -C "$dir" "$@" "${actions[@]}"
