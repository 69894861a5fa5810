#!/usr/bin/env bash
# Runs the tool as installed under a prefix, as an unprivileged user with an
# empty home: its settings, logs and data must land in that user's XDG folders
# and nothing may be written under the prefix. A second copy of the same user
# ends at once; a copy of another user runs beside it.
#
# Usage: installed-run.sh BIN_DIR SOURCE_DIR
#   BIN_DIR     the build's bin/ (linestation, printer libraries, run-time folders)
#   SOURCE_DIR  the source tree, which no log line may name
# The tool runs in a network namespace of its own (only a loopback that is
# down), so nothing it does can reach a network. Needs root (exit 77 otherwise,
# a failure under CI=true).
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=../netns/skip.sh
source "$HERE/../netns/skip.sh"

bin_dir="${1:?usage: installed-run.sh BIN_DIR SOURCE_DIR}"
source_dir="${2:?usage: installed-run.sh BIN_DIR SOURCE_DIR}"
readonly bin_dir source_dir
readonly user_id=65534 # nobody

[[ $(id -u) -eq 0 ]] || ls_skip installed-run "needs root to run the tool as another user"
for tool in unshare setpriv timeout; do
    command -v "$tool" >/dev/null || ls_skip installed-run "$tool is not installed"
done
unshare -n true 2>/dev/null || ls_skip installed-run "no network namespaces here"

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
# Started from a folder of no meaning to the tool, as from a desktop menu.
cd "$work"

fail() {
    echo "installed-run: $*" >&2
    exit 1
}

# The prefix as a package lays it out, owned by root and not writable by the user.
prefix="$work/prefix"
mkdir -p "$prefix/bin" "$prefix/share/linestation/config" "$prefix/lib/linestation"
cp "$bin_dir/linestation" "$prefix/bin/"
for folder in language qss Resources; do
    cp -r "$bin_dir/$folder" "$prefix/share/linestation/"
done
cp "$bin_dir"/lib*.so "$prefix/lib/linestation/" 2>/dev/null || true
printf '[FullScreen]\nShowPtzMenu=true\n; shipped default\n' >"$prefix/share/linestation/config/config.ini"
printf '[LabelConfig]\nDpi=203\n; shipped default\n' >"$prefix/share/linestation/config/label.ini"
# A config/ beside an executable the user cannot write is not the user's folder.
mkdir "$prefix/bin/config"
chmod -R a+rX,go-w "$prefix"

snapshot() {
    find "$prefix" -printf '%p %s %T@ %m\n' | sort
}
before="$(snapshot)"

# run_tool HOME UID: starts the tool as that user in a namespace without any
# network; the namespace tools exec, so $! is the tool's own process.
run_tool() {
    local home="$1" uid="$2"
    unshare -n setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LC_ALL=C \
        "$prefix/bin/linestation" >"$home.out" 2>&1 </dev/null &
    pids+=($!)
}

# stop PID: a normal quit first, then a kill, each bounded in time.
stop() {
    local pid="$1" i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# wait_for SECONDS TEST...: polls until the test holds.
wait_for() {
    local tenths=$(($1 * 10)) i
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

home="$work/home"
mkdir "$home"
chown "$user_id:$user_id" "$home"
config="$home/.config/linestation"
logs="$home/.local/state/linestation/log"

has_log() { compgen -G "$logs/*.txt" >/dev/null; }
run_tool "$home" "$user_id"
tool_pid="${pids[-1]}"
wait_for 20 test -s "$config/language.ini" || fail "no language list in $config; output: $(cat "$home.out")"
wait_for 20 has_log || fail "no log file in $logs"
kill -0 "$tool_pid" 2>/dev/null || fail "the tool ended early: $(cat "$home.out")"

# The same user again: ends at once with its note in the user's state folder.
second_home="$home" # same user, same home
set +e
timeout 20 unshare -n setpriv --reuid="$user_id" --regid="$user_id" --clear-groups \
    env -i HOME="$second_home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LC_ALL=C \
    "$prefix/bin/linestation" >/dev/null 2>&1 </dev/null
second_status=$?
set -e
[[ $second_status -eq 0 ]] || fail "a second copy of the same user ended with $second_status"
grep -q '10003: Program started!' "$home/.local/state/linestation/error.txt" ||
    fail "no note of the second copy in the user's state folder"

# Another user (root, installed layout forced since root may write the prefix)
# runs beside the first.
other_home="$work/other"
mkdir "$other_home"
unshare -n env -i HOME="$other_home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LC_ALL=C \
    LINESTATION_LAYOUT=installed "$prefix/bin/linestation" >"$other_home.out" 2>&1 </dev/null &
other_pid=$!
pids+=("$other_pid")
wait_for 20 test -s "$other_home/.config/linestation/language.ini" ||
    fail "another user's copy did not start: $(cat "$other_home.out")"
sleep 1
kill -0 "$other_pid" 2>/dev/null || fail "another user's copy was refused"
stop "$other_pid"
sleep 1 # a log batch after the first lines
stop "$tool_pid"

for file in config.ini language.ini label.ini; do
    [[ -s "$config/$file" ]] || fail "$file missing in $config"
done
grep -q 'shipped default' "$config/label.ini" || fail "label.ini is not the shipped default"
[[ -w "$config/label.ini" ]] || fail "the copied label.ini is read-only"
[[ "$(stat -c %U "$config/language.ini")" == nobody ]] || fail "language.ini not owned by the user"
[[ -z "$(ls -A "$prefix/bin/config")" ]] || fail "the tool wrote beside its executable"

log_file="$(compgen -G "$logs/*.txt" | head -n 1)"
head -n 1 "$log_file" | grep -q '^\[.*\]\[Debug\] \[src/Public/public_log.cpp:[0-9]*\]:mkdir log! ' ||
    fail "unexpected first log line: $(head -n 1 "$log_file")"
if grep -qF "$source_dir" "$log_file"; then
    fail "a log line names the source folder"
fi

after="$(snapshot)"
if [[ "$before" != "$after" ]]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "something under the prefix changed"
fi
echo "installed-run: settings, log and data in the user's folders; prefix untouched"
