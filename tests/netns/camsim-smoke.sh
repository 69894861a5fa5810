#!/usr/bin/env bash
# Checks camsim on its own, with no station code involved: a small standard-library
# client searches from the station namespace and counts distinct serial numbers.
#
# Usage: camsim-smoke.sh [--cams N] [--modify] [HARNESS OPTIONS...]
#   --cams N    cameras to simulate and expect (default 5)
#   --modify    also re-address the first camera and check it really moved
# Needs root (exit 77 otherwise) and CAMSIM=/path/to/bin/camsim.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE

cams=5
modify=0
harness_args=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --cams) cams="${2:?--cams needs a value}"; shift 2 ;;
    --modify) modify=1; shift ;;
    *) harness_args+=("$1"); shift ;;
    esac
done

probe_args=(--expect "$cams" --check-source)
camsim_args=""
if ((modify)); then
    # Outside the generated range, inside the /16 the station can reach.
    probe_args+=(--modify-to 192.168.78.200)
    camsim_args="--move-addresses"
fi

exec "$HERE/netns-harness.sh" --cams "$cams" --camsim-args "$camsim_args" --timeout 60 "${harness_args[@]}" \
    -- python3 "$HERE/discovery_probe.py" "${probe_args[@]}"
