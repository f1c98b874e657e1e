#!/usr/bin/env bash
# A manual page renders without a warning, and names every option that the program's own
# --help lists (of the program and of each of its commands), so the two cannot drift apart.
# Usage: check-man-page.sh PAGE PROGRAM [COMMAND...]
set -euo pipefail
page=$1 program=$2
shift 2

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man --nh --nj -l "$page" 2>/dev/null)

help=$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$program" --help)
for command in "$@"; do
    help+=$'\n'$("$program" "$command" --help)
done
options=$(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u)
[ -n "$options" ] || { echo "no options found in $program --help" >&2; exit 1; }
status=0
for option in $options; do
    if ! grep -qF -- "$option" <<<"$text"; then
        echo "$page does not describe $option" >&2
        status=1
    fi
done
exit $status
