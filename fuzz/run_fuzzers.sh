#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a given time.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# libFuzzer's own chatter goes to BUILD_DIR/logs/<target>.log; what is printed
# here is one line per target, and the exit status says whether any target
# found a fault (1) or not (0). Without clang or its libFuzzer runtime the
# fuzzing is skipped with a message and the status is 0.
set -u

build=$(realpath -m "${1:?build directory}")
seconds=${2:?seconds per target}
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_line_parser fuzz_loader fuzz_filter_args fuzz_console fuzz_report fuzz_log_format fuzz_nginx_conf
        fuzz_json_line)
fi
src=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: SKIPPED, clang is not installed (Debian packages clang and libclang-rt-14-dev)"
    exit 0
fi
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
    >"$probe_dir/probe.cc"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cc" -o "$probe_dir/probe" \
    >"$probe_dir/probe.log" 2>&1; then
    echo "fuzz: SKIPPED, clang cannot link libFuzzer here (Debian package libclang-rt-14-dev)"
    exit 0
fi

generator=()
if command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
mkdir -p "$build/logs"
if ! CC=clang CXX=clang++ cmake -S "$src" -B "$build" "${generator[@]}" -DQUENDRIL_FUZZ=ON \
    -DQUENDRIL_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug >"$build/logs/configure.log" 2>&1; then
    echo "fuzz: configuring $build failed:"
    sed 's/^/    /' "$build/logs/configure.log"
    exit 1
fi
# Every target of the build directory, not only those run: the program's own
# libraries and each fuzz target build with clang's warnings as errors.
if ! cmake --build "$build" >"$build/logs/build.log" 2>&1; then
    echo "fuzz: building the fuzz targets failed:"
    tail -40 "$build/logs/build.log" | sed 's/^/    /'
    exit 1
fi

# Per target: the dictionary and the longest input worth trying. The loader,
# the console and the report run slowly (a few dozen inputs a second), so
# libFuzzer's length control would keep them to their seeds' lengths for the
# whole run: there it is off, and inputs up to -max_len are tried at once.
options_for() {
    case "$1" in
    fuzz_line_parser) echo "-dict=$src/fuzz/dict/log_line.dict -max_len=12000" ;;
    fuzz_loader) echo "-dict=$src/fuzz/dict/log_line.dict -max_len=20000 -len_control=0" ;;
    fuzz_filter_args) echo "-dict=$src/fuzz/dict/filter_args.dict -max_len=4096" ;;
    fuzz_console) echo "-dict=$src/fuzz/dict/console.dict -max_len=4096 -len_control=0" ;;
    fuzz_report) echo "-dict=$src/fuzz/dict/log_line.dict -max_len=20000 -len_control=0" ;;
    fuzz_log_format) echo "-dict=$src/fuzz/dict/log_format.dict -max_len=12000" ;;
    fuzz_nginx_conf) echo "-dict=$src/fuzz/dict/nginx_conf.dict -max_len=8192" ;;
    fuzz_json_line) echo "-dict=$src/fuzz/dict/json_line.dict -max_len=12000" ;;
    esac
}

failed=0
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$work" "$artifacts"
    # The committed corpus, regression inputs included, is read first; new
    # inputs go to the build directory's working corpus only.
    # shellcheck disable=SC2046
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        $(options_for "$target") -artifact_prefix="$artifacts/" "$work" "$src/fuzz/corpus/$target" \
        >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    if [ "$status" -eq 0 ]; then
        echo "fuzz: $target ok, ${runs:-?} runs in ${seconds} s, ${cov:-?} coverage points"
    else
        echo "fuzz: $target FOUND A FAULT (libFuzzer exit status $status); the input is in $artifacts/;"
        echo "      the end of $log:"
        tail -60 "$log" | sed 's/^/    /'
        failed=1
    fi
done
exit "$failed"
