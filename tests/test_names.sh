#!/bin/sh
# Every case is named by its row, in ctest's list and in what a failure prints: no name or
# parameter is a dump of bytes, and no table is without a name generator (its cases would be
# numbered).
#   tests/test_names.sh BUILD PROGRAM...     (each PROGRAM a GoogleTest program)
build=$1
shift
status=0
names=$(ctest --test-dir "$build" -N) || exit 1
if ! echo "$names" | grep -q 'Test *#'; then
  echo "ctest lists no test in $build"
  exit 1
fi
if echo "$names" | grep -E 'GetParam|TypeParam|byte object|/[0-9]+$'; then
  echo "^ named by a dump of their rows or by number"
  status=1
fi
for program in "$@"; do
  if "$program" --gtest_list_tests | grep 'byte object'; then
    echo "^ $program prints these cases' rows as bytes"
    status=1
  fi
done
exit $status
