#!/usr/bin/env bash
# Cameras per hour through the batch pipeline: one harness run with CAMERAS
# simulated cameras (default 50) on five colliding factory addresses, a
# firmware step whose simulated upgrade takes UPGRADE seconds (default 5) and a
# reboot of REBOOT seconds (default 3), then the loudspeaker and restore tests.
# Prints bench_pipeline's JSON line. Builds nothing: build bench_pipeline and
# camsim first.
#
# Usage: run-pipeline-bench.sh
# Environment: BUILD_DIR (default: the repository's build/), BENCH (default
#   $BUILD_DIR/bin/bench_pipeline), CAMSIM (default $BUILD_DIR/bin/camsim),
#   HARNESS (default tests/netns/netns-harness.sh), CAMERAS, UPGRADE, REBOOT.
# Exit code: bench_pipeline's (0 when every camera passed), 77 without root,
# 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
BUILD_DIR="${BUILD_DIR:-$HERE/../build}"
BENCH="${BENCH:-$BUILD_DIR/bin/bench_pipeline}"
CAMSIM="${CAMSIM:-$BUILD_DIR/bin/camsim}"
HARNESS="${HARNESS:-$HERE/../tests/netns/netns-harness.sh}"
CAMERAS="${CAMERAS:-50}"
UPGRADE="${UPGRADE:-5}"
REBOOT="${REBOOT:-3}"

die() {
    echo "run-pipeline-bench: $*" >&2
    exit 2
}

if ! [[ "$CAMERAS" =~ ^[0-9]+$ ]] || ((10#$CAMERAS < 1 || 10#$CAMERAS > 200)); then die "CAMERAS must be 1..200"; fi
if ! [[ "$UPGRADE" =~ ^[0-9]+$ ]] || ((10#$UPGRADE > 600)); then die "UPGRADE must be 0..600"; fi
if ! [[ "$REBOOT" =~ ^[0-9]+$ ]] || ((10#$REBOOT > 600)); then die "REBOOT must be 0..600"; fi
if [[ $EUID -ne 0 ]]; then
    echo "run-pipeline-bench: needs root (the harness builds network namespaces); skipping" >&2
    exit 77
fi
[[ -x "$BENCH" ]] || die "no bench_pipeline at $BENCH (set BUILD_DIR or BENCH)"
[[ -x "$CAMSIM" ]] || die "no camsim at $CAMSIM (set BUILD_DIR or CAMSIM)"
[[ -x "$HARNESS" ]] || die "no harness at $HARNESS (set HARNESS)"
export CAMSIM

# Ten seconds a camera is far more than a turn takes; the harness time-out
# only catches a hang.
seconds=$((60 + 10 * 10#$CAMERAS))
"$HARNESS" --cams "$CAMERAS" --timeout $((seconds + 60)) \
    --camsim-args "--user= --no-rtsp --ip-pool 5 --move-addresses --upgrade-seconds $UPGRADE --reboot-seconds $REBOOT --seconds $((seconds + 60))" \
    -- "$BENCH" --cameras "$CAMERAS" --seconds "$seconds"
