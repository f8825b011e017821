#!/bin/sh
# Installs, from Debian's packages, what one make target needs and nothing more:
#
#   scripts/setup.sh SET...     SET: run test wayland-test dos web bench fuzz deb deb-check cross cross-ARCH deb-ARCH console
#   scripts/setup.sh --list SET...   only prints the sets' packages, one a line
#
# As root it runs apt-get itself; otherwise it prints the one line to run and fails. Each set
# below says what its packages are for; docs/development.md's table says the same per package.
set -eu

# The other machines the project is built and tested for, as Debian names them.
CROSS_ARCHES="arm64 armhf i386 riscv64 s390x"

# Debian's cross compiler for a machine.
cross_compiler() {
  case "$1" in
    arm64) echo g++-aarch64-linux-gnu ;;
    armhf) echo g++-arm-linux-gnueabihf ;;
    i386) echo g++-i686-linux-gnu ;;
    riscv64) echo g++-riscv64-linux-gnu ;;
    s390x) echo g++-s390x-linux-gnu ;;
  esac
}

# The window's headers: XCB and the parts of it the window uses.
XCB_HEADERS="libxcb1-dev libxcb-keysyms1-dev libxcb-render0-dev libxcb-shm0-dev libxcb-xkb-dev"
# The Wayland window's: libwayland's (with wayland-scanner and the core's wayland.xml), the
# protocols' XML, libxkbcommon's, libdecor's (the window's own title bar where the compositor
# draws none, as GNOME's; its cairo plugin, which draws it, comes with libdecor-0-0).
WAYLAND_HEADERS="libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev"

# npm, which brings what the tests take from npm, from Debian's package where no npm is
# there already (Node.js's own builds carry theirs, and conflict with Debian's).
npm_client() {
  command -v npm >/dev/null 2>&1 || echo npm
}

# What a set takes from npm: each folder's package.json names it, its package-lock.json holds
# the exact version and digest, which npm ci checks. The page's tests check the page's
# accessibility with axe-core.
npm_folders_of() {
  case "$1" in
    test) echo tests/web ;;
  esac
}

packages_of() {
  case "$1" in
    # Building pcxview and its monitor: the compiler (glibc's static libraries come with it;
    # pcxview is linked statically), cmake, and the headers of what the monitor opens at run
    # time: XCB with its keysyms and its shared-memory, RENDER and XKB extensions for the
    # window; libwayland-client, libxkbcommon, libdecor and wayland-protocols (its XML, from
    # which wayland-scanner makes the protocols' code) for the Wayland window; libdrm for the whole
    # console, libchafa for
    # the terminal view (its header includes GLib's, which its package does not bring),
    # found by pkg-config; libpng, which writes the window's screenshots; zlib, which
    # deflates the kitty image; libseccomp, with which the build makes the filters that
    # confine each process. (scripts/fresh_install_count.sh run counts what they are on a
    # fresh Debian 12.)
    run) echo "cmake g++ make libc6-dev pkg-config $XCB_HEADERS $WAYLAND_HEADERS libdrm-dev" \
              "libchafa-dev libglib2.0-dev libpng-dev zlib1g-dev libseccomp-dev" ;;
    # The DOS program: the same g++ and ld make the .COM.
    dos) echo "cmake g++ make" ;;
    # The page: clang compiles the program for wasm32 and lld's wasm-ld links it; binaryen's
    # wasm-opt adds Asyncify, with which the module waits for its key; Python makes the page,
    # and esbuild minifies its script. The build is configured as a whole, which asks for
    # what running needs.
    web) echo "$(packages_of run) clang lld binaryen python3 esbuild" ;;
    # The tests: GoogleTest; DOSBox for the DOS
    # program; Xvfb, xauth, xdotool, ImageMagick and Xlib for the window (a virtual display, keys, screenshots, closing it as a window
    # manager would); tmux and GNU screen for the terminal; xterm (as a VT340: sixel) and kitty, with Mesa's
    # software OpenGL that kitty draws with, for the terminal's own pixels; rxvt-unicode and st
    # (stterm), which misread some of the terminal view's questions, for the shell's screen around a run; netpbm, ImageMagick and Pillow as peers that
    # write and read PCX; valgrind's memcheck; clang and its sanitizer and fuzzer runtimes
    # for the fuzz check; Python to drive them; the package's set and man-db, whose man
    # checks the man page, for the test of the package; the page and, for its tests, headless
    # Chromium driven by ChromeDriver from Python's Selenium, and headless Firefox (ESR),
    # which the tests drive through its own remote protocol; gio, which launches the desktop
    # entry as a file manager does, xwininfo, which finds its message box, the X fonts
    # whose Unicode face the box draws with where a server has it, and pgrep, which sees its run end;
    # openbox, a window manager under which the window goes full screen and back, and
    # xrandr, which shrinks the screen meanwhile; Xfce's thumbnail service (tumbler), run on
    # a session bus of the test's own (dbus-daemon) and asked for previews through GObject's
    # D-Bus client (python3-gi), and by Xfce's file manager (thunar) on a folder of pictures,
    # with dbus-monitor (dbus-bin) recording its requests and the answers, and by LXDE's
    # (pcmanfm), which previews small pictures through GdkPixbuf and so its loader; strace, under
    # which the confinement test runs the real programs, and tzdata, whose zones it reads the
    # report's clock in; sway, headless, with swaymsg, grim (its screenshots) and
    # wtype (its keys), for the Wayland window, and setpriv, which runs sway as a user.
    test) echo "$(packages_of run) $(packages_of dos) $(packages_of deb) $(packages_of web) man-db" \
               "libgtest-dev libgmock-dev chromium chromium-driver python3-selenium dosbox xvfb xauth" \
               "xdotool imagemagick libx11-dev tmux screen netpbm python3 python3-pil valgrind" \
               "clang libclang-rt-14-dev libglib2.0-bin x11-utils xfonts-base procps openbox" \
               "xterm kitty rxvt-unicode stterm libgl1-mesa-dri x11-xserver-utils tumbler dbus-daemon python3-gi firefox-esr" \
               "thunar dbus-bin pcmanfm strace tzdata sway grim wtype util-linux $(npm_client)" ;;
    # make wayland-test, cases of the same build as make test's: weston, mutter and KDE's kwin
    # (kwin-wayland, the one that offers fractional scales), nested in a virtual X display, for
    # the Wayland window on theirs.
    wayland-test) echo "$(packages_of test) weston mutter kwin-wayland" ;;
    # The benchmarks: Google Benchmark; SDL2_image, whose PCX loader the decoder is measured
    # against; pcxtoppm, convert and Pillow beside pcxview, counted by callgrind and GNU time;
    # the page's time to paint, measured in headless Chromium; the time to picture:
    # ImageMagick's display beside pcxview on a virtual display (Xvfb, xauth), read back by a
    # small client of the DAMAGE and shared-memory extensions (libXext); the terminal's: chafa beside pcxview in tmux;
    # the whole console's: fbi (with the DejaVu font its text is drawn in) beside pcxview in make console-test's
    # guest (its set, beside this one); bubblewrap, the sandbox a file manager's thumbnail
    # factory runs the thumbnailer in, whose cost the previews' bench measures; on Wayland:
    # ImageMagick's display through Xwayland beside pcxview on a headless sway, both read back by
    # grim, wtype giving the seat its keyboard, xprop keeping Xwayland up between runs, setpriv
    # running them as sway's user; and KDE's gwenview, the viewer users pick on Wayland, which
    # reads PCX through kimageformats' plugins, beside them natively (Qt's Wayland platform
    # plugin, qtwayland5, which gwenview's package does not bring), on a session bus of the
    # bench's own (dbus-daemon), as a desktop gives it one; GNOME's mutter, nested in a
    # virtual display as the tests run it (dbus-run-session giving it a bus, xwininfo finding
    # its window, xdotool focusing it), where the Wayland window's start is measured too;
    # weston and KDE's kwin (kwin-wayland), nested the same way, for make wayland-table.
    bench) echo "$(packages_of run) $(packages_of web) libbenchmark-dev libsdl2-image-dev netpbm" \
                "imagemagick python3 python3-pil valgrind time chromium chromium-driver python3-selenium" \
                "xvfb xauth libxdamage-dev libxext-dev chafa tmux fbi fonts-dejavu-core bubblewrap" \
                "sway grim wtype xwayland x11-utils util-linux gwenview kimageformat-plugins qtwayland5 dbus-daemon mutter xdotool weston kwin-wayland" ;;
    # The Debian package: what its build needs (debian/control's Build-Depends, and
    # build-essential, which dpkg-buildpackage takes for granted), the packaging tools
    # (dpkg-dev, debhelper), lintian to check it, desktop-file-utils to check its entry,
    # appstream, whose appstreamcli validates its metainfo; GdkPixbuf's headers, for its loader
    # (a package of its own), and its GObject bindings, through which the loader is tested;
    # Xlib's headers, for pcxview-open's message box, which make run does not build.
    deb) echo "$(packages_of run) libx11-dev libgtest-dev build-essential dpkg-dev debhelper lintian" \
              "desktop-file-utils appstream libgdk-pixbuf-2.0-dev gir1.2-gdkpixbuf-2.0" ;;
    # The clean room of make deb-check: the package's set; debootstrap, which makes a fresh
    # Debian 12 from Debian's archive; bubblewrap, which enters it; Pillow, which reads the
    # previews made there.
    deb-check) echo "$(packages_of deb) debootstrap bubblewrap python3-pil" ;;
    # The fuzz targets: clang with libFuzzer and the sanitizer runtimes; LLVM's llvm-profdata
    # and llvm-cov for what the fuzz inputs reach (make fuzz-coverage).
    fuzz) echo "cmake make clang libclang-rt-14-dev llvm-14" ;;
    # Another machine's build (make cross ARCH=A) and its tests under emulation (make
    # cross-test): Debian's cross compiler for A (with A's glibc, static libraries included),
    # QEMU's user mode to run what it makes, GoogleTest's source (built for A with the tests),
    # and, through Debian's multiarch, A's libpng and zlib, which the monitor and the
    # thumbnailer link, with the headers of Xlib, XCB and libchafa (and GLib, which libchafa's
    # includes), which the monitor opens at run time. riscv64 is no release architecture of
    # Debian 12: the archive has no libraries for it. Nor s390x's that can be installed beside
    # the others: multiarch libraries must be of one version on every architecture, and Debian's
    # security updates (zlib's, libpng's) come here for the others and not for s390x. On both,
    # pcxview and its tests are built, not the monitor and the thumbnailer.
    cross-arm64|cross-armhf|cross-i386|cross-s390x|cross-riscv64)
      arch=${1#cross-}
      echo "cmake make pkg-config googletest qemu-user python3 python3-pil $(cross_compiler "$arch")"
      [ "$arch" = riscv64 ] || [ "$arch" = s390x ] || for lib in libpng-dev zlib1g-dev libx11-dev $XCB_HEADERS \
          libchafa-dev libglib2.0-dev libdrm-dev; do echo "$lib:$arch"; done ;;
    cross) for arch in $CROSS_ARCHES; do packages_of "cross-$arch"; done ;;
    # The package for another machine (make deb ARCH=A): the package's tools, Debian's cross
    # build-essential for A, and the package's Build-Depends for A (its unit tests are left
    # out of a cross build: GoogleTest is not among them); Python, which runs the test of the
    # seccomp filters its programs hold.
    deb-arm64|deb-armhf|deb-i386)
      arch=${1#deb-}
      echo "$(packages_of deb) crossbuild-essential-$arch python3"
      for lib in libc6-dev pkg-config libpng-dev zlib1g-dev libx11-dev $XCB_HEADERS libwayland-dev libxkbcommon-dev \
          libchafa-dev libglib2.0-dev libdrm-dev libgdk-pixbuf-2.0-dev; do echo "$lib:$arch"; done ;;
    # The whole console in a real kernel (make console-test): QEMU's PC, which boots Debian's
    # own kernel (downloaded, not installed: see console_kernel below) with an initramfs of the
    # test's own, whose shell and tools are busybox's static build; Python drives QEMU.
    console) echo "$(packages_of run) qemu-system-x86 busybox-static python3" ;;
    *) echo "setup.sh: no set named $1 (run test wayland-test dos web bench fuzz deb deb-check cross cross-ARCH deb-ARCH console)" >&2; return 1 ;;
  esac
}

# The console test's kernel: the package linux-image-amd64 depends on now, fetched with apt-get
# download and unpacked into CONSOLE_KERNEL (make console-test names a folder of its build),
# never installed; its modules come along. Fetched once for each version.
console_kernel() {
  folder=${CONSOLE_KERNEL:-build/console/kernel}
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n1)
  if [ -z "$package" ]; then
    echo "setup: apt knows no linux-image-amd64 (run apt-get update)" >&2
    exit 1
  fi
  [ -f "$folder/$package/done" ] && return 0
  rm -rf "$folder/$package.part" && mkdir -p "$folder/$package.part"
  (cd "$folder/$package.part" && apt-get download -qq "$package" 2>/dev/null && dpkg-deb -x ./*.deb root && rm ./*.deb) || {
    echo "setup: $package could not be downloaded" >&2
    exit 1
  }
  rm -rf "$folder/$package" && mv "$folder/$package.part" "$folder/$package" && touch "$folder/$package/done"
  echo "setup: the console test's kernel is $package, in $folder/$package" >&2
}

list=false
if [ "${1:-}" = --list ]; then list=true; shift; fi
[ $# -gt 0 ] || set -- run
wanted=""
for set in "$@"; do
  wanted="$wanted $(packages_of "$set")" || exit 2
done
if $list; then
  echo $wanted | tr ' ' '\n' | sort -u
  exit 0
fi

kernel=false
for set in "$@"; do [ "$set" = console ] && kernel=true; done

missing=""
for package in $(echo $wanted | tr ' ' '\n' | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
if [ -z "$missing" ]; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: installing$missing" >&2
  # A package of another machine (NAME:ARCH) needs its architecture known to dpkg, once;
  # apt's lists then hold that machine's packages too, after the update below.
  added=""
  for arch in $(echo $missing | tr ' ' '\n' | sed -n 's/^[^:]*://p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      dpkg --add-architecture "$arch"
      added="$added $arch"
    fi
  done
  [ -z "$added" ] || echo "setup: dpkg now knows the architectures$added" >&2
  # Another apt or dpkg at work (an unattended upgrade, a second make) holds dpkg's lock:
  # wait for it, up to ten minutes, as Debian's own tools do, rather than fail at once. apt-get
  # waits so for dpkg's lock but not for the lock of the package lists, which update takes:
  # that one is tried again once a second.
  lock="-o DPkg::Lock::Timeout=600"
  tries=600
  until said=$(apt-get $lock update -qq 2>&1); do
    case "$said" in
      *"Could not get lock"*) tries=$((tries - 1)) ;;
      *) tries=0 ;;
    esac
    if [ $tries -le 0 ]; then
      echo "$said" >&2
      exit 1
    fi
    [ $tries -eq 599 ] && echo "setup: waiting for another apt to end" >&2
    sleep 1
  done
  [ -z "$said" ] || echo "$said" >&2
  apt-get $lock install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "pcxview needs these packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi

# npm's packages, into the folder that asks for them (node_modules/, which git ignores); a
# folder whose packages are those of its lock already is left as it is.
root=$(cd "$(dirname "$0")/.." && pwd)
folders=""
for set in "$@"; do
  folders="$folders $(npm_folders_of "$set")"
done
for folder in $(echo $folders | tr ' ' '\n' | sort -u); do
  if ! npm ls --prefix "$root/$folder" >/dev/null 2>&1; then
    echo "setup: installing $folder's npm packages" >&2
    npm ci --prefix "$root/$folder" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
  fi
done

! $kernel || console_kernel
