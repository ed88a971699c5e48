#!/usr/bin/env bats
# The interactive console in a real terminal: tmux gives the program a tty, so
# this catches prompts that stay in a buffer and text that the terminal garbles.

load helpers

setup() {
    if ! command -v tmux >/dev/null; then
        skip "tmux is not installed: the terminal session is not tested"
    fi
    SOCKET="$BATS_TEST_TMPDIR/tmux.sock"
}

teardown() {
    if [ -n "${SOCKET:-}" ] && [ -S "$SOCKET" ]; then
        tmux -S "$SOCKET" kill-server 2>/dev/null || true
    fi
}

# The whole pane and its history, wrapped lines joined.
screen() {
    tmux -S "$SOCKET" capture-pane -p -J -S - -t quendril
}

# The last line of the pane that is not empty.
last_line() {
    screen | awk 'NF { last = $0 } END { print last }'
}

# Waits up to five seconds until the last line of the pane matches the
# extended regular expression $1.
wait_for_last_line() {
    local i
    for i in $(seq 50); do
        if last_line | grep -Eq -- "$1"; then
            return 0
        fi
        sleep 0.1
    done
    echo "waited in vain for: $1"
    echo "screen ends with:"
    screen | tail -n 15
    return 1
}

# Types $1 and Enter, as the operator does.
type_line() {
    tmux -S "$SOCKET" send-keys -t quendril -l -- "$1"
    tmux -S "$SOCKET" send-keys -t quendril Enter
}

@test "a short session in a terminal shows every prompt before the answer, keeps umlauts and ends cleanly" {
    tmux -u -S "$SOCKET" new-session -d -s quendril -x 260 -y 80 \
        "env LANG=C.UTF-8 '$BIN' '$FIXTURES/console_mixed.log' -i; echo \"QUENDRIL-EXIT:\$?\"; sleep 30"

    # Each prompt must stand on the screen while the program waits for it.
    wait_for_last_line '^Auswahl: *$'
    screen | grep -qx 'HAUPTMENÜ'
    type_line 1
    wait_for_last_line '^Auswahl: *$'
    screen | grep -qx 'FILTER VERWALTEN'
    type_line 1
    wait_for_last_line '^Auswahl: *$'
    screen | grep -qx 'FILTER HINZUFÜGEN'
    type_line 1
    wait_for_last_line '^Status Code eingeben \(z\.B\. 200, 404, 500\): *$'
    type_line 404
    wait_for_last_line '^Auswahl: *$'
    screen | grep -qx '2. Ausschließen (Status 404 NICHT anzeigen)'
    type_line 2
    wait_for_last_line '^Auswahl: *$'

    # The panel that follows shows the new filter and its effect.
    screen | grep -qx 'Auswahl: 2'
    screen | grep -qx 'Status-Code Filter hinzugefügt. Gesamt: 1'
    screen | grep -qx -- '      -f --status=!404 *'
    screen | grep -qx '    4 von 6 Einträgen entsprechen den Filtern'
    screen | grep -qx '    Außergewöhnliche Muster gefunden: 5'

    type_line q
    wait_for_last_line '^QUENDRIL-EXIT:'
    [ "$(last_line)" = "QUENDRIL-EXIT:0" ]
    screen | grep -qx 'Auswahl: q'
    screen | grep -qx 'Programmende'
    screen | grep -qx 'DEBUG: 9024000 Bytes Speicher werden freigegeben'
}

@test "control bytes of a log line are shown as text in a terminal and take no effect" {
    # A user agent that sets the window title and clears the screen.
    local log="$BATS_TEST_TMPDIR/title.log"
    printf '10.0.0.7 - - [31/Aug/2025:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "\033]0;PWNED\007\033[2J"\n' >"$log"
    tmux -u -S "$SOCKET" new-session -d -s quendril -x 260 -y 150 \
        "env LANG=C.UTF-8 '$BIN' '$log' -i; echo \"QUENDRIL-EXIT:\$?\"; sleep 30"

    wait_for_last_line '^Auswahl: *$'
    type_line 2
    wait_for_last_line '^Auswahl: *$'
    type_line 1
    wait_for_last_line '^Auswahl: *$'
    type_line 4
    wait_for_last_line '^Auswahl: *$'

    # The previews of both panels and the table of option 1 show the escaped
    # text, padded as the cells are; so does the top list.
    local row='| 2025-08-31T10:00:00 | 10.0.0.7        | GET     | /                                | 200    | 5     | -                    | \x1B]0;PWNED\x07\x1B[2J        |                      |'
    [ "$(screen | grep -cxF -- "$row")" -eq 3 ]
    screen | grep -qxF -- '1    | \x1B]0;PWNED\x07\x1B[2J            | 1'
    # Nothing cleared the screen: the panel printed before the first table
    # still stands on it, and the window kept its title.
    tmux -S "$SOCKET" capture-pane -p -J -t quendril | grep -qx 'PREVIEW:'
    [ "$(tmux -S "$SOCKET" display-message -p -t quendril '#{pane_title}')" != "PWNED" ]

    type_line q
    wait_for_last_line '^QUENDRIL-EXIT:'
    [ "$(last_line)" = "QUENDRIL-EXIT:0" ]
}

@test "characters that turn or hide text are shown by their bytes in a terminal" {
    # A right-to-left override in the address and the path, a zero-width
    # space and an isolate in the agent.
    local log="$BATS_TEST_TMPDIR/bidi.log"
    printf '10.0.0.8\xE2\x80\xAE - - [31/Aug/2025:10:00:00 +0000] "GET /gpj.\xE2\x80\xAEexe HTTP/1.1" 200 5 "-" "Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9"\n' >"$log"
    tmux -u -S "$SOCKET" new-session -d -s quendril -x 260 -y 150 \
        "env LANG=C.UTF-8 '$BIN' '$log' -i; echo \"QUENDRIL-EXIT:\$?\"; sleep 30"

    wait_for_last_line '^Auswahl: *$'
    type_line 2
    wait_for_last_line '^Auswahl: *$'
    type_line 3
    wait_for_last_line '^Auswahl: *$'
    type_line 4
    wait_for_last_line '^Auswahl: *$'

    # The table's cells hold the shown form, cut to their widths; the top
    # lists hold it whole.
    local row='| 2025-08-31T10:00:00 | 10.0.0.8\xE2\x8 | GET     | /gpj.\xE2\x80\xAEexe             | 200    | 5     | -                    | Mozilla\xE2\x80\x8B/5.0 \xE2\x |                      |'
    [ "$(screen | grep -cxF -- "$row")" -eq 2 ]
    screen | grep -qxF -- '1    | 10.0.0.8\xE2\x80\xAE | 1'
    screen | grep -qxF -- '1    | Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9 | 1'
    ! screen | grep -q $'\xE2\x80\xAE\\|\xE2\x80\x8B\\|\xE2\x81\xA6'

    type_line q
    wait_for_last_line '^QUENDRIL-EXIT:'
    [ "$(last_line)" = "QUENDRIL-EXIT:0" ]
}
