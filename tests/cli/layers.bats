#!/usr/bin/env bats
# The layering check of the sources (scripts/check_layers.sh): it passes on
# the tree and names each include that points up or sideways.

SCRIPT="$BATS_TEST_DIRNAME/../../scripts/check_layers.sh"

# A tiny tree of every room, each file including only what it may.
make_tree() {
    local src=$1
    mkdir -p "$src/input/store" "$src/input/format" "$src/input/read" "$src/annotate" "$src/filter" \
        "$src/report" "$src/console"
    printf '#include "verbose.h"\n' >"$src/plain_text.h"
    printf '#include "plain_text.h"\n' >"$src/verbose.h"
    printf '#include "verbose.h"\n' >"$src/input/store/log_entry.h"
    printf '#include "input/store/log_entry.h"\n' >"$src/input/format/line_parser.h"
    printf '#include "input/format/line_parser.h"\n#include "input/store/log_entry.h"\n' \
        >"$src/input/read/log_loader.h"
    printf '#include "input/store/log_entry.h"\n' >"$src/annotate/annotator.h"
    printf '#include "annotate/annotator.h"\n' >"$src/filter/filter_set.h"
    printf '#include "filter/filter_set.h"\n#include "input/read/log_loader.h"\n' >"$src/report/csv_export.h"
    printf '#include "report/csv_export.h"\n' >"$src/console/main_menu.h"
    printf '#include "console/main_menu.h"\n#include <cstdio>\n' >"$src/command_line.cc"
    # Tests link the whole program and may include anything.
    printf '#include "command_line.h"\n' >"$src/input/store/log_entry_test.cc"
}

@test "the layering check passes on the program's sources" {
    run bash "$SCRIPT"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
}

@test "the layering check passes on a tree whose rooms include only downwards" {
    make_tree "$BATS_TEST_TMPDIR/src"
    run bash "$SCRIPT" "$BATS_TEST_TMPDIR/src"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
}

@test "the layering check names every include that points up or sideways, with file and line" {
    local src="$BATS_TEST_TMPDIR/src"
    make_tree "$src"
    # The store reaching up to the annotator, the format room sideways to the
    # reader, a report reaching the console.
    printf '#include <cstdint>\n  #  include "annotate/annotator.h"\n' >>"$src/input/store/log_entry.h"
    printf '#include "input/read/log_loader.h"\n' >>"$src/input/format/line_parser.h"
    printf '#include "console/main_menu.h" // for a reader\n' >>"$src/report/csv_export.h"
    run bash "$SCRIPT" "$src"
    [ "$status" -eq 1 ]
    [ "${lines[0]}" = 'src/input/format/line_parser.h:2: the format room includes "input/read/log_loader.h" of the read room' ]
    [ "${lines[1]}" = 'src/input/store/log_entry.h:3: the store room includes "annotate/annotator.h" of the annotate room' ]
    [ "${lines[2]}" = 'src/report/csv_export.h:3: the report room includes "console/main_menu.h" of the console room' ]
    [ "${lines[3]}" = "check_layers: an include above points up or sideways; see the README's layout table" ]
    [ "${#lines[@]}" -eq 4 ]
}

@test "the annotator may not include the reader nor the line formats" {
    local src="$BATS_TEST_TMPDIR/src"
    make_tree "$src"
    printf '#include "input/format/line_parser.h"\n' >>"$src/annotate/annotator.h"
    run bash "$SCRIPT" "$src"
    [ "$status" -eq 1 ]
    [ "${lines[0]}" = 'src/annotate/annotator.h:2: the annotate room includes "input/format/line_parser.h" of the format room' ]
}
