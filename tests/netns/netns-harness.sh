#!/usr/bin/env bash
# Runs a command in a private "station" network namespace that is wired by veth
# to a "camera" namespace where camsim plays N cameras. Nothing in either
# namespace can reach the host's networks: there is no default route, and the
# harness checks that before it starts anything that sends.
#
# Usage: netns-harness.sh [options] -- COMMAND [ARGS...]
#   --cams N            number of simulated cameras (default 8)
#   --camsim-args "..." extra camsim options, split on blanks
#   --second-adapter    second station adapter 10.77.0.1/24 <-> cameras 10.77.0.2/24
#   --empty-adapter     third station interface, up, without any IPv4 address
#   --workdir DIR       keep camsim's files here (default: fresh temp dir,
#                       removed on success, kept and printed on failure)
#   --timeout S         kill COMMAND after S seconds (default 600)
# Environment in: CAMSIM = path of the camsim executable.
# Environment given to COMMAND: CAMSIM_LOG, LS_NETNS_STATION, LS_NETNS_CAMERA,
#   LS_STATION_IP (192.168.77.1), LS_STATION_IP2 (10.77.0.1, --second-adapter),
#   LS_STATION_IFACE (ls0), LS_EMPTY_IFACE (ls2, --empty-adapter),
#   LS_CAMERA_IFACE (cam0), LS_CAMS, LS_WORKDIR.
# COMMAND runs in the station namespace with stdin from /dev/null.
# Exit code: COMMAND's (124 on time-out); 77 without root or namespaces (skip;
#   1 under CI=true); 2 for harness errors.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
readonly STATION_IP=192.168.77.1
readonly CAMERA_IFACE_IP=192.168.77.2
readonly STATION_IP2=10.77.0.1
readonly CAMERA_IFACE_IP2=10.77.0.2

usage() {
    # The comment block at the top of this file, from "Usage:" on.
    awk 'NR >= 7 && /^#/ { sub(/^# ?/, ""); print; next } NR >= 7 { exit }' "${BASH_SOURCE[0]}"
}

die() {
    echo "netns-harness: $*" >&2
    exit 2
}

cams=8
camsim_args=""
second_adapter=0
empty_adapter=0
workdir=""
timeout_s=600
while [[ $# -gt 0 ]]; do
    case "$1" in
    --cams) cams="${2:?--cams needs a value}"; shift 2 ;;
    --camsim-args) camsim_args="${2?--camsim-args needs a value}"; shift 2 ;;
    --second-adapter) second_adapter=1; shift ;;
    --empty-adapter) empty_adapter=1; shift ;;
    --workdir) workdir="${2:?--workdir needs a value}"; shift 2 ;;
    --timeout) timeout_s="${2:?--timeout needs a value}"; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    *) usage >&2; die "unknown option: $1" ;;
    esac
done
[[ $# -gt 0 ]] || { usage >&2; die "no COMMAND given"; }
if ! [[ "$cams" =~ ^[0-9]+$ ]] || ((10#$cams < 1 || 10#$cams > 1000)); then die "--cams must be 1..1000"; fi
if ! [[ "$timeout_s" =~ ^[0-9]+$ ]] || ((10#$timeout_s < 1)); then die "--timeout must be a positive number"; fi

# shellcheck source=skip.sh
source "$HERE/skip.sh"
[[ $EUID -eq 0 ]] || ls_skip netns-harness "needs root (ip netns)"
command -v ip >/dev/null || ls_skip netns-harness "the ip tool (iproute2) is missing"

camsim="${CAMSIM:-}"
if [[ -z "$camsim" ]]; then
    for candidate in "$HERE/../../build/bin/camsim" "$HERE/../../build-camsim/bin/camsim"; do
        [[ -x "$candidate" ]] && { camsim="$candidate"; break; }
    done
fi
[[ -n "$camsim" && -x "$camsim" ]] || die "camsim not found; set CAMSIM=/path/to/bin/camsim"
camsim="$(cd "$(dirname "$camsim")" && pwd)/$(basename "$camsim")"

# Names are unique per harness process, so parallel runs never collide.
readonly ns_station="lsS$$"
readonly ns_camera="lsC$$"
created_station=0
created_camera=0
camsim_pid=""
command_pid=""
auto_workdir=0

# shellcheck disable=SC2317 # the functions below run from the EXIT trap
# Sends TERM to each PID, waits up to 3 s, then KILLs what is left.
stop_pids() {
    local pid pids=("$@") i
    [[ ${#pids[@]} -gt 0 ]] || return 0
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for ((i = 0; i < 30; i++)); do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        ((alive)) || break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

# shellcheck disable=SC2317
# Everything still running inside one of our namespaces was started by this harness.
namespace_pids() {
    ip netns pids "$1" 2>/dev/null || true
}

# shellcheck disable=SC2317
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    set +e
    if [[ -n "$command_pid" ]]; then
        stop_pids "$command_pid"
        wait "$command_pid" 2>/dev/null
    fi
    if ((created_station)); then
        mapfile -t leftovers < <(namespace_pids "$ns_station")
        stop_pids "${leftovers[@]}"
    fi
    if [[ -n "$camsim_pid" ]]; then
        # A simulator that died on its own fails the run, whatever the test said.
        if ! kill -0 "$camsim_pid" 2>/dev/null; then
            local camsim_rc=0 camsim_crashed=0
            wait "$camsim_pid" 2>/dev/null || camsim_rc=$?
            case $((camsim_rc - 128)) in
            4 | 6 | 7 | 8 | 11) camsim_crashed=1 ;;
            *) camsim_crashed=0 ;;
            esac
            if ((camsim_crashed)); then
                echo "netns-harness: camsim died by signal $((camsim_rc - 128))" >&2
                if [[ -f "$workdir/core" ]] && command -v gdb >/dev/null; then
                    gdb -q -batch -ex "thread apply all bt 25" "$camsim" "$workdir/core" 2>&1 | tail -n 200 >&2
                fi
                ((rc == 0)) && rc=1
            fi
        else
            stop_pids "$camsim_pid"
            wait "$camsim_pid" 2>/dev/null
        fi
    fi
    if ((created_camera)); then
        mapfile -t leftovers < <(namespace_pids "$ns_camera")
        stop_pids "${leftovers[@]}"
    fi
    # Deleting a namespace also destroys the veth pairs and addresses inside it.
    ((created_station)) && ip netns del "$ns_station"
    ((created_camera)) && ip netns del "$ns_camera"
    if [[ -n "$workdir" ]]; then
        if ((auto_workdir)) && ((rc == 0)); then
            rm -rf -- "$workdir"
        else
            echo "netns-harness: files kept in $workdir" >&2
        fi
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -z "$workdir" ]]; then
    workdir="$(mktemp -d "${TMPDIR:-/tmp}/ls-netns.XXXXXX")"
    auto_workdir=1
else
    mkdir -p -- "$workdir"
    workdir="$(cd "$workdir" && pwd)"
fi
readonly camsim_log="$workdir/camsim.log"
readonly camsim_ready="$workdir/camsim.ready"
rm -f -- "$camsim_ready"

ip netns list | grep -qwE "$ns_station|$ns_camera" && die "namespace $ns_station or $ns_camera already exists"
# Containers without CAP_SYS_ADMIN refuse this even to root: skip rather than fail.
ip netns add "$ns_station" || ls_skip netns-harness "cannot create network namespaces here"
created_station=1
ip netns add "$ns_camera"
created_camera=1

ip -n "$ns_station" link set lo up
ip -n "$ns_camera" link set lo up

# Created directly inside the namespaces: no interface ever appears on the host.
ip -n "$ns_station" link add ls0 type veth peer name cam0 netns "$ns_camera"
ip -n "$ns_station" addr add "$STATION_IP/16" dev ls0
ip -n "$ns_camera" addr add "$CAMERA_IFACE_IP/16" dev cam0
# camsim adds and removes camera addresses as secondaries; never let one removal
# take the others with it.
ip netns exec "$ns_camera" sh -c 'echo 1 > /proc/sys/net/ipv4/conf/cam0/promote_secondaries'
ip -n "$ns_station" link set ls0 up
ip -n "$ns_camera" link set cam0 up

if ((second_adapter)); then
    ip -n "$ns_station" link add ls1 type veth peer name cam1 netns "$ns_camera"
    ip -n "$ns_station" addr add "$STATION_IP2/24" dev ls1
    ip -n "$ns_camera" addr add "$CAMERA_IFACE_IP2/24" dev cam1
    ip -n "$ns_station" link set ls1 up
    ip -n "$ns_camera" link set cam1 up
fi
if ((empty_adapter)); then
    # A dummy device is simplest; kernels without it get a veth whose peer waits,
    # address-less, in the camera namespace.
    if ! ip -n "$ns_station" link add ls2 type dummy 2>/dev/null; then
        ip -n "$ns_station" link add ls2 type veth peer name camx netns "$ns_camera"
        ip -n "$ns_camera" link set camx up
    fi
    ip -n "$ns_station" link set ls2 up
fi

# veth carrier comes up asynchronously (link watch runs up to a second late); a
# station that enumerates adapters too early would see them down.
station_ifaces=(ls0)
((second_adapter)) && station_ifaces+=(ls1)
((empty_adapter)) && station_ifaces+=(ls2)
for iface in "${station_ifaces[@]}"; do
    for ((i = 0; i < 50; i++)); do
        ip -n "$ns_station" -o link show dev "$iface" | grep -qE 'state (UP|UNKNOWN)' && break
        sleep 0.1
    done
done

for ns in "$ns_station" "$ns_camera"; do
    [[ -z "$(ip -n "$ns" route show default)" ]] || die "namespace $ns has a default route; refusing to continue"
done

# Runs a command inside a namespace, after checking from inside it that there is
# no way out; exec keeps the PID, so the caller can stop it by that PID.
# shellcheck disable=SC2016 # expanded by the shell inside the namespace
readonly guard='if [ -n "$(ip route show default)" ]; then echo "netns-harness: default route inside namespace" >&2; exit 99; fi; exec "$@"'

read -r -a extra_camsim_args <<<"$camsim_args"
# From the work folder with core dumps on, so a crash of the simulator leaves
# its core beside its log (the cleanup prints its stack).
(
    cd "$workdir" && ulimit -c unlimited 2>/dev/null
    exec ip netns exec "$ns_camera" sh -c "$guard" sh "$camsim" \
        --count "$cams" --iface cam0 --assign-addresses \
        --log "$camsim_log" --ready-file "$camsim_ready" --seconds "$((timeout_s + 60))" \
        "${extra_camsim_args[@]}" >"$workdir/camsim.out" 2>&1
) &
camsim_pid=$!

for ((i = 0; i < 100; i++)); do
    [[ -s "$camsim_ready" ]] && break
    kill -0 "$camsim_pid" 2>/dev/null || { cat "$workdir/camsim.out" >&2; die "camsim exited before it was ready"; }
    sleep 0.1
done
[[ -s "$camsim_ready" ]] || { cat "$workdir/camsim.out" >&2; die "camsim not ready after 10 s"; }
grep -qx "READY $cams" "$camsim_ready" || die "unexpected ready line: $(cat "$camsim_ready")"

export CAMSIM_LOG="$camsim_log"
export LS_NETNS_STATION="$ns_station"
export LS_NETNS_CAMERA="$ns_camera"
export LS_STATION_IP="$STATION_IP"
export LS_STATION_IFACE=ls0
export LS_CAMERA_IFACE=cam0
export LS_CAMS="$cams"
export LS_WORKDIR="$workdir"
if ((second_adapter)); then export LS_STATION_IP2="$STATION_IP2"; fi
if ((empty_adapter)); then export LS_EMPTY_IFACE=ls2; fi

# In the background so that a trapped Ctrl-C or TERM interrupts the wait at once.
ip netns exec "$ns_station" sh -c "$guard" sh timeout --kill-after=5 "$timeout_s" "$@" &
command_pid=$!
rc=0
wait "$command_pid" || rc=$?
command_pid=""
exit "$rc"
