#!/usr/bin/env bash
# Fails when a C++ source or header differs from .clang-format (run by ctest).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "format: clang-format is not installed"; exit 1; }
fails=$(find src tests bench fuzz resources \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run 2>&1 | grep -c 'warning:' || true)
if [ "$fails" != "0" ]; then
  find src tests bench fuzz resources \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u | head -20
  echo "$fails lines differ from .clang-format; run: git ls-files '*.cpp' '*.h' | xargs clang-format -i"
  exit 1
fi
echo "format: all files match .clang-format"
