#!/usr/bin/env bash
# Runs COMMAND while camsim serves N cameras over HTTP on 127.0.0.1 only
# (camera i on BASEPORT+i, no discovery), then stops camsim by its PID.
# Usage: with-camsim.sh [--cams N] [--camsim-args "..."] -- COMMAND...
# COMMAND gets LS_CAMSIM_HTTP_PORT (camera 0's port) and CAMSIM_LOG.
set -euo pipefail
cams=2
camsim_args=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --cams) cams="$2"; shift 2 ;;
    --camsim-args) camsim_args="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "with-camsim: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n "${CAMSIM:-}" && -x "$CAMSIM" ]] || { echo "with-camsim: set CAMSIM to the camsim executable" >&2; exit 2; }

workdir="$(mktemp -d /tmp/ls-loopback.XXXXXX)"
camsim_pid=""
cleanup() {
    if [[ -n "$camsim_pid" ]]; then
        kill -TERM "$camsim_pid" 2>/dev/null || true
        for _ in $(seq 30); do kill -0 "$camsim_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$camsim_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

# A base port derived from our PID keeps parallel runs apart.
base=$((20000 + ($$ % 20000)))
# shellcheck disable=SC2086
"$CAMSIM" --count "$cams" --no-discovery --http-bind-loopback "$base" --seconds 900 \
    --log "$workdir/camsim.log" --ready-file "$workdir/ready" $camsim_args >"$workdir/camsim.out" 2>&1 &
camsim_pid=$!
for _ in $(seq 100); do
    [[ -s "$workdir/ready" ]] && break
    kill -0 "$camsim_pid" 2>/dev/null || { cat "$workdir/camsim.out" >&2; exit 2; }
    sleep 0.1
done
[[ -s "$workdir/ready" ]] || { echo "with-camsim: camsim did not get ready" >&2; exit 2; }

status=0
LS_CAMSIM_HTTP_PORT="$base" CAMSIM_LOG="$workdir/camsim.log" "$@" || status=$?
exit "$status"
