#!/usr/bin/env bash
# Installs the build into a fresh prefix and makes the Debian package:
# the four programs and their manual pages are where users look for them,
# the installed mtool runs, misedit has its desktop entry and icon, and the
# package names its run-time libraries.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/mt-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for p in misedit QUORVELT MERVANTO mtool; do
  [ -x "$work/prefix/bin/$p" ] || fail "bin/$p missing"
  page="$work/prefix/share/man/man1/$p.1.gz"
  [ -s "$page" ] || fail "man page $p.1.gz missing"
  man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$p.1.gz does not render"
done
[ "$("$work/prefix/bin/mtool" --version)" = "mtool 1.0" ] || fail "installed mtool --version"

# The desktop entry starts the installed misedit with its icon, without a
# terminal, and passes the standard's checks; the icon is an SVG image.
entry=share/applications/misedit.desktop
icon=share/icons/hicolor/scalable/apps/misedit.svg
[ -s "$work/prefix/$entry" ] || fail "$entry missing"
desktop-file-validate "$work/prefix/$entry" || fail "$entry is not a valid desktop entry"
for line in 'Type=Application' 'Exec=misedit %f' 'Icon=misedit' 'Terminal=false'; do
  grep -qx "$line" "$work/prefix/$entry" || fail "$entry lacks the line $line"
done
[ -s "$work/prefix/$icon" ] || fail "$icon missing"
file -b "$work/prefix/$icon" | grep -q 'SVG' || fail "$icon is no SVG image: $(file -b "$work/prefix/$icon")"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/misedit usr/bin/QUORVELT usr/bin/MERVANTO usr/bin/mtool usr/share/man/man1/mtool.1.gz \
  "usr/$entry" "usr/$icon"; do
  grep -q "\./$f\$" <<<"$contents" || fail "$f not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 zlib1g libdeflate0; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "install_test: ok ($depends)"
