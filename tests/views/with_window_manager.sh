#!/bin/sh
# Runs a program on the X display that xvfb-run made, with a window manager
# (openbox) framing and placing its windows as on a desktop; the tests that
# need one read KV_WINDOW_MANAGER. Stops the window manager it started.
#   with_window_manager.sh PROGRAM [ARGUMENTS...]
"${KV_OPENBOX:-openbox}" --sm-disable >/dev/null 2>&1 &
manager=$!
KV_WINDOW_MANAGER=openbox "$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
