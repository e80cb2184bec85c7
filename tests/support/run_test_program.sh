#!/usr/bin/env bash
# Runs one test program for ctest. A program that the dynamic loader could not start (exit 127: "error while
# loading shared libraries", printed above) is started once more after a moment, and the line below says so. A
# program whose own layout stops the loader fails again the same way and is reported as such. A program
# that started is never run twice: whatever it returns, ctest sees.
"$@"
rc=$?
if [ "$rc" -eq 127 ]; then
    echo "run_test_program: $1 could not be started (exit 127); starting it once more" >&2
    sleep 2
    exec "$@"
fi
exit "$rc"
