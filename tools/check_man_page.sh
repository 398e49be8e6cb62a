#!/usr/bin/env bash
# Renders a manual page (roff, or compressed with gzip) as man does, for the PostScript and
# the UTF-8 terminal devices, and fails on any warning of groff.
#   tools/check_man_page.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  for device in ps utf8; do
    if [[ $page == *.gz ]]; then
      warnings=$(zcat "$page" | groff -man -ww -z -T"$device" 2>&1)
    else
      warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1)
    fi
    if [[ -n $warnings ]]; then
      echo "$page ($device):"
      echo "$warnings"
      status=1
    fi
  done
done
exit $status
