#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test:
#   1. the normal build under ctest (unit, window, and the network tests inside
#      private namespaces with simulated cameras);
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (but those labelled "long", which measure rather than check);
#   3. the command channel's and the batch pipeline's tests built with
#      ThreadSanitizer against a Qt built with it too (scripts/build-qt-tsan.sh,
#      once per machine);
#   4. every fuzz target (readers of camera replies and of hand-edited files)
#      for LS_FUZZ_SECONDS (default 30) each, on their saved corpora.
# LS_SKIP_INSTALL=1 skips the package installation; LS_QUICK=1 runs step 1 only.
# Under CI=true a skipped test (no namespaces, a missing tool) fails the run.
#
# scripts/test.sh --count LOG...  only counts saved ctest outputs, the way a
# run does, and exits as the run would.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Sums the ctest summaries, so the run ends with one line that counts them all.
# ctest counts a skipped test (one that exits 77) among the passed ones;
# they are counted apart here, from its "did not run" list.
passed=0
failed=0
skipped=0
count_log() {
    local log="$1" total fails skips
    total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    fails=$(sed -n 's/.*, \([0-9]*\) tests\{0,1\} failed out of .*/\1/p' "$log" | tail -n 1)
    skips=$(awk '/^The following tests did not run:/ { list = 1; next }
                 list && /^[[:space:]]*[0-9]+ - .*\(Skipped\)[[:space:]]*$/ { n++; next }
                 list && !/^[[:space:]]*[0-9]+ - / { list = 0 }
                 END { print n + 0 }' "$log")
    passed=$((passed + ${total:-0} - ${fails:-0} - skips))
    failed=$((failed + ${fails:-0}))
    skipped=$((skipped + skips))
}
summary() { echo "ctest: $passed passed, $failed failed, $skipped skipped"; }
# The summary, then the run's verdict: under CI nothing may have been skipped.
finish() {
    summary
    if [[ "${CI:-}" == true ]] && ((skipped > 0)); then
        echo "CI=true: $skipped test(s) skipped; every test must run here" >&2
        exit 1
    fi
    ((failed == 0)) || exit 1
    exit 0
}

if [[ "${1:-}" == --count ]]; then
    shift
    for log in "$@"; do count_log "$log"; done
    finish
fi

cd "$top"

if [[ "${LS_SKIP_INSTALL:-0}" != 1 ]]; then
    "$top/scripts/install-deps.sh"
fi

step() { printf '\n==== %s ====\n' "$*"; }

run_ctest() {
    local log
    log="$(mktemp)"
    local status=0
    ctest --output-on-failure "$@" 2>&1 | tee "$log" || status=$?
    local skipped_before=$skipped
    count_log "$log"
    rm -f "$log"
    if [[ "${CI:-}" == true ]] && ((skipped > skipped_before)); then
        echo "CI=true: tests were skipped; every test must run here" >&2
        status=1
    fi
    return "$status"
}

step "build"
BUILD_DIR="$top/build" "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "tests"
cd "$top/build"
# Two at a time: the network tests mostly wait on simulated cameras and
# timers, and each has namespaces of its own.
run_ctest --timeout 400 -j2 || { summary; exit 1; }
cd "$top"

if [[ "${LS_QUICK:-0}" == 1 ]]; then
    finish
fi

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$top/build-asan" "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DLS_SANITIZE=ON -DLS_BUILD_BENCH=OFF
step "tests with sanitizers"
cd "$top/build-asan"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest --timeout 600 -j2 -LE long || { summary; exit 1; }
cd "$top"

step "command channel and batch pipeline with ThreadSanitizer"
"$top/scripts/build-qt-tsan.sh"
BUILD_DIR="$top/build-tsan" "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DLS_SANITIZE_THREAD=ON \
    -DLS_BUILD_CLIENT=OFF -DLS_BUILD_BENCH=OFF -DCMAKE_PREFIX_PATH="${QT_TSAN_PREFIX:-/opt/qt5-tsan}" \
    -DLS_CAMSIM_EXECUTABLE="$top/build/bin/camsim"
cd "$top/build-tsan"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/sanitizers/tsan.supp" run_ctest -L channel --timeout 600 || { summary; exit 1; }
cd "$top"

step "fuzz every reader of outside input for ${LS_FUZZ_SECONDS:-30} seconds each"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DLS_BUILD_FUZZ=ON -DLS_BUILD_TESTS=OFF \
    -DLS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-fuzz" -j"$(nproc)" --target fuzzers
"$top/tests/fuzz/run-fuzz.sh" "${LS_FUZZ_SECONDS:-30}" "$top/build-fuzz" || { summary; exit 1; }

finish
