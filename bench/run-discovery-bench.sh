#!/usr/bin/env bash
# Times a full-line discovery: RUNS fresh harness runs (default 5), each with
# 250 simulated cameras and one bench_discovery250 search. Prints every run's
# JSON line and then the median of first_request_to_last_record_ms.
# Builds nothing: build bench_discovery250 and camsim first.
#
# Usage: run-discovery-bench.sh [RUNS]
# Environment: BUILD_DIR (default: the repository's build/), BENCH (default
#   $BUILD_DIR/bin/bench_discovery250), CAMSIM (default $BUILD_DIR/bin/camsim),
#   HARNESS (default tests/netns/netns-harness.sh), CAMERAS (default 250).
# Exit code: 0 when every run listed every camera, 1 otherwise, 77 without root,
# 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
BUILD_DIR="${BUILD_DIR:-$HERE/../build}"
BENCH="${BENCH:-$BUILD_DIR/bin/bench_discovery250}"
CAMSIM="${CAMSIM:-$BUILD_DIR/bin/camsim}"
HARNESS="${HARNESS:-$HERE/../tests/netns/netns-harness.sh}"
CAMERAS="${CAMERAS:-250}"
runs="${1:-5}"

die() {
    echo "run-discovery-bench: $*" >&2
    exit 2
}

if ! [[ "$runs" =~ ^[0-9]+$ ]] || ((10#$runs < 1 || 10#$runs > 50)); then die "RUNS must be 1..50"; fi
if ! [[ "$CAMERAS" =~ ^[0-9]+$ ]] || ((10#$CAMERAS < 1 || 10#$CAMERAS > 1000)); then die "CAMERAS must be 1..1000"; fi
if [[ $EUID -ne 0 ]]; then
    echo "run-discovery-bench: needs root (the harness builds network namespaces); skipping" >&2
    exit 77
fi
[[ -x "$BENCH" ]] || die "no bench_discovery250 at $BENCH (set BUILD_DIR or BENCH)"
[[ -x "$CAMSIM" ]] || die "no camsim at $CAMSIM (set BUILD_DIR or CAMSIM)"
[[ -x "$HARNESS" ]] || die "no harness at $HARNESS (set HARNESS)"
export CAMSIM

times=()
failed=0
for ((run = 1; run <= runs; run++)); do
    rc=0
    # The search gives up after 10 s; the harness time-out only catches a hang.
    output="$("$HARNESS" --cams "$CAMERAS" --timeout 60 -- "$BENCH" --cameras "$CAMERAS")" || rc=$?
    line="$(grep -m1 '^{' <<<"$output" || true)"
    if [[ -z "$line" ]]; then
        echo "run $run: no result (exit code $rc)" >&2
        failed=1
        continue
    fi
    echo "$line"
    if ((rc != 0)); then
        echo "run $run: not every camera was listed (exit code $rc)" >&2
        failed=1
        continue
    fi
    times+=("$(sed -E 's/.*"first_request_to_last_record_ms":([-0-9.eE+]+).*/\1/' <<<"$line")")
done

if ((${#times[@]} > 0)); then
    mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -g)
    n=${#sorted[@]}
    if ((n % 2)); then
        median="${sorted[n / 2]}"
    else
        median="$(awk -v a="${sorted[n / 2 - 1]}" -v b="${sorted[n / 2]}" 'BEGIN { printf "%.3f", (a + b) / 2 }')"
    fi
    echo "{\"runs\":$runs,\"complete_runs\":$n,\"median_first_request_to_last_record_ms\":$median}"
else
    echo "{\"runs\":$runs,\"complete_runs\":0}"
fi
exit "$failed"
