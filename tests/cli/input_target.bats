#!/usr/bin/env bats
# No output may replace one of the logs it is made from: --report= and -e
# naming a loaded log, by its name, a symlink or a hard link, are refused
# before anything is loaded or written, with status 1, and the log stays
# byte for byte.

load helpers

setup() {
    cd "$BATS_TEST_TMPDIR"
    SAMPLES="$BATS_TEST_DIRNAME/../../examples/logs"
    mkdir logs
    cp "$SAMPLES/access.log" logs/access.log
    cp "$SAMPLES/access.log.2.gz" logs/access.log.2.gz
    cp logs/access.log original.log
    cp logs/access.log.2.gz original.gz
    ln -s logs/access.log link.html
    ln logs/access.log hard.html
    ln -s access.log.2.gz logs/gz-link.html
    # -e adds .csv: a log read as a single file can still carry that name.
    cp logs/access.log single.csv
    ln -s single.csv single-link.csv
    ln single.csv single-hard.csv
}

# The whole output of a run refused before its load.
refused() { # target
    printf '\nNGINX QUENDRIL - Advanced Log Analysis Tool\n'
    printf "ERROR: Ziel '%s' ist eine der gelesenen Logdateien; nichts geschrieben.\n" "$1"
    printf '%s' "$FREE_1000"
}

# Nothing new in the directory, and the logs as they were.
unchanged() {
    cmp logs/access.log original.log
    cmp logs/access.log.2.gz original.gz
    cmp single.csv original.log
    [ "$(ls -A | LC_ALL=C sort | tr '\n' ' ')" = "hard.html link.html logs original.gz original.log single-hard.csv single-link.csv single.csv " ]
    [ "$(ls -A logs | LC_ALL=C sort | tr '\n' ' ')" = "access.log access.log.2.gz gz-link.html " ]
}

@test "--report= naming a loaded log is refused before the load, in every mode" {
    for target in logs/access.log link.html hard.html logs/gz-link.html "$PWD/logs/./access.log"; do
        for mode in "" -f "-e out"; do
            # shellcheck disable=SC2086
            run "$BIN" logs $mode --report="$target"
            [ "$status" -eq 1 ]
            [ "$output" = "$(refused "$target")" ]
            unchanged
        done
    done
    # A single file as the input, too.
    run "$BIN" logs/access.log --report=hard.html
    [ "$status" -eq 1 ]
    [[ "$output" == *"ERROR: Ziel 'hard.html' ist eine der gelesenen Logdateien; nichts geschrieben."* ]]
    unchanged
}

@test "-e naming a loaded log is refused, given on the command line or typed at the prompt" {
    for name in single single-link single-hard; do
        run "$BIN" single.csv -e "$name"
        [ "$status" -eq 1 ]
        [ "$output" = "$(refused "$name.csv")" ]
        unchanged
        run bash -c "printf '%s\n' '$name' | '$BIN' single.csv -e"
        [ "$status" -eq 1 ]
        [[ "$output" == *"(ohne .csv): ERROR: Ziel '$name.csv' ist eine der gelesenen Logdateien; nichts geschrieben."* ]]
        [[ "$output" != *"Schreibe Datei"* ]]
        unchanged
    done
}

@test "the menu's export refuses a loaded log and goes back to the menu" {
    run bash -c "printf '3\nsingle-link\n3\nneu\nq\n' | '$BIN' single.csv -i"
    [ "$status" -eq 0 ]
    [[ "$output" == *"ERROR: Ziel 'single-link.csv' ist eine der gelesenen Logdateien; nichts geschrieben."* ]]
    [[ "$output" == *"INFO: 31 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'neu.csv' exportiert."* ]]
    cmp single.csv original.log
    rm neu.csv
    unchanged
}

@test "a target that is another file, or none yet, is written as before" {
    cp logs/access.log copy.log
    run "$BIN" logs --report=copy.log -e copy
    [ "$status" -eq 0 ]
    ! cmp -s copy.log original.log
    [ -s copy.csv ]
}
