#!/usr/bin/env bash
# Configuration groups of camsim inside the netns harness: every group of the
# device configuration dialog, the PTZ panel and the small dialogs written and
# read back over HTTP Digest, the two streams' encoding abilities, large OSD
# lattices stored whole, the lens calibration (start, reboot, "in progress"
# answers, done) with per-camera answer counts, PTZ commands in the log.
# Needs root (77 otherwise), curl, and CAMSIM.
#
# Usage: camsim-config-selftest.sh
# Environment in: CAMSIM = path of the camsim executable.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=skip.sh
source "$HERE/skip.sh"
[[ $EUID -eq 0 ]] || ls_skip camsim-config-selftest "needs root"
command -v curl >/dev/null || ls_skip camsim-config-selftest "curl missing"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/camsim-config.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT

# Camera 0 keeps the default number of "in progress" calibration answers;
# camera 1 gives four; camera 2 none, and its calibration fails (state 2).
cat >"$scratch/cameras.json" <<'JSON'
[
  {"index": 1, "calibrationBusyPolls": 4},
  {"index": 2, "calibrationBusyPolls": 0, "calibrationEndState": 2}
]
JSON

"$HERE/netns-harness.sh" --cams 3 --timeout 150 --camsim-args "--reboot-seconds 2 --cameras $scratch/cameras.json" \
    -- python3 "$HERE/camsim_config_selftest.py"

echo "camsim-config-selftest: all passed"
