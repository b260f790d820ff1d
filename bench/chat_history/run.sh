#!/bin/bash
# Opening a long conversation: 500 messages against 50 in Chromium (see README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec node "$here/history.mjs"
