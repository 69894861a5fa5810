#!/usr/bin/env bash
# Fuzzes the discovery reply reader for SECONDS, starting from a copy of the
# saved corpus so the repository's corpus only changes when someone merges new
# inputs on purpose. Builds nothing: build the fuzz_discovery_reply target first.
#
# Usage: run-fuzz.sh SECONDS [BUILD_DIR]
#   BUILD_DIR defaults to build-fuzz next to the repository's sources.
# Environment: FUZZ_ARTIFACTS=DIR  where crash inputs go (default: the temp dir,
#                                  which is kept and printed when something fails)
#              FUZZ_KEEP_CORPUS=DIR copy the grown corpus here afterwards
# Exit code: 0 for a clean run; 1 for a crash, sanitizer report, time-out or
# out-of-memory; 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
readonly TARGET=fuzz_discovery_reply

die() {
    echo "run-fuzz: $*" >&2
    exit 2
}

[[ $# -ge 1 && $# -le 2 ]] || die "usage: run-fuzz.sh SECONDS [BUILD_DIR]"
seconds="$1"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds < 1 || 10#$seconds > 86400)); then die "SECONDS must be 1..86400"; fi
build_dir="${2:-$HERE/../../build-fuzz}"
fuzzer="$build_dir/bin/$TARGET"
[[ -x "$fuzzer" ]] || die "no $fuzzer; build it with: cmake --build $build_dir --target $TARGET"
readonly seeds="$HERE/corpus/discovery_reply"
readonly dict="$HERE/xml.dict"
[[ -d "$seeds" ]] || die "no seed corpus at $seeds"
[[ -f "$dict" ]] || die "no dictionary at $dict"

work="$(mktemp -d "${TMPDIR:-/tmp}/ls-fuzz.XXXXXX")"
keep_work=0
cleanup() {
    if ((keep_work)); then
        echo "run-fuzz: files kept in $work" >&2
    else
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT

mkdir -p "$work/corpus"
cp -- "$seeds"/* "$work/corpus/"
artifacts="${FUZZ_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
log="$work/fuzz.log"

# One process, so -max_total_time bounds the whole run; the outer time-out only
# catches a fuzzer that stops answering.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
rc=0
timeout --kill-after=10 "$((seconds + 60))" "$fuzzer" \
    -max_total_time="$seconds" -dict="$dict" -max_len=4200 -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus" >"$log" 2>&1 || rc=$?

# libFuzzer exits non-zero for crashes, time-outs and out-of-memory; a report
# that slipped through with exit code 0 still fails the run.
if ((rc == 0)) && grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|^SUMMARY: ' "$log"; then
    rc=1
fi

grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
grep -E '^stat::' "$log" || true
if [[ -n "${FUZZ_KEEP_CORPUS:-}" ]]; then
    mkdir -p "$FUZZ_KEEP_CORPUS"
    cp -- "$work/corpus"/* "$FUZZ_KEEP_CORPUS/"
fi
if ((rc != 0)); then
    keep_work=1
    echo "run-fuzz: FAILED (exit code $rc); report follows" >&2
    # From the first report on; the progress lines before it say nothing.
    awk '/ERROR: |runtime error:|fuzz_discovery_reply: |==[0-9]+==/ { on = 1 } on' "$log" | head -n 200 >&2
    ls -1 "$artifacts" >&2 || true
    exit 1
fi
echo "run-fuzz: clean, $(find "$work/corpus" -type f | wc -l) inputs in the working corpus"
