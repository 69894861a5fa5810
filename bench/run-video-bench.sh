#!/usr/bin/env bash
# Live video cost: one simulated camera serving 1920x1080@25 H.264 in the
# namespace harness; RUNS rounds (default 3) of bench_live_video (the station's
# whole path into an offscreen window) and ffmpeg's null decode of the same
# stream, each SECONDS long (default 10). Prints one JSON line per measurement.
# Builds nothing: build bench_live_video and camsim first.
#
# Usage: run-video-bench.sh [RUNS] [SECONDS]
# Environment: BUILD_DIR (default: the repository's build/), VIDEO (default 1920x1080@25),
#   CHANNEL (1: a ball moving over a plain background, light to decode; 2: colour
#   bars moving across the whole picture, a heavier stream).
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${BUILD_DIR:-$HERE/../build}"
runs="${1:-3}"
seconds="${2:-10}"
video="${VIDEO:-1920x1080@25}"
channel="${CHANNEL:-1}"
[[ "$runs" =~ ^[0-9]+$ && "$seconds" =~ ^[0-9]+$ ]] || { echo "run-video-bench: RUNS and SECONDS are numbers" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "run-video-bench: ffmpeg is missing" >&2; exit 2; }

inner="$(mktemp /tmp/linestation-videobench.XXXXXX.sh)"
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -euo pipefail
[[ -z "\$(ip route show default)" ]] || { echo "not in a private namespace" >&2; exit 2; }
url="rtsp://admin:admin123@192.168.77.10:554/living_comb0$channel.264"
for round in \$(seq $runs); do
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/bench_live_video" 192.168.77.10 $seconds $channel
    python3 - "\$url" $seconds <<'PY'
import json, resource, subprocess, sys, time
url, seconds = sys.argv[1], sys.argv[2]
start = time.monotonic()
subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url,
                "-t", seconds, "-f", "null", "-"], check=True, timeout=int(seconds) + 30)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = usage.ru_utime + usage.ru_stime
print(json.dumps({"what": "ffmpeg", "seconds": float(seconds), "wall_s": round(wall, 2),
                  "cpu_s_per_s": round(cpu / float(seconds), 3), "peak_rss_mb": round(usage.ru_maxrss / 1024, 1)}))
PY
done
INNER
chmod +x "$inner"
CAMSIM="${CAMSIM:-$BUILD_DIR/bin/camsim}" "$HERE/../tests/netns/netns-harness.sh" --cams 1 \
    --camsim-args "--rtsp-video $video --sub-type gundome" --timeout $((runs * (seconds * 2 + 60))) -- "$inner"
