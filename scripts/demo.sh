#!/usr/bin/env bash
# Installs the dependencies, builds LineStation and starts it against simulated
# cameras in a private network namespace: press "Search device" to list them.
# Nothing is sent on the machine's own networks.
#
# Usage: scripts/demo.sh [--cams N] [--no-install] [--seconds S]
#   --cams N       simulated cameras (default 12; one of them a recorder and one
#                  with old firmware, which the table leaves out)
#   --no-install   skip the package installation
#   --seconds S    how long the tool may run (default 8 hours; 90 s without a screen)
# Without a screen ($DISPLAY / $WAYLAND_DISPLAY unset) the tool runs on a virtual
# one: the search button is pressed, the first camera double-clicked (its panel
# fills and its live video plays), two tests run by key and an automatic run of
# five items by button, and a screenshot is saved.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

cams=12
install=1
seconds=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --cams) cams="${2:?--cams needs a number}"; shift 2 ;;
    --no-install) install=0; shift ;;
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    -h | --help) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $EUID -ne 0 ]]; then
    echo "demo: needs root (packages and network namespaces); run it as root, or with sudo where you have it" >&2
    exit 1
fi

[[ $install == 1 ]] && "$top/scripts/install-deps.sh"
BUILD_DIR="$top/build" "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
bin="$top/build/bin"

workdir="$(mktemp -d /tmp/linestation-demo.XXXXXX)"
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

# A recorder and an old-firmware camera, to show what the table leaves out, and
# a camera whose alarm light fails its test.
cat >"$workdir/cameras.json" <<JSON
[ {"index": 1, "deviceType": "NVR"}, {"index": 2, "netBlock": "WIFI"},
  {"index": 0, "httpFaults": ["frmProductTest/AlarmLight:result:7"]} ]
JSON
camsim_args="--old-firmware 3 --cameras $workdir/cameras.json"

headless=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    headless=1
    display_number=87
    while [[ -e "/tmp/.X11-unix/X$display_number" ]] && ((display_number < 120)); do
        display_number=$((display_number + 1))
    done
    Xvfb ":$display_number" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display_number"
    for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X$display_number" ]] && break; sleep 0.1; done
fi
[[ -n "$seconds" ]] || { [[ $headless == 1 ]] && seconds=90 || seconds=28800; }

if [[ $headless == 0 ]]; then
    echo "demo: starting LineStation with $cams simulated cameras; press \"Search device\"."
    CAMSIM="$bin/camsim" "$top/tests/netns/netns-harness.sh" --cams "$cams" --camsim-args "$camsim_args" \
        --timeout "$seconds" -- "$bin/linestation" || true
    exit 0
fi

# No screen: press the buttons for the operator and keep a picture of the result.
# The tool runs from a copy, so the automatic items chosen here stay out of the
# build's own settings.
shot="$top/build/demo-screenshot.png"
cp -r "$bin" "$workdir/app"
cat >"$workdir/app/config/config.ini" <<'INI'
[AutoTest]
IrLightTest=true
WarmLightTest=true
WifiTest=true
4GTest=true
PrintTest=true
INI
cat >"$workdir/run-headless.sh" <<'RUN'
#!/usr/bin/env bash
set -u
"$1" &
tool=$!
for _ in $(seq 100); do
    window=$(xdotool search --name "LineStation|IP" 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.1
done
sleep 2
# Places on the 1600x900 screen: "Search device", the first row of the table,
# "Start automatic test".
xdotool mousemove 70 62 click 1
sleep 6
# The first row (the table sorts by serial number, highest first) logs in; the
# panel fills and manual testing starts within 6 seconds.
xdotool mousemove 150 133 click --repeat 2 --delay 80 1
sleep 9
# A few items by key: fill light (Y) and IR-cut night (D).
xdotool key y
sleep 1
xdotool key d
sleep 1
# The automatic run of the items in config.ini.
xdotool mousemove "$3" "$4" click 1
sleep 22
import -window root "$2"
kill -TERM "$tool"
wait "$tool"
RUN
chmod +x "$workdir/run-headless.sh"
echo "demo: no screen found; running on a virtual screen for a search, a login and a few tests, screenshot in $shot"
CAMSIM="$bin/camsim" "$top/tests/netns/netns-harness.sh" --cams "$cams" --camsim-args "$camsim_args" \
    --timeout "$seconds" -- "$workdir/run-headless.sh" "$workdir/app/linestation" "$shot" 1200 566
echo "demo: done; the panel, the live video and the verdicts of the tests are shown in $shot"
