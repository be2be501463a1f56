#!/usr/bin/env bash
# Runs a program on a private session bus with a secret service of its own:
# gnome-keyring's daemon, its keyring in a scratch folder, unlocked with a
# test password. Nothing of the user's own bus or keyrings is touched. When
# dbus-run-session or gnome-keyring-daemon is missing the program runs as it
# is (its secret-store tests then skip with their reason).
set -uo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "secret_service_session: dbus-run-session or gnome-keyring-daemon missing; no secret service" >&2
  exec "$@"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorv-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/run"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/run"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
# Inside the bus session: start the daemon unlocked (it makes the "login"
# keyring, the default collection, with that password), run the program,
# stop the daemon.
dbus-run-session -- bash -c '
  printf %s zorv-test-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  # The service runs, so the round trip must pass rather than skip.
  ZORV_REQUIRE_SECRET_SERVICE=1 "$@"
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status' secret-session "$@"
