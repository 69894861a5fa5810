#!/usr/bin/env bash
# Re-addressing checks of camsim inside the netns harness: four cameras sharing
# one address (--ip-pool 1), one listener per address, modify-IP away from and
# onto a shared address, a camera that keeps its address on modify-IP, a
# rebooting camera missing from discovery, a camera that comes back at its old
# address after a reboot, per-camera reboot and upgrade times.
# Needs root (77 otherwise), curl, and CAMSIM.
#
# Usage: camsim-readdress-selftest.sh
# Environment in: CAMSIM = path of the camsim executable.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=skip.sh
source "$HERE/skip.sh"
[[ $EUID -eq 0 ]] || ls_skip camsim-readdress-selftest "needs root"
command -v curl >/dev/null || ls_skip camsim-readdress-selftest "curl missing"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/camsim-readdress.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT

# Every camera takes the default credentials, so reboots and progress go the
# token-free route. Camera 1 reboots in 2 s, camera 2 upgrades in 1 s; camera 3
# keeps its address on modify-IP (from the file; camera 1's fault comes from the
# command line).
cat >"$scratch/cameras.json" <<'JSON'
[
  {"index": 0, "user": "", "password": ""},
  {"index": 1, "user": "", "password": "", "rebootSeconds": 2},
  {"index": 2, "user": "", "password": "", "upgradeSeconds": 1},
  {"index": 3, "user": "", "password": "", "modifyKeep": true}
]
JSON

camsim_args="--ip-pool 1 --move-addresses --reboot-old-address 1 --reboot-seconds 4 --upgrade-seconds 60"
"$HERE/netns-harness.sh" --cams 4 --timeout 120 --camsim-args "$camsim_args --cameras $scratch/cameras.json" \
    -- python3 "$HERE/camsim_readdress_selftest.py"

echo "camsim-readdress-selftest: all passed"
