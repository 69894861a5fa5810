#!/usr/bin/env bash
# Checks camsim's HTTP side with the curl command and no station code: first on
# 127.0.0.1 with discovery off (any user, any host), then, where root and
# network namespaces are available, inside the netns harness on the cameras'
# own addresses and port 80. Exit 77 (skip) when curl or camsim is missing or
# namespaces are unavailable; under CI=true those fail (tests/netns/skip.sh).
#
# Usage: camsim-http-selftest.sh
# Environment in: CAMSIM = path of the camsim executable.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=skip.sh
source "$HERE/skip.sh"

command -v curl >/dev/null || ls_skip camsim-http-selftest "curl missing"
camsim="${CAMSIM:-}"
if [[ -z "$camsim" ]]; then
    for candidate in "$HERE/../../build/bin/camsim" "$HERE/../../build-camsim/bin/camsim"; do
        [[ -x "$candidate" ]] && { camsim="$candidate"; break; }
    done
fi
[[ -n "$camsim" && -x "$camsim" ]] || ls_skip camsim-http-selftest "camsim not found; set CAMSIM"
export CAMSIM="$camsim"

echo "== loopback"
# The helper starts and stops camsim itself, bounded by --seconds and by PID.
timeout 180 python3 "$HERE/camsim_http_selftest.py" --mode loopback

echo "== camera addresses in the namespaces"
rc=0
"$HERE/netns-harness.sh" --cams 3 --timeout 60 -- python3 "$HERE/camsim_http_selftest.py" --mode netns || rc=$?
# Half a test is not a pass: without namespaces the whole test counts as skipped.
if [[ $rc -eq 77 ]]; then
    ls_skip camsim-http-selftest "loopback part passed, but namespaces are unavailable"
elif [[ $rc -ne 0 ]]; then
    exit "$rc"
fi

echo "camsim-http-selftest: all passed"
