#!/usr/bin/env bash
# cmake --install lays out the programs, the menu entry, the icon and our MIME package; with
# that package in the MIME database, sample drawings get the drawing types.
#   desktop_install_test.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build=$1
samples=$2
for tool in update-mime-database gio; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

root=$(mktemp -d /tmp/glemu-install-XXXXXX)
trap 'rm -rf "$root"' EXIT
prefix="$root/prefix"
cmake --install "$build" --prefix "$prefix" >"$root/install.log"

fail() { echo "$*" >&2; exit 1; }
for program in glemu glemu-page glemu-thumbnailer; do
  [[ -x "$prefix/bin/$program" ]] || fail "bin/$program is not installed"
done
# Help and version need no display.
for option in --help -h --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/glemu" "$option") ||
    fail "glemu $option failed without a display"
  grep -qE '^(Usage: glemu|glemu \(Glemu\) [0-9])' <<<"$out" || fail "glemu $option printed: $out"
done
desktop="$prefix/share/applications/glemu.desktop"
[[ -f "$desktop" ]] || fail "no .desktop entry"
grep -qx 'Exec=glemu %f' "$desktop" || fail "the entry does not start glemu"
grep -qx 'Icon=glemu' "$desktop" || fail "the entry names no icon"
# "Open with Glemu" for the drawings and for folders.
grep -qx 'MimeType=application/vnd.xara;image/x-cmx;application/illustrator;application/vnd.corel-draw;inode/directory;' "$desktop" ||
  fail "the entry's MIME types"
[[ -f "$prefix/share/icons/hicolor/scalable/apps/glemu.svg" ]] || fail "no icon"
thumbnailer="$prefix/share/thumbnailers/glemu.thumbnailer"
[[ -f "$thumbnailer" ]] || fail "no thumbnailer entry"
grep -qx 'TryExec=glemu-thumbnailer' "$thumbnailer" || fail "the thumbnailer entry has no TryExec"
grep -qx 'Exec=glemu-thumbnailer -s %s %u %o' "$thumbnailer" || fail "the thumbnailer's Exec"
grep -qx 'MimeType=application/vnd.xara;image/x-cmx;application/illustrator;application/vnd.corel-draw;' "$thumbnailer" ||
  fail "the thumbnailer's MIME types"
package="$prefix/share/mime/packages/glemu.xml"
[[ -f "$package" ]] || fail "no MIME package"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop"
fi

# A private MIME database: the system's plus ours.
export XDG_DATA_HOME="$root/data"
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$package" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"

type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
expect() {
  local got
  got=$(type_of "$1")
  [[ "$got" == "$2" ]] || fail "$1: $got, expected $2"
  echo "$(basename "$1"): $got"
}

mkdir -p "$root/files"
if [[ -f "$samples/xar/RedStar.xar" && -f "$samples/cmx/probe.cmx" ]]; then
  cp "$samples/xar/RedStar.xar" "$root/files/RedStar.xar"
  cp "$samples/cmx/probe.cmx" "$root/files/probe.cmx"
  cp "$samples/xar/RedStar.xar" "$root/files/xara-without-extension"
  cp "$samples/cmx/probe.cmx" "$root/files/cmx-without-extension"
else
  # Stand-ins with the signatures alone.
  printf 'XARA\xa3\xa3\r\n\x02\x00\x00\x00' >"$root/files/RedStar.xar"
  printf 'RIFF\x10\x00\x00\x00CMX1cont' >"$root/files/probe.cmx"
  cp "$root/files/RedStar.xar" "$root/files/xara-without-extension"
  cp "$root/files/probe.cmx" "$root/files/cmx-without-extension"
fi
printf 'RIFX\x00\x00\x00\x10CMX1cont' >"$root/files/big-endian-without-extension"
expect "$root/files/RedStar.xar" application/vnd.xara
expect "$root/files/probe.cmx" image/x-cmx
expect "$root/files/xara-without-extension" application/vnd.xara
expect "$root/files/cmx-without-extension" image/x-cmx
expect "$root/files/big-endian-without-extension" image/x-cmx
# An archive named .xar stays an archive.
printf 'xar!\x00\x1c\x00\x01' >"$root/files/installer.xar"
expect "$root/files/installer.xar" application/x-xar

# Without our package the archive type takes *.xar: the check above means something.
export XDG_DATA_HOME="$root/empty"
mkdir -p "$XDG_DATA_HOME"
expect "$root/files/RedStar.xar" application/x-xar
echo "desktop install test passed"
