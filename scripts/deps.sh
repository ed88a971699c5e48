#!/usr/bin/env bash
# The one list of Debian packages that building, testing and packaging
# quendril need, and the check that every make target runs first.
#
# Usage: scripts/deps.sh GROUP...
#   A group is a make target's need: build, test, fuzz, deb, memcheck, bench,
#   or all. Every group includes build, since every target builds the program.
#
# A missing package is installed with apt-get when running as root, or through
# sudo when it is there; otherwise the script stops with the apt-get line to
# run. The check is one dpkg-query call, so a repeated make stays fast.
# QUENDRIL_SKIP_DEPS=1 skips the check (packages installed some other way); on
# a system without dpkg-query nothing is checked.
set -euo pipefail

# Package, then the groups that need it. A dependency added later goes here,
# and into the README's list.
PACKAGES='
g++                 build
cmake               build
ninja-build         build
zlib1g-dev          build
libgtest-dev        build
libtbb-dev          build
libisal-dev         build
libmodsecurity-dev  build
libsimdjson-dev     build
modsecurity-crs     test bench
bats                test
tmux                test
strace              test
python3-pandas      test
python3             test bench
mandoc              test
man-db              test
clang               test fuzz
libclang-rt-14-dev  test fuzz
dpkg-dev            test deb
file                test deb
lintian             test
acl                 test
attr                test
chromium            test
tidy                test
valgrind            memcheck
mawk                bench
goaccess            bench
libbenchmark-dev    bench
'

die() {
    echo "deps: $*" >&2
    exit 1
}

[ "$#" -gt 0 ] || die "usage: $0 GROUP... (build, test, fuzz, deb, memcheck, bench, all)"
[ "${QUENDRIL_SKIP_DEPS:-0}" = 1 ] && exit 0

wanted=" build $* "
for group in "$@"; do
    case $group in
    build | test | fuzz | deb | memcheck | bench | all) ;;
    *) die "unknown group '$group' (build, test, fuzz, deb, memcheck, bench, all)" ;;
    esac
done

needed=()
while read -r package groups; do
    [ -n "$package" ] || continue
    for group in $groups; do
        if [[ $wanted == *" all "* || $wanted == *" $group "* ]]; then
            needed+=("$package")
            break
        fi
    done
done <<<"$PACKAGES"

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "deps: no dpkg-query here, so these Debian packages are not checked: ${needed[*]}" >&2
    exit 0
fi

# Lists the needed packages that are not installed.
missing_packages() {
    local installed
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${needed[@]}" 2>/dev/null |
        awk '$NF == "installed" { print $1 }') || true
    local package
    for package in "${needed[@]}"; do
        grep -qxF -- "$package" <<<"$installed" || echo "$package"
    done
}

mapfile -t missing < <(missing_packages)
[ "${#missing[@]}" -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "deps: these Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root with:" >&2
        echo "  apt-get install ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "deps: installing the missing Debian packages: ${missing[*]}" >&2
if ! "${as_root[@]}" apt-get update -qq ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${missing[@]}"; then
    echo "deps: installing failed; install the packages as root with:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
fi

mapfile -t missing < <(missing_packages)
[ "${#missing[@]}" -eq 0 ] || die "still missing after apt-get: ${missing[*]}"
