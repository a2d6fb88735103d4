#!/bin/sh
# Builds the driver's fuzzing harnesses with libFuzzer and the sanitizers into fuzz-out/,
# and runs each for the given number of seconds (default 120):
#   tests/fuzz/driver/build.sh [seconds]
set -e
cd "$(dirname "$0")/../../.."
seconds=${1:-120}
out=fuzz-out/driver
mkdir -p "$out/config-corpus" "$out/formula-corpus"
flags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Idriver"
sources="driver/config.cpp driver/formula.cpp driver/host.cpp driver/strings.cpp"
clang++ $flags tests/fuzz/driver/fuzz_config.cpp $sources -o "$out/fuzz_config"
clang++ $flags tests/fuzz/driver/fuzz_formula.cpp $sources -o "$out/fuzz_formula"
cp examples/varnock.ini "$out/config-corpus/" 2>/dev/null || true
printf '1+2*3' > "$out/formula-corpus/seed1"
printf 'SQR(X)-(2^0.5)/LG100' > "$out/formula-corpus/seed2"
"$out/fuzz_config" -max_total_time="$seconds" -max_len=4096 "$out/config-corpus" &
"$out/fuzz_formula" -max_total_time="$seconds" -max_len=512 "$out/formula-corpus" &
wait
