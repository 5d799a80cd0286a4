#!/bin/sh
# Runs a test program against a private Secret Service: a new D-Bus session bus with
# gnome-keyring-daemon holding an unlocked login keyring, all inside a throw-away home
# folder, so the user's own keyrings are never touched. Used as the launcher of the
# keychain tests (each test gets a fresh keyring).
#
# Without dbus-run-session or gnome-keyring-daemon it runs the program with
# WX_SECRET_SERVICE_UNAVAILABLE set to the reason, and the keychain tests skip with it.
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    WX_SECRET_SERVICE_UNAVAILABLE="dbus-run-session or gnome-keyring-daemon is missing; scripts/setup installs dbus and gnome-keyring"
    export WX_SECRET_SERVICE_UNAVAILABLE
    exec "$@"
fi

. "$(dirname "$0")/private-home.sh"
# The keyring's password exists only for this run.
password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export WX_PRIVATE_SECRET_SERVICE=1

status=0
printf %s "$password" | dbus-run-session -- sh -c '
    gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 70
    bus() { dbus-send --session --print-reply "$@" 2>/dev/null; }
    # Waits until the daemon serves on this bus, then remembers which process it is:
    # it outlives the bus, so it is ended by its id when the test is done.
    bus --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null
    keyring=$(bus --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ {print \$2}")
    status=0
    "$@" || status=$?
    [ -z "$keyring" ] || kill "$keyring" 2>/dev/null || true
    exit "$status"' sh "$@" || status=$?
exit "$status"
