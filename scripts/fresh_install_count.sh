#!/bin/sh
# How many packages a make target's set-up installs on a fresh Debian 12 (bookworm): a
# minimal system made by debootstrap in a folder of its own (kept for the next count), and
# apt's own answer there to the install scripts/setup.sh would make.
#
#   scripts/fresh_install_count.sh [SET [FOLDER]]    (as root; SET run, FOLDER build/fresh-bookworm)
#
# Needs debootstrap and Debian's archive; the first run fetches the minimal system (about
# 90 packages), later ones only the package lists.
set -eu
cd "$(dirname "$0")/.."
set_name=${1:-run}
root=${2:-build/fresh-bookworm}
if [ ! -x "$root/usr/bin/apt-get" ]; then
  mkdir -p "$root"
  debootstrap --variant=minbase bookworm "$root" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log"; exit 1; }
fi
chroot "$root" apt-get update -qq
packages=$(scripts/setup.sh --list "$set_name")
# apt's summary: "U upgraded, N newly installed, ..." (the upgrades: updates since the release)
summary=$(chroot "$root" apt-get install --simulate --no-install-recommends $packages | grep 'newly installed')
count=$(echo "$summary" | sed 's/.* \([0-9]*\) newly installed.*/\1/')
echo "scripts/setup.sh $set_name on a fresh Debian 12 installs $count packages ($(echo $packages | wc -w) named, and what they need; apt: $summary)"
