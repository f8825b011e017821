#!/bin/sh
# Builds the Debian package from a copy of this tree and checks it with lintian.
#
#   scripts/build_deb.sh FOLDER
#
# ARCH names another Debian architecture to build for (a cross build, make deb ARCH=A): its
# unit tests are left out, as Debian's cross builds leave them (build profiles cross, nocheck),
# and its programs are checked for that machine's seccomp filters.
#
# The copy goes to FOLDER/pcxview-VERSION, the packages to FOLDER/pcxview_VERSION_ARCH.deb and
# FOLDER/pcxview-pixbuf-loader_VERSION_ARCH.deb (GdkPixbuf's loader, a package of its own so
# that a headless install stays without GdkPixbuf).
# DEB_BUILD_OPTIONS is passed on (nocheck leaves the unit tests out). Nothing is written
# outside FOLDER: the build's and lintian's scratch files go to FOLDER/tmp.
set -eu
Top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
Out=$(cd "$1" && pwd)

Version=$(dpkg-parsechangelog -l "$Top/debian/changelog" -S Version)
Arch=${ARCH:-$(dpkg-architecture -q DEB_HOST_ARCH)}
Cross=""
if [ "$Arch" != "$(dpkg-architecture -q DEB_BUILD_ARCH)" ]; then
  Cross="-a$Arch -Pcross,nocheck"
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
fi
Source="$Out/pcxview-$Version"
Deb="$Out/pcxview_${Version}_$Arch.deb"

rm -rf "$Source" "$Out/tmp" "$Deb" "$Out/pcxview-pixbuf-loader_${Version}_$Arch.deb"
mkdir -p "$Source" "$Out/tmp"
# The tree as it is, edits included, without its builds and its history.
tar -C "$Top" --exclude=./build --exclude=./.git -cf - . | tar -C "$Source" -xf -

export TMPDIR="$Out/tmp" XDG_CACHE_HOME="$Out/tmp"
(cd "$Source" && dpkg-buildpackage -us -uc -b $Cross -J"${JOBS:-auto}") >"$Out/build.log" 2>&1 || {
  tail -n 40 "$Out/build.log" >&2
  echo "build_deb.sh: the package build failed; all of its output is in $Out/build.log" >&2
  exit 1
}
Loader="$Out/pcxview-pixbuf-loader_${Version}_$Arch.deb"
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$Deb" "$Loader"
# A package for another architecture: its programs hold the seccomp filters made for that
# machine, which the filters' test runs on a table of its calls (numbered by its headers).
if [ -n "$Cross" ]; then
  rm -rf "$Out/unpacked"
  dpkg-deb -x "$Deb" "$Out/unpacked"
  python3 "$Top/tests/confinement/filter_test.py" "$Source/debian/build/generated/confinement_filters.h" \
    "$(dpkg-architecture -a"$Arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)-g++" \
    "$Out/unpacked/usr/bin/pcxview=ViewerFilter" \
    "$Out/unpacked/usr/libexec/pcxview/pcxview-monitor=TerminalMonitorFilter,WindowMonitorFilter,ConsoleMonitorFilter" \
    "$Out/unpacked/usr/libexec/pcxview/pcxview-thumbnailer=ThumbnailerFilter"
fi
echo "$Deb"
