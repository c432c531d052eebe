#!/bin/sh
# Runs a fuzz target for a bounded time, as a test.
#   run-fuzzer.sh FUZZER WORK ARTIFACTS SECONDS SEEDS...
# New inputs go to WORK, the seed folders (those that exist) are only read, and an input that
# crashes the target is written to ARTIFACTS; libFuzzer then exits non-zero, and so does this.
set -eu
fuzzer=$1 work=$2 artifacts=$3 seconds=$4
shift 4
mkdir -p "$work" "$artifacts"
set -- "$work" "$@"
for folder do
    shift
    [ -d "$folder" ] && set -- "$@" "$folder"
done
exec "$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@"
