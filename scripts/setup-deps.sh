#!/usr/bin/env bash
# Installs the Debian packages that building and testing Glemu need, only those missing.
# Runs apt-get as root, or through sudo for other users; never asks a question.
# A second run finds everything installed and changes nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format clang-tidy
  # test and benchmark libraries
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # window program
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libgl-dev libglib2.0-dev libglib2.0-bin
  # independent readers and renderers used by the tests
  libtiff-dev libtiff-tools imagemagick python3 python3-pil
  # preview picture libraries
  libgif-dev libturbojpeg0-dev libspng-dev
  # CorelDRAW files: the zip container, and drawings without a preview drawn in a limited
  # helper process (libcdr through librevenge's SVG generator, librsvg and cairo, seccomp);
  # cmx2xhtml and rsvg-convert are the drawing benchmark's reference
  libzip-dev libcdr-dev librevenge-dev librsvg2-dev libcairo2-dev libseccomp-dev
  libcdr-tools librsvg2-bin
  # Illustrator files without a thumbnail: CMYK through littleCMS and Ghostscript's SWOP press
  # profile (libgs-common); Ghostscript is also the drawing benchmark's reference
  liblcms2-dev ghostscript libgs-common
  chromium fonts-dejavu-core xvfb xauth xdotool
  # the window's page script is linted by ESLint, which npm installs (scripts/lint.sh)
  nodejs
  # desktop integration
  shared-mime-info xdg-utils
  # counting a refresh's system calls
  strace
  # thumbnailer: GNOME's thumbnail factory as a test client, gdk-pixbuf's as the benchmark's
  # reference, and the Debian package's dependency computation
  python3-gi gir1.2-gnomedesktop-3.0 bubblewrap libgdk-pixbuf2.0-bin desktop-file-utils dpkg-dev
  # the Debian package's checks, man pages and AppStream metainfo
  lintian scdoc appstream man-db
  # Thunar's thumbnail service, over a private D-Bus session
  tumbler dbus-daemon
  # the thumbnail plugin of KDE's file managers (KF5 KIO on Qt 5), and KIO's thumbnail worker
  # that its test client asks
  qtbase5-dev libkf5kio-dev kio-extras
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

# Some builds of nodejs carry npm; Debian's comes as a package of its own.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if ((${#missing[@]} == 0)); then
  echo "setup-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo -n)
  if ! sudo -n true 2>/dev/null; then
    as_root=(sudo)
  fi
else
  echo "setup-deps: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
  exit 1
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  "${missing[@]}"
