#!/usr/bin/env bash
# Writes program/startup.ld: the functions that a plain start of the register runs (on a checkbook
# of 2,000 entries, until the first screen and Esc), in the order they first run, for the link to
# put together at the front of the program's code. The system maps a program file in by large
# pieces around the code that runs, so start-up code kept together keeps fewer pieces resident.
# Run it again after large changes to the start-up path; a function missing from the list is only
# placed with the rest of the code.
# Needs: valgrind python3. Usage: tools/startup-order.sh [path of the built balanz] (default: build/balanz)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$repo/build/balanz}"
[ -x "$binary" ] || { echo "no program at $binary: build it first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$binary" "$work/balanz"

python3 - "$work" "$repo/program/startup.ld" <<'PY'
import fcntl, os, pty, re, select, struct, sys, termios, time

work, out_path = sys.argv[1], sys.argv[2]

# 2,000 entries of every kind: check number, payee, memo, day number, cents.
with open(os.path.join(work, "balanz.dat"), "wb") as f:
    payees = [b"Acme Grocery", b"City Power", b"Rent", b"Gas Station", b"Pharmacy", b"Book Shop"]
    for i in range(2000):
        kind = i % 5
        number = -1 if kind == 0 else (1000 + i if kind == 2 else 0)
        payee = b"** Deposit **" if kind == 0 else payees[i % len(payees)]
        f.write(struct.pack("<h40s40shi", number, payee.ljust(40), b"memo".ljust(40), 16000 + i % 3000, 1000 + 37 * i))

# A plain start in a terminal of 80 x 25 that answers the start-up queries, then Esc.
profile = os.path.join(work, "callgrind.out")
pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.environ["TERM"] = "xterm-256color"
    os.execvp("valgrind", ["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile, "./balanz"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
seen, last, sent = b"", time.time(), False
while True:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        last = time.time()
        if b"\x1b[c" in chunk:
            os.write(fd, b"\x1bP1$r2 q\x1b\\\x1b[?62;22c")
    elif not sent and b"BALANZ! 3.1" in seen and time.time() - last > 1.5:
        os.write(fd, b"\x1b")
        sent = True
    elif time.time() - last > 60:
        sys.exit("the program showed nothing for a minute")
os.waitpid(pid, 0)

# The program's own functions in the order they first ran, as the sections they are compiled
# into (each function in a section of its own); constructors and destructors under both names.
names, known = [], set()
for line in open(profile):
    m = re.match(r"^c?fn=\(\d+\) (\S+)$", line.rstrip("\n"))
    if m and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", m.group(1)) and m.group(1) not in known:
        known.add(m.group(1))
        names.append(m.group(1))
for n in list(names):
    for a, b in (("C1E", "C2E"), ("D1E", "D2E"), ("D0E", "D2E")):
        if a in n and n.replace(a, b) not in known:
            known.add(n.replace(a, b))
            names.append(n.replace(a, b))
with open(out_path, "w") as out:
    out.write("/* Made by tools/startup-order.sh: the functions a plain start runs, in the order they first\n"
              " * run, placed together before the rest of the program's code. */\n")
    out.write("SECTIONS\n{\n  .text.startup_path :\n  {\n")
    for n in names:
        out.write("    *(.text.%s)\n" % n)
    out.write("  }\n}\nINSERT BEFORE .text;\n")
print("%s: %d functions" % (out_path, len(names)))
PY
