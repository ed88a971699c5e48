#!/usr/bin/env bats
# The bash completion, driven the way bash calls it: COMP_WORDS and
# COMP_CWORD set, the function called, COMPREPLY read back.

load helpers

setup() {
    # shellcheck source=../../completion/quendril
    source "$ROOT/completion/quendril"
    cd "$BATS_TEST_TMPDIR"
    mkdir logs .versteckt
    touch access.log access.log.1 old.gz site-access error.log notes.txt .hidden.log "alte access.log"
}

# Completes the last of the given words (the first is the command) and prints
# the replies sorted, one a line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quendril
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# The flags and the filter kinds, in the order of complete_words.
flags_and_kinds() {
    printf '%s\n' -e -f -h -i -v $KINDS | LC_ALL=C sort
}

KINDS='--annotated=
--annotation=
--attackers
--attackers=
--crs
--crs-rules=
--crs-score=
--crs=
--input=
--ip=
--log-format=
--method=
--nginx-conf
--nginx-conf=
--report=
--skip-malformed
--status=
--timerange=
--url=
--useragent='

LOG_PATHS='access.log
access.log.1
alte access.log
logs/
old.gz
site-access'

@test "the completion is registered for quendril" {
    run complete -p quendril
    [ "$output" = "complete -F _quendril quendril" ]
}

@test "after two dashes the filter kinds and --input= are offered with their equals sign" {
    [ "$(complete_words quendril access.log --)" = "$KINDS" ]
    [ "$(complete_words quendril access.log --u)" = $'--url=\n--useragent=' ]
    [ "$(complete_words quendril --annotati)" = "--annotation=" ]
}

@test "a single dash offers the flags and the filter kinds" {
    [ "$(complete_words quendril access.log -)" = "$(flags_and_kinds)" ]
    [ "$(complete_words quendril -)" = "$(complete_words quendril access.log -)" ]
}

@test "after -f only filter arguments are offered" {
    [ "$(complete_words quendril access.log -f '')" = "$KINDS" ]
}

@test "--annotated= offers true and false, and their exclusions after a !" {
    # bash splits the word at "=" by default; the reply then replaces only the value.
    [ "$(complete_words quendril access.log --annotated = '')" = $'false\ntrue' ]
    [ "$(complete_words quendril access.log --annotated = t)" = "true" ]
    [ "$(complete_words quendril access.log --annotated = '!')" = $'!false\n!true' ]
    # Unsplit, the reply holds the whole word.
    COMP_WORDBREAKS=' '
    [ "$(complete_words quendril access.log --annotated=f)" = "--annotated=false" ]
}

@test "--crs= offers the four paranoia levels" {
    [ "$(complete_words quendril access.log --crs = '')" = $'1\n2\n3\n4' ]
    COMP_WORDBREAKS=' '
    [ "$(complete_words quendril access.log --crs=3)" = "--crs=3" ]
}

@test "the input path is completed with directories and log-like files" {
    # As the first argument, after -i and after --input=; error logs, other
    # names and, until a dot is typed, hidden names are left out.
    [ "$(complete_words quendril '')" = "$LOG_PATHS" ]
    [ "$(complete_words quendril -i '')" = "$LOG_PATHS" ]
    [ "$(complete_words quendril -v --input = '')" = "$LOG_PATHS" ]
    [ "$(complete_words quendril a)" = $'access.log\naccess.log.1\nalte access.log' ]
    [ "$(complete_words quendril .)" = $'../\n./\n.hidden.log\n.versteckt/' ]
    COMP_WORDBREAKS=' '
    [ "$(complete_words quendril --input=l)" = "--input=logs/" ]
}

@test "--log-format= offers auto, the predefined formats and json" {
    [ "$(complete_words quendril access.log --log-format = '')" = $'auto\ncombined\njson\nmain\nupstreaminfo' ]
    [ "$(complete_words quendril access.log --log-format = a)" = "auto" ]
    [ "$(complete_words quendril access.log --log-format = j)" = "json" ]
}

@test "--nginx-conf= offers every file, and the input path may follow --nginx-conf" {
    touch nginx.conf
    [ "$(complete_words quendril --nginx-conf = n)" = $'nginx.conf\nnotes.txt' ]
    [ "$(complete_words quendril --nginx-conf = .v)" = ".versteckt/" ]
    [ "$(complete_words quendril --nginx-conf '')" = "$LOG_PATHS" ]
    COMP_WORDBREAKS=' '
    [ "$(complete_words quendril --nginx-conf=l)" = "--nginx-conf=logs/" ]
}

@test "the paths inside a directory are completed too" {
    touch logs/access.log.2.gz logs/error.log
    [ "$(complete_words quendril logs/)" = "logs/access.log.2.gz" ]
}

@test "nothing is offered for the export name, the flags after other arguments" {
    [ -z "$(complete_words quendril access.log -e '')" ]
    [ "$(complete_words quendril access.log '')" = "$(flags_and_kinds)" ]
}

@test "--report= completes any file and directory, the hidden ones too" {
    [ "$(complete_words quendril access.log --report = n)" = "notes.txt" ]
    [ "$(complete_words quendril access.log --report = .h)" = ".hidden.log" ]
    [ "$(complete_words quendril access.log -f --report = l)" = "logs/" ]
    COMP_WORDBREAKS=' '
    [ "$(complete_words quendril access.log --report=e)" = "--report=error.log" ]
}
