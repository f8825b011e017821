#!/bin/sh
# Installs what building and testing pcxview needs, from Debian's packages. As root it runs
# apt-get itself; otherwise it prints the one line to run and fails.
set -eu

# build: cmake, g++, make; tests: GoogleTest and GoogleMock.
PACKAGES="cmake g++ make libgtest-dev libgmock-dev"
# glibc's static libraries: pcxview is linked statically (g++ brings them too).
PACKAGES="$PACKAGES libc6-dev"
# The DOS program's tests: DOSBox runs PCXVIEW.COM; Xvfb, xdotool and ImageMagick's import
# show its window, press a key in it and take the screenshot; Python drives them.
PACKAGES="$PACKAGES dosbox xvfb xauth xdotool imagemagick python3"

# the monitor process: SDL2 for the window and libchafa for the terminal view (headers only;
# both are opened at run time), pkg-config to find their headers.
PACKAGES="$PACKAGES libsdl2-dev libchafa-dev pkg-config"
# the window's screenshots: libpng writes them.
PACKAGES="$PACKAGES libpng-dev"
# the screen tests: a virtual X display, keys and screenshots on it, Xlib for closing the
# window as a window manager would, and tmux as the terminal.
PACKAGES="$PACKAGES xvfb xauth xdotool imagemagick libx11-dev tmux"
# the benchmarks: Google Benchmark; SDL2_image, whose PCX loader the decoder is measured
# against; the programs the whole-process counts compare with (netpbm's pcxtoppm,
# ImageMagick's convert, Pillow), valgrind's callgrind counting and GNU time's peak memory.
PACKAGES="$PACKAGES libbenchmark-dev libsdl2-image-dev netpbm imagemagick python3-pil valgrind time"
# safety tests: clang and its sanitizer and fuzzer runtimes (the fuzzer), valgrind (memcheck
# of the binary), ImageMagick, netpbm and Pillow (the peers), tmux (the terminal after a signal).
PACKAGES="$PACKAGES clang libclang-rt-14-dev valgrind imagemagick netpbm python3-pil tmux"

missing=""
for package in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "pcxview needs these packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
