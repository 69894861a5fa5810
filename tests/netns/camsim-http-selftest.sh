#!/usr/bin/env bash
# Checks camsim's HTTP side with the curl command and no station code: first on
# 127.0.0.1 with discovery off (any user, any host), then, where root and
# network namespaces are available, inside the netns harness on the cameras'
# own addresses and port 80. Exit 77 (skip) only when curl or camsim is missing.
#
# Usage: camsim-http-selftest.sh
# Environment in: CAMSIM = path of the camsim executable.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE

command -v curl >/dev/null || { echo "camsim-http-selftest: curl missing; skipping" >&2; exit 77; }
camsim="${CAMSIM:-}"
if [[ -z "$camsim" ]]; then
    for candidate in "$HERE/../../build/bin/camsim" "$HERE/../../build-camsim/bin/camsim"; do
        [[ -x "$candidate" ]] && { camsim="$candidate"; break; }
    done
fi
[[ -n "$camsim" && -x "$camsim" ]] || { echo "camsim-http-selftest: camsim not found; set CAMSIM" >&2; exit 77; }
export CAMSIM="$camsim"

echo "== loopback"
# The helper starts and stops camsim itself, bounded by --seconds and by PID.
timeout 180 python3 "$HERE/camsim_http_selftest.py" --mode loopback

echo "== camera addresses in the namespaces"
rc=0
"$HERE/netns-harness.sh" --cams 3 --timeout 60 -- python3 "$HERE/camsim_http_selftest.py" --mode netns || rc=$?
if [[ $rc -eq 77 ]]; then
    echo "camsim-http-selftest: namespaces unavailable; that part skipped" >&2
elif [[ $rc -ne 0 ]]; then
    exit "$rc"
fi

echo "camsim-http-selftest: all passed"
