#!/bin/sh
# Runs one case of node_simconnect_peer.js (CTest's driver). Status 77, a
# skip, where Node.js or node-simconnect is not installed.
# Usage: run_peer.sh CASE ZELNORA_SIM MODULES_DIR
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed: install Debian's nodejs and npm, then run scripts/setup.sh," \
    "which installs them and node-simconnect (npm ci of tests/peer)"
  exit 77
fi
exec node "$(dirname "$0")/node_simconnect_peer.js" "$@"
