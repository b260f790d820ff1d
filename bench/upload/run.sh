#!/bin/bash
# Upload benchmark: the media page in Chromium uploads 50 MB and 200 MB files in
# parts to the local object store, against curl PUTting the same file in one piece.
# Prints times, the ratio to curl and the page's memory. UPLOAD_SIZES_MB picks
# other sizes (comma-separated).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
if [ ! -x "$repo/service/build/orvane-service" ]; then
  cmake -S "$repo/service" -B "$repo/service/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$repo/service/build" -j2 --target orvane-service >/dev/null
fi
[ -f "$repo/web/dist/index.html" ] || (cd "$repo/web" && npm run --silent build)
exec node "$here/upload.mjs"
