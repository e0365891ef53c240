# The counted checks of the check scripts, which source this file: check runs
# one, checks_summary ends a script's output with the count of them, in the
# line the test command adds to its total.
checks=0 failures=0
# What each FAIL line begins with, after "FAIL ".
check_prefix=""

# check WHAT COMMAND...: one check, counted; WHAT says what is wrong when
# COMMAND fails.
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    echo "FAIL $check_prefix$what"
    failures=$((failures + 1))
  fi
}

# checks_summary NAME: "NAME: N passed, M failed".
checks_summary() {
  echo "$1: $((checks - failures)) passed, $failures failed"
}
