#!/usr/bin/env bash
# From a PTZ button's press in the window to the camera's receipt of the move:
# one harness run with one simulated camera, the window offscreen, PRESSES
# presses (default 100). Prints bench_ptz_latency's JSON line. Builds nothing:
# build bench_ptz_latency and camsim first.
#
# Usage: run-ptz-bench.sh
# Environment: BUILD_DIR (default: the repository's build/), BENCH (default
#   $BUILD_DIR/bin/bench_ptz_latency), CAMSIM (default $BUILD_DIR/bin/camsim),
#   HARNESS (default tests/netns/netns-harness.sh), PRESSES.
# Exit code: bench_ptz_latency's, 77 without root, 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
BUILD_DIR="${BUILD_DIR:-$HERE/../build}"
BENCH="${BENCH:-$BUILD_DIR/bin/bench_ptz_latency}"
CAMSIM="${CAMSIM:-$BUILD_DIR/bin/camsim}"
HARNESS="${HARNESS:-$HERE/../tests/netns/netns-harness.sh}"
PRESSES="${PRESSES:-100}"

die() {
    echo "run-ptz-bench: $*" >&2
    exit 2
}

if ! [[ "$PRESSES" =~ ^[0-9]+$ ]] || ((10#$PRESSES < 1 || 10#$PRESSES > 1000)); then die "PRESSES must be 1..1000"; fi
if [[ $EUID -ne 0 ]]; then
    echo "run-ptz-bench: needs root (the harness builds network namespaces); skipping" >&2
    exit 77
fi
[[ -x "$BENCH" ]] || die "no bench_ptz_latency at $BENCH (set BUILD_DIR or BENCH)"
[[ -x "$CAMSIM" ]] || die "no camsim at $CAMSIM (set BUILD_DIR or CAMSIM)"
[[ -x "$HARNESS" ]] || die "no harness at $HARNESS (set HARNESS)"
export CAMSIM

"$HARNESS" --cams 1 --timeout $((120 + 10#$PRESSES)) --camsim-args "--no-rtsp" \
    -- env QT_QPA_PLATFORM=offscreen "$BENCH" --presses "$PRESSES"
