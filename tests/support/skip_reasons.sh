#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Says why each test of the last ctest run was skipped: ctest lists them
# as "(Skipped)" but shows their output only with -V. Run by ctest itself
# after the tests (CTEST_CUSTOM_POST_TEST in the build directory's
# CTestCustom.cmake). A skipped GoogleTest test gives its GTEST_SKIP
# message (the line after "FILE:LINE: Skipped"); a script says
# "skipped: REASON" before it exits with 77. Prints nothing when nothing
# was skipped; exits with 0 whatever it finds.
#
#   skip_reasons.sh BUILD_DIR
# ctest writes the run's log under this name and renames it when done;
# the tests that did not run are listed, as NUMBER:NAME, beside it.
tmp=$1/Testing/Temporary
log=$tmp/LastTest.log.tmp
[ -r "$log" ] || log=$tmp/LastTest.log
[ -r "$log" ] && [ -r "$tmp/LastTestsDisabled.log" ] || exit 0
awk '
  FNR == NR { sub(/^[0-9]+:/, ""); skipped[$0] = 1; next }
  !(name in skipped) && !/ Test: / { next }
  / Test: / && !inOutput { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; next }
  /^Output:$/ { inOutput = 1; next }
  /^<end of output>$/ { inOutput = 0; next }
  !inOutput { next }
  afterSkip { reasons[++n] = name ": " ($0 == "" ? "(no reason given)" : $0); afterSkip = 0; next }
  /: Skipped$/ { afterSkip = 1; next }
  /^skipped: / { sub(/^skipped: /, ""); reasons[++n] = name ": " $0 }
  END {
    if (n == 0) exit
    print "Why tests were skipped:"
    for (i = 1; i <= n; i++) print "\t" reasons[i]
  }
' "$tmp/LastTestsDisabled.log" "$log"
exit 0
