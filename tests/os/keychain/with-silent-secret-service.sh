#!/bin/sh
# Runs a test program (after the first argument, the silent service's program) in a new
# D-Bus session whose Secret Service takes every call and never answers. The calls it
# took are listed in the file named by WX_SILENT_SERVICE_LOG.
#
# Without dbus-run-session it runs the program with WX_SECRET_SERVICE_UNAVAILABLE set.
set -eu
service=$1
shift

if ! command -v dbus-run-session >/dev/null 2>&1; then
    WX_SECRET_SERVICE_UNAVAILABLE="dbus-run-session is missing; scripts/setup installs dbus"
    export WX_SECRET_SERVICE_UNAVAILABLE
    exec "$@"
fi

. "$(dirname "$0")/private-home.sh"
export WX_SILENT_SERVICE_LOG="$home/calls" WX_SILENT_SECRET_SERVICE=1

status=0
dbus-run-session -- sh -c '
    service=$1
    shift
    "$service" &
    pid=$!
    # Waits until the service owns its name.
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
            | grep -q "boolean true" && break
        sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$pid" 2>/dev/null || true
    exit "$status"' sh "$service" "$@" || status=$?
exit "$status"
