#!/usr/bin/env bash
# Runs the updater's Windows end-to-end tests: makes a test CA and a
# "localhost" certificate, starts the local HTTPS server, runs the test
# program under Wine (it trusts the CA in the prefix's Root store) and stops
# the server again. Exit code 77 (skipped) only when a needed tool is missing.
# Usage: updater_e2e.sh WINE_RUN TEST_EXE
set -uo pipefail
wine_run=$1
test_exe=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in openssl python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/imagotwin-update-e2e.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
mkdir -p root/updates
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Imagotwin Updater Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null || exit 1
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null || exit 1
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext 2>/dev/null || exit 1
openssl x509 -in ca.pem -outform DER -out ca.der || exit 1

python3 "$here/update_server.py" --root "$work/root" --cert server.pem --key server.key \
  --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
if [ ! -f "$work/port" ]; then echo "the HTTPS server did not start"; exit 1; fi

export UPDATER_TEST_HOST="localhost:$(cat "$work/port")"
export UPDATER_TEST_ROOT="Z:${work//\//\\}\\root"
export UPDATER_TEST_CA="Z:${work//\//\\}\\ca.der"
"$wine_run" "$test_exe" --gtest_brief=1
status=$?
# Hand-over scripts started by the tests finish on their own; wait for them
# so that nothing outlives the test.
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build/wine}
timeout 120 wineserver -w 2>/dev/null
exit $status
