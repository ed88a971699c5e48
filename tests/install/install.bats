#!/usr/bin/env bats
# make install and cmake --install: the files, their places under DESTDIR and
# the prefix, and a run of the installed program on the installed samples.

load helpers

# The files of an installation, relative to the prefix.
INSTALLED='bin/quendril
share/bash-completion/completions/quendril
share/doc/quendril/README.md
share/doc/quendril/copyright
share/doc/quendril/examples/logs/access.log
share/doc/quendril/examples/logs/access.log.1
share/doc/quendril/examples/logs/access.log.2.gz
share/man/man1/quendril.1'

# Prints every file and directory below $1, relative to it, sorted.
tree_of() {
    (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
}

# The installed files below the prefix $1, and every directory on their way.
expected_tree() {
    local path
    for path in $INSTALLED; do
        path=$1/$path
        while :; do
            echo "$path"
            [[ $path == */* ]] || break
            path=${path%/*}
        done
    done | LC_ALL=C sort -u
}

@test "make install puts every file under DESTDIR and the default prefix, and nothing else" {
    dest="$BATS_TEST_TMPDIR/ziel"
    run make -C "$ROOT" --no-print-directory install DESTDIR="$dest"
    echo "$output"
    [ "$status" -eq 0 ]
    diff <(expected_tree usr/local) <(tree_of "$dest")
    [ -x "$dest/usr/local/bin/quendril" ]
    cmp "$dest/usr/local/share/man/man1/quendril.1" "$MANPAGE"
    cmp "$dest/usr/local/share/bash-completion/completions/quendril" "$ROOT/completion/quendril"
    cmp "$dest/usr/local/share/doc/quendril/examples/logs/access.log.2.gz" "$ROOT/examples/logs/access.log.2.gz"
}

@test "the installed program reads the installed sample logs" {
    dest="$BATS_TEST_TMPDIR/ziel"
    run make -C "$ROOT" --no-print-directory install DESTDIR="$dest" PREFIX=/opt/quendril
    [ "$status" -eq 0 ]
    logs="$dest/opt/quendril/share/doc/quendril/examples/logs"
    run "$dest/opt/quendril/bin/quendril" "$logs" -f --status=403
    [ "$status" -eq 0 ]
    grep -qx "INFO: Dekomprimiere Datei: $logs/access.log.2.gz" <<<"$output"
    grep -qx 'INFO: Insgesamt 3 .log Dateien verarbeitet.' <<<"$output"
    grep -qx 'Geladen: 44 Einträge' <<<"$output"
    grep -qx 'Gefiltert: 4 Einträge entsprechen den Kriterien' <<<"$output"
    run man -l - <"$dest/opt/quendril/share/man/man1/quendril.1"
    [ "$status" -eq 0 ]
    grep -q 'quendril - find attacks, probes and scans in nginx access logs' <<<"$output"
}

@test "cmake --install takes the prefix and DESTDIR as make install does" {
    dest="$BATS_TEST_TMPDIR/ziel"
    DESTDIR="$dest" run cmake --install "$BUILD_DIR" --prefix /usr
    echo "$output"
    [ "$status" -eq 0 ]
    diff <(expected_tree usr) <(tree_of "$dest")
}

@test "make install without write access fails with the installer's message" {
    readonly_prefix=$(mktemp -d "${TMPDIR:-/tmp}/quendril-ro.XXXXXX")
    chmod 555 "$readonly_prefix"
    as_user=()
    if [ "$(id -u)" = 0 ]; then
        # Root may write anywhere, so the install runs as nobody.
        command -v setpriv >/dev/null || skip "setpriv (Debian package util-linux) is missing"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        "${as_user[@]}" test -x "$BIN" || skip "user nobody cannot reach $BIN"
    fi
    run "${as_user[@]}" make -C "$ROOT" --no-print-directory install PREFIX="$readonly_prefix/usr"
    echo "$output"
    rmdir_status=0
    leftover=$(ls -A "$readonly_prefix")
    rmdir "$readonly_prefix" || rmdir_status=$?
    [ "$status" -ne 0 ]
    grep -q "^CMake Error at .*cmake_install.cmake" <<<"$output"
    grep -qF "file cannot create directory: $readonly_prefix/usr/bin.  Maybe need" <<<"$output"
    # Run from make test, the make here is a sub-make: "make[1]:".
    grep -qE '^make(\[[0-9]+\])?: \*\*\* \[Makefile:[0-9]+: install\] Error 1$' <<<"$output"
    [ -z "$leftover" ]
    [ "$rmdir_status" -eq 0 ]
}
