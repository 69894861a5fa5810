#!/usr/bin/env bash
# Checks the namespace harness itself: exit codes pass through, and namespaces,
# camsim and temporary files are gone after success, failure, a time-out, a
# camsim that cannot start, and a TERM in the middle of a run.
# Needs root (77 otherwise) and CAMSIM.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
readonly HARNESS="$HERE/netns-harness.sh"
# shellcheck source=skip.sh
source "$HERE/skip.sh"
[[ $EUID -eq 0 ]] || ls_skip harness-selftest "needs root"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/harness-selftest.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT
failed=0

fail() {
    echo "harness-selftest: FAIL: $*" >&2
    failed=1
}

# The harness names its namespaces after its own PID.
expect_clean() {
    local pid=$1 what=$2
    if ip netns list | grep -qwE "lsS$pid|lsC$pid"; then
        fail "$what: namespaces of harness $pid left behind"
    fi
    if pgrep -f -- "$scratch/$what/camsim.log" >/dev/null; then
        fail "$what: camsim still running"
    fi
}

# Runs the harness in the background (to learn its PID) and waits for it.
run() {
    local what=$1
    shift
    mkdir -p "$scratch/$what"
    "$HARNESS" --workdir "$scratch/$what" "$@" >"$scratch/$what.out" 2>&1 &
    last_pid=$!
    last_rc=0
    wait "$last_pid" || last_rc=$?
}

run success --cams 2 -- true
[[ $last_rc -eq 0 ]] || fail "success: exit $last_rc"
expect_clean "$last_pid" success
[[ -f "$scratch/success/camsim.log" ]] || fail "success: no camsim log"

run failure --cams 2 -- sh -c 'exit 3'
[[ $last_rc -eq 3 ]] || fail "failure: exit $last_rc, expected 3"
expect_clean "$last_pid" failure

run timeout --cams 1 --timeout 1 -- sleep 30
[[ $last_rc -eq 124 ]] || fail "timeout: exit $last_rc, expected 124"
expect_clean "$last_pid" timeout

run badcamsim --cams 1 --camsim-args "--reply sideways" -- true
[[ $last_rc -eq 2 ]] || fail "camsim that cannot start: exit $last_rc, expected 2"
expect_clean "$last_pid" badcamsim

# A background COMMAND child must not keep the station namespace alive.
mkdir -p "$scratch/term"
"$HARNESS" --workdir "$scratch/term" --cams 2 -- sh -c 'sleep 41.5 & sleep 41.5' >"$scratch/term.out" 2>&1 &
term_pid=$!
for ((i = 0; i < 100; i++)); do
    [[ -s "$scratch/term/camsim.ready" ]] && break
    sleep 0.1
done
sleep 0.5
kill -TERM "$term_pid"
term_rc=0
wait "$term_pid" || term_rc=$?
[[ $term_rc -eq 143 ]] || fail "TERM: exit $term_rc, expected 143"
expect_clean "$term_pid" term
pgrep -f "sleep 41.5" >/dev/null && fail "TERM: COMMAND's children still running"

if command -v setpriv >/dev/null; then
    # Without namespaces the harness skips (77) on a desk and fails under CI.
    rc=0
    setpriv --reuid=65534 --regid=65534 --clear-groups env -u CI "$HARNESS" -- true >/dev/null 2>&1 || rc=$?
    [[ $rc -eq 77 ]] || fail "non-root: exit $rc, expected 77"
    rc=0
    setpriv --reuid=65534 --regid=65534 --clear-groups env CI=true "$HARNESS" -- true >/dev/null 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "non-root under CI: exit $rc, expected 1"
fi

rc=0
"$HARNESS" --cams 0 -- true >/dev/null 2>&1 || rc=$?
[[ $rc -eq 2 ]] || fail "bad option: exit $rc, expected 2"

if ((failed)); then
    for f in "$scratch"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
    exit 1
fi
echo "harness-selftest: all passed"
