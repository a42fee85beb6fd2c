#!/usr/bin/env bash
# Runs the examples of a Markdown page as they stand: every ```sh block, in order, each as a
# script of its own under `set -euo pipefail`, in one empty scratch folder (HOME too), with
# BIN_DIR first on PATH. ```console blocks (set-up, build and install lines) are shown, not
# run; a shell block marked otherwise (```, ```bash, ```shell) is refused, so that no
# example goes untested by a slip of its marker. Stops at the first block that fails.
# Usage: readme_examples.sh PAGE.md BIN_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: readme_examples.sh PAGE.md BIN_DIR" >&2; exit 2; }
page=$(realpath "$1")
bin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/blocks" "$work/run" "$work/home"

# Each ```sh block into blocks/NNN-LINE.sh (LINE: its first line in the page).
awk -v dir="$work/blocks" -v page="$page" '
  other && /^```[ \t]*$/ { other = 0; next }
  other { next }
  !inside && /^```/ {
    lang = substr($0, 4)
    sub(/[ \t].*$/, "", lang)
    if (lang == "sh") {
      inside = 1
      file = sprintf("%s/%03d-%d.sh", dir, ++n, NR + 1)
      printf "" > file
      next
    }
    if (lang == "" || lang == "bash" || lang == "shell" || lang == "zsh") {
      printf "%s:%d: mark a shell block ```sh (an example, run) or ```console (shown, not run)\n", page, NR > "/dev/stderr"
      bad = 1
    }
    other = 1
    next
  }
  inside && /^```[ \t]*$/ { inside = 0; close(file); next }
  inside { print > file }
  END {
    if (inside) { printf "%s: a ```sh block is not closed\n", page > "/dev/stderr"; bad = 1 }
    exit bad
  }
' "$page"

blocks=("$work"/blocks/*.sh)
[ -e "${blocks[0]}" ] || { echo "FAIL: $page has no \`\`\`sh example" >&2; exit 1; }
for block in "${blocks[@]}"; do
  line=$(basename "$block" .sh)
  line=${line#*-}
  if ! (cd "$work/run" && HOME=$work/home PATH="$bin:$PATH" bash -euo pipefail "$block") >"$work/out" 2>&1; then
    {
      echo "FAIL: the example at $page:$line fails as it stands:"
      sed 's/^/    /' "$block"
      echo "its output:"
      head -c 4000 "$work/out"
    } >&2
    exit 1
  fi
done
echo "${#blocks[@]} example block(s) of $page ran"
