#!/usr/bin/env bash
# Installs what LineStation needs to build, test and run, from Debian's packages.
# Run as root on Debian 12 (bookworm); safe to run again.
set -euo pipefail

if [[ $EUID -ne 0 ]]; then
    echo "install-deps: needs root (apt-get); run it as root, or with sudo where you have it" >&2
    exit 1
fi

packages=(
    # build
    g++ cmake ninja-build pkg-config git
    # libraries
    qtbase5-dev qtbase5-dev-tools
    # the records view's charts
    libqt5charts5-dev
    # the line records: Qt SQL's SQLite driver (the station's file) and PostgreSQL driver (a line's database)
    libqt5sql5-sqlite libqt5sql5-psql
    libcurl4-openssl-dev libzint-dev zlib1g-dev libmicrohttpd-dev
    # live video: RTSP and decoding (FFmpeg), sound in and out (Qt Multimedia and its plugins)
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev qtmultimedia5-dev libqt5multimedia5-plugins
    # camsim's RTSP side: gst-rtsp-server, test sources, x264, timeoverlay; ffmpeg for its tests
    libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    gstreamer1.0-x ffmpeg
    # fonts: a CJK family the "Microsoft YaHei" / SimHei aliases map to
    fonts-wqy-microhei fontconfig
    # tests, fuzzing, benchmarks, the simulated network
    clang libclang-rt-14-dev e2fsprogs tzdata libbenchmark-dev python3 iproute2 iputils-ping curl
    # the records: a real PostgreSQL server for the line database, Chromium to look at the HTML report
    postgresql chromium
    # label tests: printed PDF pages rasterised and their QR / Code 128 symbols read back
    poppler-utils zbar-tools
    # the demo on a machine without a screen
    xvfb xauth xdotool imagemagick
)

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
