#!/usr/bin/env bash
# Fuzzes the named targets for SECONDS each, starting from a copy of their
# saved corpora so the repository's corpus only changes when someone merges
# new inputs on purpose. Builds nothing: build the targets first.
#
# Usage: run-fuzz.sh SECONDS [BUILD_DIR] [TARGET...]
#   BUILD_DIR defaults to build-fuzz next to the repository's sources.
#   TARGET: fuzz_discovery_reply, fuzz_station_settings, fuzz_label_config,
#   fuzz_language, fuzz_info_replies, fuzz_osd_lattice, fuzz_command_reply,
#   fuzz_config_export, fuzz_config_replies (with or without the fuzz_ prefix).
#   Without targets every one of them runs when BUILD_DIR holds it; a named
#   target that is not built is an error.
# Environment: FUZZ_ARTIFACTS=DIR  where crash inputs go (default: the temp dir,
#                                  which is kept and printed when something fails)
#              FUZZ_KEEP_CORPUS=DIR copy each grown corpus to DIR/<corpus name>
#                                  (DIR itself when one target runs)
# Exit code: 0 for a clean run; 1 for a crash, sanitizer report, time-out or
# out-of-memory in any target; 2 for usage errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
readonly ALL_TARGETS=(fuzz_discovery_reply fuzz_station_settings fuzz_label_config fuzz_language fuzz_info_replies
    fuzz_osd_lattice fuzz_command_reply fuzz_config_export fuzz_config_replies)

die() {
    echo "run-fuzz: $*" >&2
    exit 2
}

# The dictionary each target's inputs are written in.
dict_of() {
    case "$1" in
    fuzz_discovery_reply) echo "$HERE/xml.dict" ;;
    fuzz_station_settings | fuzz_label_config) echo "$HERE/ini.dict" ;;
    fuzz_osd_lattice) echo "$HERE/osd.dict" ;;
    *) echo "$HERE/json.dict" ;;
    esac
}

[[ $# -ge 1 ]] || die "usage: run-fuzz.sh SECONDS [BUILD_DIR] [TARGET...]"
seconds="$1"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds < 1 || 10#$seconds > 86400)); then die "SECONDS must be 1..86400"; fi
build_dir="${2:-$HERE/../../build-fuzz}"
shift $(($# >= 2 ? 2 : 1))

targets=()
if (($# == 0)); then
    for t in "${ALL_TARGETS[@]}"; do
        [[ -x "$build_dir/bin/$t" ]] && targets+=("$t")
    done
    ((${#targets[@]})) || die "no fuzz target in $build_dir/bin; build them with: cmake --build $build_dir --target ${ALL_TARGETS[*]}"
else
    for t in "$@"; do
        [[ "$t" == fuzz_* ]] || t="fuzz_$t"
        known=0
        for k in "${ALL_TARGETS[@]}"; do [[ "$k" == "$t" ]] && known=1; done
        ((known)) || die "unknown target $t (known: ${ALL_TARGETS[*]})"
        [[ -x "$build_dir/bin/$t" ]] || die "no $build_dir/bin/$t; build it with: cmake --build $build_dir --target $t"
        targets+=("$t")
    done
fi
for t in "${targets[@]}"; do
    [[ -d "$HERE/corpus/${t#fuzz_}" ]] || die "no seed corpus at $HERE/corpus/${t#fuzz_}"
    [[ -f "$(dict_of "$t")" ]] || die "no dictionary at $(dict_of "$t")"
done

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

# The suppressions name frames below the allocation: whole stacks are needed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:malloc_context_size=12}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$HERE/lsan.supp:print_suppressions=0}"

failed=0
for t in "${targets[@]}"; do
    name="${t#fuzz_}"
    corpus="$work/$name/corpus"
    mkdir -p "$corpus"
    cp -- "$HERE/corpus/$name"/* "$corpus/"
    artifacts="${FUZZ_ARTIFACTS:-$work/$name/artifacts}"
    mkdir -p "$artifacts"
    log="$work/$name/fuzz.log"

    # One process, so -max_total_time bounds the run; the outer time-out only
    # catches a fuzzer that stops answering.
    # Qt 5's JSON parser leaks the value of a duplicated key, at any depth of
    # its recursive descent, deeper than a suppression can follow: the targets
    # that parse JSON run without LeakSanitizer (their readers only hold Qt
    # values); address and undefined-behaviour checks stay on.
    asan="$ASAN_OPTIONS"
    case "$t" in
    fuzz_info_replies | fuzz_language | fuzz_command_reply | fuzz_config_export | fuzz_config_replies)
        # Without leak reports no allocation needs its whole stack: the fast
        # unwinder keeps the executions per second up.
        asan="$asan:detect_leaks=0:fast_unwind_on_malloc=1"
        ;;
    esac
    rc=0
    ASAN_OPTIONS="$asan" timeout --kill-after=10 "$((seconds + 60))" "$build_dir/bin/$t" \
        -max_total_time="$seconds" -dict="$(dict_of "$t")" -max_len=4200 -timeout=5 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || rc=$?

    # libFuzzer exits non-zero for crashes, time-outs and out-of-memory; a
    # report that slipped through with exit code 0 still fails the run.
    if ((rc == 0)) && grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|^SUMMARY: ' "$log"; then
        rc=1
    fi

    echo "run-fuzz: $t"
    grep -E '^#[0-9]+[[:space:]]+INITED' "$log" | tail -n 1 || true
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
    grep -E '^stat::' "$log" || true
    if [[ -n "${FUZZ_KEEP_CORPUS:-}" ]]; then
        keep="$FUZZ_KEEP_CORPUS"
        ((${#targets[@]} == 1)) || keep="$FUZZ_KEEP_CORPUS/$name"
        mkdir -p "$keep"
        cp -- "$corpus"/* "$keep/"
    fi
    if ((rc != 0)); then
        failed=1
        keep_work=1
        echo "run-fuzz: $t FAILED (exit code $rc); report follows" >&2
        # From the first report on; the progress lines before it say nothing.
        awk -v t="$t" '/ERROR: |runtime error:|==[0-9]+==/ || index($0, t ": ") { on = 1 } on' "$log" | head -n 200 >&2
        for input in "$artifacts"/*; do
            [[ -f "$input" ]] || continue
            echo "run-fuzz: input $input ($(stat -c %s "$input") bytes, base64):" >&2
            head -c 4200 "$input" | base64 >&2
        done
    else
        echo "run-fuzz: $t clean, $(find "$corpus" -type f | wc -l) inputs in the working corpus"
    fi
done
exit "$failed"
