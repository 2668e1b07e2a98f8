#!/usr/bin/env bash
# The README's kit sample must be examples/fleets.cpp to the letter, so the
# text a reader copies is the one CI compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=$(awk '/^<!-- sample: examples\/fleets.cpp -->$/{on=1; next} on && /^```cpp$/{next} on && /^```$/{exit} on' README.md)
if ! diff <(printf '%s\n' "$sample") examples/fleets.cpp; then
  echo "README.md's sample differs from examples/fleets.cpp" >&2
  exit 1
fi
