#!/usr/bin/env bash
# Runs a command (the desktop tests) in one Wine session on the display
# already set, up before the command starts and kept up until it ends.
# Wine ends a session, and its desktop process with it, when its last program
# ends, and starts both again with the next one: a test that starts while the
# previous test's session goes down, or while a new desktop comes up, can
# have its first window closed under it. So the desktop is brought up first
# (rundll32 makes a window, which waits for the desktop), and a program that
# waits on its input keeps the session up between the tests.
# Usage: scripts/wine-desktop-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail
work="$(mktemp -d "${TMPDIR:-/tmp}/zelnora-session.XXXXXX")"
mkfifo "$work/hold"
wine cmd /c "set /p _=" <"$work/hold" >/dev/null 2>&1 &
keeper=$!
# Only this sleep holds the input's other end, so that no Wine process
# started later inherits it and the keeper sees its end when the sleep ends.
sleep infinity >"$work/hold" &
holder=$!
finish() {
  kill "$holder" 2>/dev/null || true
  wait "$keeper" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
wine rundll32 user32.dll,GetDesktopWindow >/dev/null 2>&1
"$@"
