#!/usr/bin/env bash
# Reads every #include of the production code below ROOT and fails on an
# edge outside the allowed module graph, naming the file, the line and the
# header. The graph (HACKING.md):
#   runtime                  at the bottom
#   formats                  on runtime
#   patcher, tileconv        on formats and runtime
#   display (sdl/, fake/)    on runtime; a platform layer on display's own files
#   editor                   on display, formats and runtime
#   mtool                    on formats, runtime and the editor's drawing
#   tools, bench, fuzz       on any production module
# Only the platform layers include SDL or X11 (and tools/xclose, X11), and
# no production file includes a test's header.
#
# Usage: check_includes.sh ROOT
set -euo pipefail
root=${1:?usage: check_includes.sh ROOT}
cd "$root"

# The editor's drawing, which mtool may use, with the display types it
# hands out.
mtool_editor='editor/(screen|editor_state|graphics|block_sprites|undo)\.h|display/(canvas|vga)\.h'
display_core='display/[^/]+\.h'

# The pattern of the headers a file of MODULE may include.
allowed() {
  case $1 in
    runtime) echo 'runtime/.*' ;;
    formats) echo 'formats/.*|runtime/.*' ;;
    patcher) echo 'patcher/.*|formats/.*|runtime/.*' ;;
    tileconv) echo 'tileconv/.*|formats/.*|runtime/.*' ;;
    display) echo "$display_core|runtime/.*" ;;
    display/*) echo "$1/.*|$display_core|runtime/.*" ;;
    editor) echo "editor/.*|$display_core|formats/.*|runtime/.*" ;;
    mtool) echo "mtool/.*|formats/.*|runtime/.*|$mtool_editor" ;;
    tools | bench | fuzz) echo '(runtime|formats|patcher|tileconv|display|editor|mtool|tools|bench|fuzz)/.*' ;;
    *) echo '' ;;
  esac
}

# The system headers only some modules may include.
system_allowed() {  # module, header
  case $2 in
    SDL* | SDL2/*) [[ $1 == display/sdl ]] ;;
    X11/*) [[ $1 == display/sdl || $1 == tools ]] ;;
    emscripten* | emscripten/*) [[ $1 == display/web ]] ;;
    *) true ;;
  esac
}

failures=0
while IFS= read -r file; do
  folder=${file%/*}
  case $folder in
    display/*) module=${folder%%/*}/$(cut -d/ -f2 <<<"$folder") ;;
    *) module=${folder%%/*} ;;
  esac
  pattern=$(allowed "$module")
  [[ -n $pattern ]] || continue
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      header=${BASH_REMATCH[1]}
      if ! [[ $header =~ ^($pattern)$ ]]; then
        echo "$file:$line: $module may not include \"$header\""
        failures=$((failures + 1))
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if ! system_allowed "$module" "$header"; then
        echo "$file:$line: $module may not include <$header>"
        failures=$((failures + 1))
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find runtime formats patcher tileconv display editor mtool tools bench fuzz \
           -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

if ((failures > 0)); then
  echo "$failures include(s) outside the module graph"
  exit 1
fi
echo "every include follows the module graph"
