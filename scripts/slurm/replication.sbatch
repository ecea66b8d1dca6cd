#!/bin/bash
#SBATCH --job-name=tarsimel-replication
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
# One replication of the experiment in DIR, seed + $SLURM_ARRAY_TASK_ID.
# OPTIONs (--set NAME=VALUE) go to tarsimel-run before the action.
#
# usage: sbatch --array=0-(R-1) replication.sbatch DIR [OPTION...]
set -eu
k=${SLURM_ARRAY_TASK_ID:?run this script as a task of a job array}
dir=$1
shift
exec "${TARSIMEL_RUN:-tarsimel-run}" -C "$dir" "$@" evolve --replication "$k"
