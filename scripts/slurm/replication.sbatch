#!/bin/bash
#SBATCH --job-name=tarsimel-replication
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --signal=B:TERM@120
#SBATCH --requeue
#SBATCH --open-mode=append
# One replication of the experiment in DIR, seed + $SLURM_ARRAY_TASK_ID.
# OPTIONs (--set NAME=VALUE) go to tarsimel-run before the action.
#
# Two minutes before the time limit SLURM sends SIGTERM (--signal), which
# stops the replication cleanly after its current cycle; the task then
# requeues itself, and the task started again goes on from the seed's
# checkpoint (evolve --resume), so its files are those of a task never
# stopped. A task restarted after a node failure resumes the same way.
# TARSIMEL_RESUME=1 resumes a first start too (an array submitted again
# after its tasks stopped).
#
# usage: sbatch --array=0-(R-1) replication.sbatch DIR [OPTION...]
set -eu
k=${SLURM_ARRAY_TASK_ID:?run this script as a task of a job array}
dir=$1
shift
run=${TARSIMEL_RUN:-tarsimel-run}

seed=$("$run" -C "$dir" "$@" info | sed -n 's/.* seed \(-\{0,1\}[0-9]*\).*/\1/p')
checkpoint="$dir/ckptS$((seed + k)).txt"
resume=()
if { [ "${SLURM_RESTART_COUNT:-0}" -gt 0 ] || [ "${TARSIMEL_RESUME:-0}" = 1 ]; } && [ -f "$checkpoint" ]; then
    resume=(--resume)
fi

# The signal reaches this shell, which hands it on to the run.
child=""
trap '[ -z "$child" ] || kill -TERM "$child" 2>/dev/null || true' TERM
"$run" -C "$dir" "$@" evolve --replication "$k" "${resume[@]}" &
child=$!
status=0
while :; do
    wait "$child" && status=0 || status=$?
    kill -0 "$child" 2>/dev/null || break
done
# Stopped before its last generation: once more, from the checkpoint.
if [ "$status" -eq 0 ] && [ -f "$checkpoint" ] && ! grep -qx 'finished 1' "$checkpoint"; then
    echo "replication $k stopped before its end: requeued, it resumes from $checkpoint"
    scontrol requeue "$SLURM_JOB_ID"
    # The requeue ends this task; should it return, so does the task.
    sleep 30
    exit 1
fi
exit "$status"
