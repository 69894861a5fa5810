#!/usr/bin/env bash
# Builds Qt's non-GUI modules (Core, Network, Xml, Concurrent, Test) with
# ThreadSanitizer from Debian's own qtbase source, into QT_TSAN_PREFIX
# (default /opt/qt5-tsan). Debian's Qt is not instrumented: its futex-based
# mutexes hide every hand-over between threads from ThreadSanitizer, so the
# command channel's thread tests run against this build instead. Skips the
# work when the prefix already holds a build.
set -euo pipefail
prefix="${QT_TSAN_PREFIX:-/opt/qt5-tsan}"
if [[ -f "$prefix/lib/cmake/Qt5Core/Qt5CoreConfig.cmake" ]]; then
    echo "build-qt-tsan: using $prefix"
    exit 0
fi
if [[ $EUID -ne 0 ]]; then
    echo "build-qt-tsan: needs root (apt-get source, $prefix)" >&2
    exit 1
fi

# Debian's source packages, from the same archive as the binary packages.
sources=/etc/apt/sources.list.d/linestation-src.sources
if [[ ! -f "$sources" ]]; then
    cat >"$sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update
fi

work="$(mktemp -d /tmp/qt-tsan.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only qtbase-opensource-src
tar xf qtbase-opensource-src_*.orig.tar.xz
mkdir build
cd build
../qtbase-everywhere-src-*/configure -prefix "$prefix" -opensource -confirm-license -release -sanitize thread \
    -nomake examples -nomake tests -no-gui -no-widgets -no-dbus -no-opengl -no-icu -qt-pcre -no-openssl \
    -no-glib -no-feature-sql -no-pch
make -j"$(nproc)"
make install
echo "build-qt-tsan: installed into $prefix"
