#!/usr/bin/env bats
# The Debian package of make deb: its name, contents and dependencies, an
# install and removal in a throwaway root, and lintian.

load helpers

# The version every place names: CMake, the manual page and the changelog.
VERSION=$(sed -n 's/^set(QUENDRIL_VERSION \(.*\))$/\1/p' "$ROOT/CMakeLists.txt")
DEB="$DEB_DIR/quendril_${VERSION}_amd64.deb"

setup() {
    command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (Debian package dpkg)"
    [ -f "$DEB" ] || { echo "$DEB is missing: run make deb"; return 1; }
}

@test "the package is named for the version that the manual page and the changelog name" {
    [ -n "$VERSION" ]
    [ "$(dpkg-deb -f "$DEB" Package)" = quendril ]
    [ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ]
    [ "$(dpkg-deb -f "$DEB" Architecture)" = amd64 ]
    grep -qx ".TH QUENDRIL 1 [0-9-]* \"quendril $VERSION\" \"User Commands\"" "$MANPAGE"
    [ "$(head -n 1 "$ROOT/packaging/changelog")" = "quendril ($VERSION) unstable; urgency=medium" ]
}

@test "the package holds the installed files under /usr, owned by root" {
    run dpkg-deb -c "$DEB"
    [ "$status" -eq 0 ]
    # Mode, owner and path of every entry; sizes and times vary.
    listing=$(awk '{ print $1, $2, $6 }' <<<"$output" | LC_ALL=C sort -k3)
    expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/quendril
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/quendril
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/quendril/
-rw-r--r-- root/root ./usr/share/doc/quendril/README.md
-rw-r--r-- root/root ./usr/share/doc/quendril/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/quendril/copyright
drwxr-xr-x root/root ./usr/share/doc/quendril/examples/
drwxr-xr-x root/root ./usr/share/doc/quendril/examples/logs/
-rw-r--r-- root/root ./usr/share/doc/quendril/examples/logs/access.log
-rw-r--r-- root/root ./usr/share/doc/quendril/examples/logs/access.log.1
-rw-r--r-- root/root ./usr/share/doc/quendril/examples/logs/access.log.2.gz
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/quendril.1.gz'
    diff <(echo "$expected") <(echo "$listing")
}

@test "the compressed manual page and changelog are the ones of the source tree" {
    dpkg-deb -x "$DEB" "$BATS_TEST_TMPDIR/x"
    zcat "$BATS_TEST_TMPDIR/x/usr/share/man/man1/quendril.1.gz" | cmp - "$MANPAGE"
    zcat "$BATS_TEST_TMPDIR/x/usr/share/doc/quendril/changelog.gz" | cmp - "$ROOT/packaging/changelog"
    cmp "$BATS_TEST_TMPDIR/x/usr/share/doc/quendril/copyright" "$ROOT/packaging/copyright"
}

# Each paragraph of the copyright file on one line, its fields joined by "|".
copyright_paragraphs() {
    awk 'BEGIN { RS = ""; FS = "\n"; OFS = "|" } { $1 = $1; print }' "$1"
}

@test "the copyright file grants the Apache License 2.0 for the program and keeps the sample's own paragraph" {
    dpkg-deb -x "$DEB" "$BATS_TEST_TMPDIR/x"
    paragraphs=$(copyright_paragraphs "$BATS_TEST_TMPDIR/x/usr/share/doc/quendril/copyright")
    echo "$paragraphs"
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/|' <<<"$paragraphs"
    grep -qx 'Files: \*|Copyright: [^|]*|License: Apache-2.0' <<<"$paragraphs"
    grep -q '^Files: tests/fixtures/apache_logs|Copyright: [^|]*|License: Apache-2.0|Comment: ' <<<"$paragraphs"
    grep -q '^License: Apache-2.0|.*| can be found in "/usr/share/common-licenses/Apache-2.0"\.$' <<<"$paragraphs"
    ! grep -qi 'none-yet\|all rights reserved' <<<"$paragraphs"
    # The licence text at the top of the source tree is the standard one.
    [ -r /usr/share/common-licenses/Apache-2.0 ] || skip "/usr/share/common-licenses/Apache-2.0 is missing (Debian package base-files)"
    cmp "$ROOT/LICENSE" /usr/share/common-licenses/Apache-2.0
    cmp "$ROOT/tests/fixtures/apache_logs.LICENSE" /usr/share/common-licenses/Apache-2.0
}

@test "the package depends on the package of every library the program links" {
    dpkg-deb -x "$DEB" "$BATS_TEST_TMPDIR/x"
    depends=$(dpkg-deb -f "$DEB" Depends)
    echo "Depends: $depends"
    libraries=$(objdump -p "$BATS_TEST_TMPDIR/x/usr/bin/quendril" | awk '$1 == "NEEDED" { print $2 }')
    [ -n "$libraries" ]
    for library in $libraries; do
        path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ { print $NF; exit }')
        [ -n "$path" ] || { echo "$library is not known to ldconfig"; return 1; }
        package=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path") || true
        package=${package%%:*}
        [ -n "$package" ] || { echo "no package holds $path"; return 1; }
        names=$(sed 's/([^)]*)//g' <<<"$depends" | tr ',|' '\n\n' | tr -d ' ')
        grep -qxF "$package" <<<"$names" || { echo "$library ($package) is not among the dependencies"; return 1; }
    done
}

# The throwaway root's package database knows the dependencies as the host has
# them installed, so the install checks that the host's versions satisfy them
# (as on a fresh machine of this release) without touching the host.
@test "dpkg installs the package into a throwaway root, runs it, and removes it cleanly" {
    [ "$(id -u)" = 0 ] || skip "installing with dpkg needs root"
    root="$BATS_TEST_TMPDIR/wurzel"
    db="$root/var/lib/dpkg"
    mkdir -p "$db/info" "$db/updates" "$db/triggers"
    touch "$db/available"
    dependencies=$(dpkg-deb -f "$DEB" Depends | sed 's/([^)]*)//g; s/[|,]/ /g')
    dpkg-query -s $dependencies >"$db/status"
    for package in $(dpkg-query -W -f='${binary:Package}\n' $dependencies); do
        touch "$db/info/$package.list"
    done

    run dpkg --root="$root" --log=/dev/null -i "$DEB"
    echo "$output"
    [ "$status" -eq 0 ]
    [ "$(dpkg-query --admindir="$db" -W -f='${Status}' quendril)" = "install ok installed" ]
    logs="$root/usr/share/doc/quendril/examples/logs"
    run "$root/usr/bin/quendril" "$logs"
    [ "$status" -eq 0 ]
    grep -qx 'INFO: Insgesamt 3 .log Dateien verarbeitet.' <<<"$output"
    grep -qx "Geladen: 44 Einträge aus $logs" <<<"$output"

    run dpkg --root="$root" --log=/dev/null --purge quendril
    echo "$output"
    [ "$status" -eq 0 ]
    [ "$(dpkg-query --admindir="$db" -W -f='${db:Status-Abbrev}' quendril 2>/dev/null || true)" != "ii " ]
    # Nothing is left but the package database.
    run find "$root" -mindepth 1 -not -path "$root/var*"
    echo "$output"
    [ -z "$output" ]
}

@test "lintian finds no error and no warning in the package" {
    command -v lintian >/dev/null || skip "lintian is missing (Debian package lintian)"
    # Remarks of level info stay: "Programm" is German, not a misspelt
    # "Program" (spelling-error-in-binary, typo-in-manual-page).
    run lintian --fail-on error,warning "$DEB"
    echo "$output"
    [ "$status" -eq 0 ]
}
