#!/usr/bin/env bash
# Sets up a Debian machine for BALANZ!, builds it, and runs the program or every test.
#   bash tools/dev.sh run     install what is missing, build, start build/balanz
#   bash tools/dev.sh test    install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake g++ make pkg-config googletest libgtest-dev libssl-dev libcups2-dev libofx-dev)
if [ "$mode" = test ]; then
  packages+=(libvterm-dev cups cups-client printer-driver-cups-pdf clang libclang-rt-14-dev
    libofx-dev ofx hledger ledger)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The test builds treat every compiler warning as an error.
werror=OFF
[ "$mode" = test ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBALANZ_WERROR="$werror" >/dev/null
cmake --build build -j "$jobs"

case "$mode" in
  run)
    exec ./build/balanz
    ;;
  test)
    # Three builds: the program as shipped, the same under AddressSanitizer and
    # UndefinedBehaviorSanitizer, and the libFuzzer targets (clang). The fuzzers run for
    # BALANZ_FUZZ_SECONDS each; the shipped build's test summary comes last.
    fuzz_seconds=${BALANZ_FUZZ_SECONDS:-20}
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALANZ_SANITIZE=ON -DBALANZ_WERROR=ON >/dev/null
    cmake --build build-asan -j "$jobs"
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALANZ_FUZZ=ON \
      -DBALANZ_FUZZ_SECONDS="$fuzz_seconds" -DBALANZ_WERROR=ON >/dev/null
    cmake --build build-fuzz -j "$jobs"
    status=0
    echo "== fuzz targets, ${fuzz_seconds} s each"
    ctest --test-dir build-fuzz -R '^fuzz\.' -j "$jobs" --output-on-failure || status=1
    echo "== all tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
    echo "== all tests"
    ctest --test-dir build -j "$jobs" --output-on-failure || status=1
    exit $status
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
