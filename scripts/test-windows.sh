#!/usr/bin/env bash
# The Windows tier: the same sources cross-built for Windows, tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Windows tier (not set up yet)"
