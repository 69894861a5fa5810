#!/usr/bin/env bash
# Measures the command channel against one camsim camera serving HTTP Digest on
# 127.0.0.1 only: bench_command_channel (station vs. bare libcurl floor) and
# bench_keepalive_cpu (CPU of the idle heartbeat). Prints each program's JSON
# line. Builds nothing: build bench_command_channel, bench_keepalive_cpu and
# camsim first. Needs no root and sends nothing beyond loopback.
#
# Usage: run-command-bench.sh [-- extra bench_command_channel options]
# Environment: BUILD_DIR (default: the repository's build/), CAMSIM, BENCH_CMD,
#   BENCH_CPU (default: in $BUILD_DIR/bin), PORT (default 18080),
#   REQUESTS (default 2000), CPU_SECONDS (default 30),
#   CAMSIM_LOG (a file for camsim's request log; default none, since logging
#   every request would add the same server cost to both sides of the ratio).
# Exit code: 0 when both programs succeeded, 1 otherwise, 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
BUILD_DIR="${BUILD_DIR:-$HERE/../build}"
CAMSIM="${CAMSIM:-$BUILD_DIR/bin/camsim}"
BENCH_CMD="${BENCH_CMD:-$BUILD_DIR/bin/bench_command_channel}"
BENCH_CPU="${BENCH_CPU:-$BUILD_DIR/bin/bench_keepalive_cpu}"
PORT="${PORT:-18080}"
REQUESTS="${REQUESTS:-2000}"
CPU_SECONDS="${CPU_SECONDS:-30}"
CAMSIM_LOG="${CAMSIM_LOG:-}"

die() {
    echo "run-command-bench: $*" >&2
    exit 2
}

if [[ $# -gt 0 ]]; then
    [[ "$1" == "--" ]] || die "usage: run-command-bench.sh [-- bench_command_channel options]"
    shift
fi
if ! [[ "$PORT" =~ ^[0-9]+$ ]] || ((10#$PORT < 1024 || 10#$PORT > 65535)); then die "PORT must be 1024..65535"; fi
if ! [[ "$REQUESTS" =~ ^[0-9]+$ ]] || ((10#$REQUESTS < 1 || 10#$REQUESTS > 20000)); then die "REQUESTS must be 1..20000"; fi
if ! [[ "$CPU_SECONDS" =~ ^[0-9]+$ ]] || ((10#$CPU_SECONDS < 1 || 10#$CPU_SECONDS > 3600)); then
    die "CPU_SECONDS must be 1..3600"
fi
[[ -x "$CAMSIM" ]] || die "no camsim at $CAMSIM (set BUILD_DIR or CAMSIM)"
[[ -x "$BENCH_CMD" ]] || die "no bench_command_channel at $BENCH_CMD (set BUILD_DIR or BENCH_CMD)"
[[ -x "$BENCH_CPU" ]] || die "no bench_keepalive_cpu at $BENCH_CPU (set BUILD_DIR or BENCH_CPU)"

work="$(mktemp -d)"
camsim_pid=""
# shellcheck disable=SC2317  # reached through the EXIT trap
cleanup() {
    if [[ -n "$camsim_pid" ]] && kill -0 "$camsim_pid" 2>/dev/null; then
        kill "$camsim_pid" 2>/dev/null || true
        # camsim ends its threads on SIGTERM; give it a bounded moment.
        for ((i = 0; i < 50; i++)); do
            kill -0 "$camsim_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$camsim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# camsim ends on its own after this long, should this script be killed hard.
camsim_seconds=$((CPU_SECONDS + 300))
log_args=()
[[ -n "$CAMSIM_LOG" ]] && log_args=(--log "$CAMSIM_LOG")
# --no-discovery: no UDP at all, HTTP on 127.0.0.1 only.
"$CAMSIM" --count 1 --no-discovery --http-bind-loopback "$PORT" --seconds "$camsim_seconds" \
    --ready-file "$work/ready" "${log_args[@]}" >"$work/camsim.out" 2>&1 &
camsim_pid=$!

for ((i = 0; i < 100; i++)); do
    [[ -s "$work/ready" ]] && break
    kill -0 "$camsim_pid" 2>/dev/null || break
    sleep 0.1
done
if ! [[ -s "$work/ready" ]]; then
    echo "run-command-bench: camsim did not become ready within 10 s" >&2
    cat "$work/camsim.out" >&2 || true
    exit 1
fi

failed=0
"$BENCH_CMD" --port "$PORT" --requests "$REQUESTS" "$@" || failed=1
"$BENCH_CPU" --port "$PORT" --seconds "$CPU_SECONDS" || failed=1
exit "$failed"
