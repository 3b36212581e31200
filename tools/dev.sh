#!/usr/bin/env bash
# Sets up a Debian machine for BALANZ!, builds it, and runs the program or every test.
#   bash tools/dev.sh run [ARGS]  install what is missing, build the program alone (in build-run/),
#                                 install it for this user under ~/.local and start it (with ARGS)
#   bash tools/dev.sh test        install what is missing, build, run every test
# BALANZ_JOBS sets how many compilers and tests run at once (all processors by default);
# BALANZ_FUZZ_SECONDS how long each fuzz target runs (20 s; 0 leaves the fuzz build out).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
[ $# -gt 0 ] && shift
jobs=${BALANZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(cmake g++ make pkg-config libssl-dev libcups2-dev libcli11-dev libofx-dev)
if [ "$mode" = test ]; then
  packages+=(googletest libgtest-dev libvterm-dev cups cups-client printer-driver-cups-pdf clang
    libclang-rt-14-dev ofx hledger ledger groff-base mandoc lintian dpkg-dev file passwd
    xvfb xfonts-base xterm libglib2.0-bin util-linux debootstrap)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # On standard error, like every line of the set-up and the build: the run command's standard
  # output is the program's own (bash tools/dev.sh run export > out.csv).
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# A checkbook that an earlier run command kept inside build/ moves to the user's data folder
# before anything is built, with its state file, its settings and its password (read from the old
# program file, which the build replaces). Nothing is moved over a checkbook that is already
# there; an empty one (what a first start of the installed program leaves) counts as none.
move_old_checkbook() {
  local data=${XDG_DATA_HOME:-}; [[ $data == /* ]] || data=$HOME/.local/share
  local config=${XDG_CONFIG_HOME:-}; [[ $config == /* ]] || config=$HOME/.config
  [ -f build/balanz.dat ] && [ -s build/balanz.dat ] || return 0
  if [ -e "$data/balanz/balanz.dat" ] && ! { [ -f "$data/balanz/balanz.dat" ] && [ ! -s "$data/balanz/balanz.dat" ]; }; then
    echo "dev.sh: build/balanz.dat left where it is: $data/balanz/balanz.dat exists" >&2
    return 0
  fi
  (umask 077 && mkdir -p "$data/balanz" "$config/balanz")
  local marker="Invalid"" Password" record=""
  [ -f build/balanz ] && record=$(LC_ALL=C grep -ao "$marker[0-9A-F]\{16\}" build/balanz | tail -n 1 || true)
  if [ -n "$record" ] && [ "$record" != "${marker}7158409617450986" ]; then
    (umask 077 && printf '%s' "$record" >"$data/balanz/balanz.pwd")
  fi
  [ -f build/balanz.ini ] && [ ! -e "$config/balanz/balanz.ini" ] && mv build/balanz.ini "$config/balanz/balanz.ini"
  mv build/balanz.dat "$data/balanz/balanz.dat"
  # The cleared and reconciled marks belong to the checkbook and go with it; a state file that is
  # there already (of the empty checkbook) is never written over.
  if [ -f build/balanz.dat.state ]; then
    if [ -e "$data/balanz/balanz.dat.state" ]; then
      echo "dev.sh: build/balanz.dat.state left where it is: $data/balanz/balanz.dat.state exists" >&2
    else
      mv build/balanz.dat.state "$data/balanz/balanz.dat.state"
    fi
  fi
  echo "dev.sh: the checkbook moved from build/ to $data/balanz/balanz.dat" >&2
}

case "$mode" in
  run)
    # Only the program is built (no test libraries), in a folder of its own so that the test
    # builds in build/ keep their settings, and it is installed for this user with its manual
    # page, desktop entry and completion, so its checkbook, settings and password live in the
    # user's folders, where no clean build reaches.
    move_old_checkbook
    cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBALANZ_TESTS=OFF >/dev/null
    cmake --build build-run -j "$jobs" --target balanz balanz_docs >&2
    cmake --install build-run --prefix "$HOME/.local" >/dev/null
    case ":$PATH:" in
      *":$HOME/.local/bin:"* | *":$HOME/.local/bin/:"*) ;;
      *) echo "dev.sh: $HOME/.local/bin is not on PATH (a new login adds it): until then start" \
           "$HOME/.local/bin/balanz and read man $HOME/.local/share/man/man1/balanz.1.gz" >&2 ;;
    esac
    exec "$HOME/.local/bin/balanz" "$@"
    ;;
  test)
    # Three builds: the program as shipped, the same under AddressSanitizer and
    # UndefinedBehaviorSanitizer, and the libFuzzer targets (clang). The fuzzers run for
    # BALANZ_FUZZ_SECONDS each; the shipped build's test summary comes last.
    # The test builds treat every compiler warning as an error.
    fuzz_seconds=${BALANZ_FUZZ_SECONDS:-20}
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBALANZ_TESTS=ON -DBALANZ_WERROR=ON >/dev/null
    cmake --build build -j "$jobs"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALANZ_SANITIZE=ON -DBALANZ_WERROR=ON >/dev/null
    cmake --build build-asan -j "$jobs"
    status=0
    if [ "$fuzz_seconds" != 0 ]; then
      CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALANZ_FUZZ=ON \
        -DBALANZ_FUZZ_SECONDS="$fuzz_seconds" -DBALANZ_WERROR=ON >/dev/null
      cmake --build build-fuzz -j "$jobs"
      echo "== fuzz targets, ${fuzz_seconds} s each"
      ctest --test-dir build-fuzz -R '^fuzz\.' -j "$jobs" --output-on-failure || status=1
    fi
    echo "== all tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
    echo "== all tests"
    ctest --test-dir build -j "$jobs" --output-on-failure || status=1
    exit $status
    ;;
  *)
    echo "usage: bash tools/dev.sh run [ARGS] | test" >&2
    exit 2
    ;;
esac
