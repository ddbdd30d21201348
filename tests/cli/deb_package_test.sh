#!/usr/bin/env bash
# `cpack -G DEB` makes glemu_VERSION_ARCH.deb holding the programs and the desktop files, with
# dependencies computed from the binaries and the database triggers; `lintian --pedantic` finds
# no error and no warning in it, its man pages render and its AppStream metainfo validates. As
# root, with no glemu package installed already, the package is installed with apt, its
# programs and man pages are used from their installed paths, and it is removed again.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli man; do
  command -v "$tool" >/dev/null || fail "missing tool: $tool (scripts/setup-deps.sh installs it)"
done

out=$(mktemp -d /tmp/glemu-deb-XXXXXX)
installed=
cleanup() {
  if [[ -n "$installed" ]]; then
    env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q glemu >/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$out/glemu_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb"); cpack made: $(ls "$out")"
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/glemu ./usr/bin/glemu-page ./usr/bin/glemu-thumbnailer ./usr/libexec/glemu/glemu-draw \
  ./usr/share/applications/glemu.desktop ./usr/share/icons/hicolor/scalable/apps/glemu.svg \
  ./usr/share/mime/packages/glemu.xml ./usr/share/thumbnailers/glemu.thumbnailer \
  ./usr/share/doc/glemu/copyright ./usr/share/doc/glemu/changelog.gz \
  ./usr/share/man/man1/glemu.1.gz ./usr/share/man/man1/glemu-page.1.gz \
  ./usr/share/man/man1/glemu-thumbnailer.1.gz \
  ./usr/share/metainfo/io.github.glemu.Glemu.metainfo.xml \
  ./usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/thumbcreator/glemuthumbnail.so; do
  grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libgif7 libturbojpeg0 libspng0 libqt6webenginewidgets6 libzip4 libcdr-0.1-1 \
  librsvg2-2 libseccomp2; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends does not name $library"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -qx './triggers' || fail "no triggers"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" != *@localhost* ]] || fail "the maintainer's address is $maintainer"

# Debian's own checks. Tags that are so by design are overridden in the package, each with
# its reason; anything else of severity error or warning fails.
lintian --pedantic -I --allow-root --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 ||
  { cat "$out/lintian.log" >&2; fail "lintian reports errors or warnings"; }
cat "$out/lintian.log"

mkdir "$out/tree"
dpkg-deb -x "$deb" "$out/tree"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$out/tree/usr/share/doc/glemu/copyright" || fail "the copyright file is not machine-readable"
cmp -s "$source/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL 3 text"
for page in glemu glemu-page glemu-thumbnailer; do
  text=$(MANWIDTH=80 man --warnings -l "$out/tree/usr/share/man/man1/$page.1.gz" 2>"$out/man.err")
  [[ ! -s "$out/man.err" ]] || { cat "$out/man.err" >&2; fail "man warns about $page.1"; }
  grep -q "^NAME" <<<"$text" && grep -q "^SYNOPSIS" <<<"$text" && grep -q "$page" <<<"$text" ||
    fail "the man page of $page does not render"
done
appstreamcli validate --no-net --explain \
  "$out/tree/usr/share/metainfo/io.github.glemu.Glemu.metainfo.xml" ||
  fail "appstreamcli refuses the metainfo"
dpkg-deb -I "$deb" triggers | grep -q '/usr/share/mime/packages' || fail "no MIME trigger"

if [[ $(id -u) -ne 0 ]]; then
  echo "not root: the package is built and checked, not installed"
  exit 0
fi
if dpkg-query -W -f='${Status}' glemu 2>/dev/null | grep -q 'install ok installed'; then
  echo "a glemu package is installed already: not replacing it"
  exit 0
fi
installed=yes
env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
  >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; fail "apt-get install failed"; }
/usr/bin/glemu-page --version | grep -q "^glemu-page (Glemu) $version" ||
  fail "the installed glemu-page does not report version $version"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/glemu --version | grep -q "^glemu (Glemu) $version" ||
  fail "the installed glemu does not report version $version without a display"
for page in glemu glemu-page glemu-thumbnailer; do
  MANWIDTH=80 man "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
done
/usr/bin/python3 "$source/tests/tools/demo_drawings.py" "$out/demo" >/dev/null
env -u TMPDIR /usr/bin/glemu-thumbnailer -s 128 "file://$out/demo/Sunrise.xar" "$out/thumb.png" ||
  fail "the installed thumbnailer failed"
/usr/bin/python3 -c "
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == 'PNG' and max(im.size) == 120, im.size
" "$out/thumb.png" || fail "the installed thumbnailer wrote no thumbnail of the right size"
grep -q 'application/vnd.xara' /usr/share/mime/types ||
  fail "the MIME database was not updated on install"
# A CMX drawing without its thumbnail is drawn by the installed helper.
if [[ -f "$source/../shared/samples/cmx/probe.cmx" ]]; then
  cp "$source/../shared/samples/cmx/probe.cmx" "$out/drawn.cmx"
  printf '\xff\xff\xff\xff' | dd of="$out/drawn.cmx" bs=1 seek=112 conv=notrunc 2>/dev/null
  env -u TMPDIR /usr/bin/glemu-thumbnailer -s 128 "$out/drawn.cmx" "$out/drawn.png" ||
    fail "the installed thumbnailer drew nothing"
  /usr/bin/python3 -c "
import sys
from PIL import Image
assert max(Image.open(sys.argv[1]).size) == 128
" "$out/drawn.png" || fail "the installed helper's drawing has the wrong size"
fi
env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q glemu >/dev/null
installed=
[[ ! -e /usr/bin/glemu-thumbnailer ]] || fail "removing the package left its programs"
grep -q 'application/vnd.xara' /usr/share/mime/types &&
  fail "the MIME database was not updated on removal"
echo "deb package test passed"
