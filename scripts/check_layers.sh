#!/usr/bin/env bash
# Checks that every #include "..." of the program's sources points down or
# within its room, never up or sideways (the table is in the README's layout
# section):
#   scripts/check_layers.sh [SRC_DIR]
# Prints one line per wrong include, as FILE:LINE, and exits 1 when there is
# one; 0 when every include is allowed. The unit tests (*_test.cc) and their
# support (test_support.*) link the whole program and are not checked.
set -u

src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
if [ ! -d "$src" ]; then
    echo "check_layers: no directory $src" >&2
    exit 2
fi

# The room of a path relative to src/.
room_of() {
    case "$1" in
    input/store/*) echo store ;;
    input/format/*) echo format ;;
    input/read/*) echo read ;;
    annotate/*) echo annotate ;;
    filter/*) echo filter ;;
    report/*) echo report ;;
    console/*) echo console ;;
    verbose.h | verbose.cc | process_end.h | process_end.cc | process_exit.h | process_exit.cc | plain_text.h | \
        plain_text.cc)
        echo base ;;
    */*) echo unknown ;;
    *) echo command_line ;;
    esac
}

# The rooms a room may include, its own among them.
allowed_for() {
    case "$1" in
    base) echo "base" ;;
    store) echo "store base" ;;
    format) echo "format store base" ;;
    read) echo "read format store base" ;;
    annotate) echo "annotate store base" ;;
    filter) echo "filter annotate store base" ;;
    report) echo "report filter annotate read format store base" ;;
    console) echo "console report filter annotate read format store base" ;;
    command_line) echo "command_line console report filter annotate read format store base" ;;
    *) echo "" ;;
    esac
}

failed=0
while IFS= read -r file; do
    rel=${file#"$src"/}
    case "$rel" in
    *_test.cc | test_support.*) continue ;;
    esac
    from=$(room_of "$rel")
    allowed=" $(allowed_for "$from") "
    while IFS=: read -r line target; do
        to=$(room_of "$target")
        case "$allowed" in
        *" $to "*) ;;
        *)
            echo "${src##*/}/$rel:$line: the $from room includes \"$target\" of the $to room"
            failed=1
            ;;
        esac
    done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
        target = substr($0, RSTART, RLENGTH)
        sub(/^[^"]*"/, "", target)
        sub(/"$/, "", target)
        print FNR ":" target
    }' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cc' \) | sort)

if [ "$failed" -ne 0 ]; then
    echo "check_layers: an include above points up or sideways; see the README's layout table" >&2
fi
exit "$failed"
