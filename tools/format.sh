#!/usr/bin/env bash
# Formats the tracked C++ sources with .clang-format; with --check, changes
# nothing and lists the files that are not formatted (status 1 if any).
set -euo pipefail
cd "$(dirname "$0")/.."

format="${CLANG_FORMAT:-clang-format-14}"
command -v "$format" >/dev/null || { echo "format.sh: $format not found" >&2; exit 2; }

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files -- 'app/*' 'bench/*' 'examples/*' 'fuzz/*' 'hkcmd/*' \
  'kit/*' 'python/*' 'tests/*' 'tools/*' | grep -E '\.(cpp|h)$')
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no sources found" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  "$format" -i --style=file "${files[@]}"
  # The README quotes examples/fleets.cpp letter for letter.
  tools/doc-samples.py --check
  exit 0
fi

bad=0
for f in "${files[@]}"; do
  if ! "$format" --style=file "$f" | cmp -s - "$f"; then
    echo "not formatted: $f"
    bad=1
  fi
done
exit "$bad"
