#!/usr/bin/env bash
# The include checker on a small tree with one allowed and one forbidden
# include in each of four modules: it must fail and name exactly the four
# forbidden ones.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/check_includes.sh" "$here/fixture")
status=$?
expected='display/sdl/window.cpp:2: display/sdl may not include "editor/exit_codes.h"
editor/startup.cpp:1: editor may not include <SDL.h>
editor/startup.cpp:2: editor may not include "display/sdl/sdl_window.h"
formats/codec.h:2: formats may not include "display/canvas.h"
mtool/render.cpp:1: mtool may not include "editor/keys.h"
5 include(s) outside the module graph'
if [[ $status -eq 0 ]]; then
  echo "the checker passed a tree with forbidden includes"
  exit 1
fi
if [[ "$out" != "$expected" ]]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"
  exit 1
fi
echo "the checker named every forbidden include"
