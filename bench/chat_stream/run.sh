#!/bin/bash
# Reply-stream benchmark (see run.mjs and README.md beside it).
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/run.mjs"
