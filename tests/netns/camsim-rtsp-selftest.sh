#!/usr/bin/env bash
# Checks camsim's RTSP side with ffmpeg and ffprobe and no station code: first
# on 127.0.0.1 (reported ports and addresses, a clean exit on SIGTERM with
# sessions open), then, where root and network namespaces are available, inside
# the netns harness on the cameras' own addresses and port 554: decoding, the
# "gundome" second channel, Digest, talk-back, shared streams and every fault.
# Exit 77 (skip) when ffmpeg, curl or camsim is missing or namespaces are
# unavailable; under CI=true those fail (tests/netns/skip.sh).
#
# Usage: camsim-rtsp-selftest.sh
# Environment in: CAMSIM = path of the camsim executable.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=skip.sh
source "$HERE/skip.sh"

for tool in ffmpeg ffprobe curl; do
    command -v "$tool" >/dev/null || ls_skip camsim-rtsp-selftest "$tool missing"
done
camsim="${CAMSIM:-}"
if [[ -z "$camsim" ]]; then
    for candidate in "$HERE/../../build/bin/camsim" "$HERE/../../build-camsim/bin/camsim"; do
        [[ -x "$candidate" ]] && { camsim="$candidate"; break; }
    done
fi
[[ -n "$camsim" && -x "$camsim" ]] || ls_skip camsim-rtsp-selftest "camsim not found; set CAMSIM"
export CAMSIM="$camsim"

echo "== loopback"
# The helper starts and stops camsim itself, bounded by --seconds and by PID.
timeout --kill-after=5 120 python3 "$HERE/camsim_rtsp_selftest.py" --mode loopback

echo "== camera addresses in the namespaces"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/ls-rtsp.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT
# Camera 1: a "gundome" model that announces no user; 3, 5, 6: faults from the
# file; 2 and 4: faults from the command line.
cat >"$scratch/cameras.json" <<'JSON'
[
    {"index": 1, "user": "", "subType": "gundome"},
    {"index": 3, "rtspFault": "wrong-password"},
    {"index": 5, "rtspFault": "garbage"},
    {"index": 6, "rtspFault": "cut"}
]
JSON
camsim_args="--rtsp-video 480x270@15 --rtsp-fault stall:3@2 --rtsp-fault no-stream@4 --cameras $scratch/cameras.json"
rc=0
"$HERE/netns-harness.sh" --cams 7 --timeout 200 --camsim-args "$camsim_args" \
    -- python3 "$HERE/camsim_rtsp_selftest.py" --mode netns || rc=$?
# Half a test is not a pass: without namespaces the whole test counts as skipped.
if [[ $rc -eq 77 ]]; then
    ls_skip camsim-rtsp-selftest "loopback part passed, but namespaces are unavailable"
elif [[ $rc -ne 0 ]]; then
    exit "$rc"
fi

echo "camsim-rtsp-selftest: all passed"
