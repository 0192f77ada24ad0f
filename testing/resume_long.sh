#!/bin/sh
# The long variant of the resume test of the schema update: every place of the chain
# where an update can be cut off, each on a fresh copy of a 4.01.012 database, then run
# again to 6.00.000. Takes a long while; not part of the test run.
#   testing/resume_long.sh [BUILD_FOLDER]     (default: build/t)
set -eu
build=${1:-build/t}
test_program="$build/velmaro/dbadmin/dbadmin_resume_test"
if [ ! -x "$test_program" ]; then
    echo "resume_long.sh: $test_program is missing; build the target dbadmin_resume_test first" >&2
    exit 2
fi
# the schema tool as ctest names it to the test
VELMARO_DBTOOL="$build/velmaro/dbadmin/velmaro-dbtool" exec "$test_program" \
    --gtest_also_run_disabled_tests --gtest_filter='Fortsetzen.DISABLED_JedeStelleEinzeln'
