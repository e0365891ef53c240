#!/usr/bin/env bash
# Unix symbolic links met by the Windows build under Wine, which a Windows
# test cannot make: a link is replaced or refused, never written through,
# and its target stays as it was.
#   WineLinks_test.sh WINE ZANDORVIK-CLI.EXE
set -u
wine=$1
cli=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# An FMB container of one 28-byte entry with 4 data bytes.
container() {
  printf 'FMB \x20\x00\x00\x00%020d\x04\x00\x00\x00data\x01\x00\x00\x00' 0 >"$1"
}

run() {
  "$wine" "$cli" "Z:${1//\//\\}" </dev/null >"$dir/out" 2>&1
}

expect() {
  if ! eval "$2"; then
    echo "FAIL: $1 ($2): $(cat "$dir/out")" >&2
    failures=$((failures + 1))
  fi
}

# A link at the scratch name is replaced by the run's own new file.
mkdir "$dir/scratch"
container "$dir/scratch/a.fmb"
echo precious >"$dir/scratch/precious"
ln -s "$dir/scratch/precious" "$dir/scratch/a.tbl.zandorvik-new"
run "$dir/scratch/a.fmb"
expect "a link at the scratch name" '[ "$(cat "$dir/scratch/precious")" = precious ] && [ ! -L "$dir/scratch/a.tbl.zandorvik-new" ] && [ -f "$dir/scratch/a.tbl" ] && [ ! -L "$dir/scratch/a.tbl" ]'

# A link at the .tbl is replaced by the new table.
mkdir "$dir/table"
container "$dir/table/a.fmb"
echo precious >"$dir/table/precious"
ln -s precious "$dir/table/a.tbl"
run "$dir/table/a.fmb"
expect "a link at the table" 'grep -q "Succeed!" "$dir/out" && [ "$(cat "$dir/table/precious")" = precious ] && [ -f "$dir/table/a.tbl" ] && [ ! -L "$dir/table/a.tbl" ]'

# Where the new table cannot be put beside it, the table would be rewritten
# in place: a link there is refused, never written through.
mkdir "$dir/inplace"
container "$dir/inplace/a.fmb"
echo precious >"$dir/inplace/precious"
ln -s precious "$dir/inplace/a.tbl"
mkdir "$dir/inplace/a.tbl.zandorvik-new"
run "$dir/inplace/a.fmb"
expect "a link at a table rewritten in place" 'grep -q "Cannot create file" "$dir/out" && [ "$(cat "$dir/inplace/precious")" = precious ] && [ -L "$dir/inplace/a.tbl" ]'

if [ "$failures" -ne 0 ]; then
  echo "$failures of 3 cases failed" >&2
  exit 1
fi
echo "3 cases: every link replaced or refused, no target written"
