#!/usr/bin/env bash
# Makes doc/report.png, the picture in the README: the --report= page of the
# sample logs in examples/logs as headless chromium draws it.
#   scripts/report_screenshot.sh [PROGRAM]
# PROGRAM defaults to build/quendril; QUENDRIL_CHROMIUM names the browser when
# it is not chromium on the PATH.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/quendril}
chromium=${QUENDRIL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -x "$bin" ] || { echo "report_screenshot: $bin is missing: run 'make build' first" >&2; exit 1; }
[ -n "$chromium" ] || { echo "report_screenshot: chromium is missing (Debian package chromium)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A relative input path, so that the page names the samples as a reader of
# the README finds them.
(cd "$root" && "$bin" examples/logs --report="$work/bericht" >/dev/null)

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync "--user-data-dir=$work/profile" --hide-scrollbars)
# The sandbox cannot start as root.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
"$chromium" "${flags[@]}" --window-size=1120,1800 --screenshot="$root/doc/report.png" \
    "file://$work/bericht.html" 2>/dev/null
echo "report_screenshot: wrote doc/report.png"
