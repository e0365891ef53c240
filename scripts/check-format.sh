#!/usr/bin/env bash
# Checks the C++ sources the repository tracks against .clang-format and
# names each file clang-format would change; ends with "format: N passed,
# M failed", a file each, and exits 1 when any would change.
#   bash scripts/check-format.sh          check
#   clang-format -i FILE...               reformat a file you own
set -euo pipefail
cd "$(dirname "$0")/.."
changed=0 files=0
while IFS= read -r file; do
  files=$((files + 1))
  if ! clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    lines=$(clang-format --style=file "$file" | diff "$file" - | grep -c '^>' || true)
    echo "would change: $file ($lines lines)"
    changed=$((changed + 1))
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ "$changed" -ne 0 ]; then
  echo "check-format.sh: $changed files differ from .clang-format" >&2
else
  echo "check-format.sh: every file matches .clang-format"
fi
echo "format: $((files - changed)) passed, $changed failed"
[ "$changed" -eq 0 ]
