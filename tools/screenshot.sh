#!/usr/bin/env bash
# Takes docs/screenshot.png: the Register screen with a sample checkbook, in xterm under Xvfb.
# Needs: apt-get install xterm xvfb x11-apps netpbm python3 fonts-dejavu-core
# Usage: tools/screenshot.sh [path of the built balanz]   (default: build/balanz)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$repo/build/balanz}"
out="$repo/docs/screenshot.png"
[ -x "$binary" ] || { echo "no program at $binary: build it first" >&2; exit 1; }

work="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
cleanup() {
  [ -n "${xterm_pid:-}" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp "$binary" "$work/balanz"

# A month of a sample checkbook: 88-byte records (check number, payee, memo, day number, cents).
python3 - "$work/balanz.dat" <<'PY'
import datetime, struct, sys
def day(text):
    m, d, y = map(int, text.split("-"))
    return (datetime.date(y, m, d) - datetime.date(1980, 1, 1)).days + 1
def field(text):
    return text.encode("cp437").ljust(40, b" ")[:40]
entries = [
    (-1, "** Deposit **", "Opening balance", "03-01-1994", 125000),
    (101, "Lakeside Apartments", "March rent", "03-01-1994", 62500),
    (102, "City Power & Light", "Electric bill", "03-03-1994", 4817),
    (0, "** Automatic Teller Machine **", "Cash", "03-04-1994", 6000),
    (103, "Green Grocer", "Groceries", "03-05-1994", 8734),
    (-1, "** Deposit **", "Paycheck", "03-15-1994", 98650),
    (104, "Northside Telephone", "Phone", "03-16-1994", 3299),
    (0, "** Electronic Transfer of Funds **", "Savings", "03-17-1994", 20000),
    (105, "Dr. Ellen Marsh", "Check-up", "03-18-1994", 7500),
    (0, "** Service Charge **", "Monthly fee", "03-31-1994", 500),
    (106, "Corner Hardware", "Paint and brushes", "04-02-1994", 4210),
]
with open(sys.argv[1], "wb") as f:
    for number, payee, memo, date, cents in entries:
        f.write(struct.pack("<h40s40shi", number, field(payee), field(memo), day(date), cents))
PY

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# The program runs in the folder that holds its data file; the window id comes back in a file.
DISPLAY="$display" xterm -geometry 80x25+0+0 -fa "DejaVu Sans Mono" -fs 13 -bg black -fg gray90 \
  -xrm "XTerm*allowBoldFonts: false" -xrm "XTerm*internalBorder: 4" \
  -e sh -c "echo \$WINDOWID > '$work/window'; cd '$work' && LANG=C.UTF-8 exec ./balanz" &
xterm_pid=$!
for _ in $(seq 50); do [ -s "$work/window" ] && break; sleep 0.1; done
sleep 2  # let the program draw its first screen

DISPLAY="$display" xwd -id "$(cat "$work/window")" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$out"
echo "wrote $out"
