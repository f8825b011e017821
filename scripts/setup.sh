#!/bin/sh
# Installs what building and testing pcxview needs, from Debian's packages. As root it runs
# apt-get itself; otherwise it prints the one line to run and fails.
set -eu

# build: cmake, g++, make; tests: GoogleTest and GoogleMock.
PACKAGES="cmake g++ make libgtest-dev libgmock-dev"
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
