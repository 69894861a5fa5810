#!/usr/bin/env bash
# Feature checks of camsim (per-camera overrides, fault injection, silent and
# old-firmware cameras, address moves, reply modes, request log, clean exit),
# each run inside its own pair of namespaces. Needs root (77 otherwise) and CAMSIM.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly HERE
# shellcheck source=skip.sh
source "$HERE/skip.sh"
[[ $EUID -eq 0 ]] || ls_skip camsim-selftest "needs root"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/camsim-selftest.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT

cat >"$scratch/cameras.json" <<'JSON'
[
  {"index": 0, "versionForm": "brel"},
  {"index": 1, "deviceType": "NVR", "subType": "gundome", "versionForm": "text", "major": 3,
   "netBlock": "WIFI", "user": "", "password": "", "serialNo": "XYZW000000000042", "gatewayTrailingLf": true},
  {"index": 3, "oldFirmware": true},
  {"index": 4, "netBlock": "both", "versionForm": "brel-only", "mac": "02:4C:53:AA:BB:CC", "ip": "192.168.79.4"}
]
JSON

echo "== features"
"$HERE/netns-harness.sh" --cams 6 --second-adapter --timeout 60 \
    --camsim-args "--cameras $scratch/cameras.json --modify-result 2:5 --silent 5 --move-addresses" \
    -- python3 "$HERE/camsim_selftest.py" --mode features

echo "== unicast replies"
"$HERE/netns-harness.sh" --cams 3 --timeout 60 --camsim-args "--reply unicast" \
    -- python3 "$HERE/camsim_selftest.py" --mode unicast

echo "== option errors exit 2 before touching the network"
printf '[{"index": 0, "colour": "red"}]' >"$scratch/bad.json"
# shellcheck disable=SC2016 # expanded by the inner shell, inside the station namespace
"$HERE/netns-harness.sh" --cams 1 --timeout 60 -- sh -c '
    for args in "--count 0" "--count 1001" "--reply sideways" "--netmask 255.0.255.0" "--bogus" \
                "--assign-addresses" "--cameras $1" "--count 2 --old-firmware 7" "--fw-date 2024-13-01" \
                "--modify-result 1" "--first-ip 255.255.255.250 --count 10" "surplus"; do
        rc=0; timeout 5 "$CAMSIM" $args >/dev/null 2>&1 || rc=$?
        [ "$rc" = 2 ] || { echo "camsim $args: exit $rc, expected 2" >&2; exit 1; }
    done' sh "$scratch/bad.json"

echo "== lifetime bound"
# shellcheck disable=SC2016
"$HERE/netns-harness.sh" --cams 2 --timeout 60 --camsim-args "--seconds 1" -- sh -c '
    sleep 2
    [ -z "$(ip netns pids "$LS_NETNS_CAMERA")" ] || { echo "camsim outlived --seconds" >&2; exit 1; }
    [ "$(ip -n "$LS_NETNS_CAMERA" -4 -o addr show dev cam0 | wc -l)" = 1 ] || { echo "addresses left" >&2; exit 1; }'

echo "camsim-selftest: all passed"
