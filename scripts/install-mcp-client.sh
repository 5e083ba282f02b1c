#!/usr/bin/env bash
# Installs the MCP test client of sorvanta-cli (the official MCP TypeScript SDK and the MCP
# conformance suite, pinned by apps/sorvanta-cli/tests/mcp-client/package-lock.json) into that
# folder's node_modules. Idempotent: nothing happens while the installed tree is newer than the
# lock file. Without Node.js it says so and leaves the SDK test to skip itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
client="$here/../apps/sorvanta-cli/tests/mcp-client"

if ! command -v node >/dev/null; then
  echo "install-mcp-client: Node.js is missing; the MCP SDK client test will be skipped"
  exit 0
fi
if ! command -v npm >/dev/null; then
  # Node.js from other sources brings its own npm; Debian's comes as a package of its own.
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm ||
    { echo "install-mcp-client: npm is missing; the MCP SDK client test will be skipped"; exit 0; }
fi
stamp="$client/node_modules/.package-lock.json"
if [ -f "$stamp" ] && [ "$stamp" -nt "$client/package-lock.json" ]; then
  exit 0
fi
echo "install-mcp-client: installing the MCP SDK client into $client"
# Without the registry (an offline machine) the build goes on and the SDK test skips itself.
npm ci --prefix "$client" --no-audit --no-fund --loglevel=error ||
  echo "install-mcp-client: npm could not install the client; the MCP SDK client test will be skipped"
