#!/usr/bin/env bash
# Installs the build into a fresh prefix and makes the Debian package:
# the four programs and their manual pages are where users look for them,
# the installed mtool runs, and the package names its run-time libraries.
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

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/misedit usr/bin/QUORVELT usr/bin/MERVANTO usr/bin/mtool usr/share/man/man1/mtool.1.gz; do
  grep -q "\./$f\$" <<<"$contents" || fail "$f not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 zlib1g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "install_test: ok ($depends)"
