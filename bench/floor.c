/* The floor of the whole-program figures: the least a register program can do on this machine.
 * It reads the data file named by its argument (88-byte records) in one read, writes one complete
 * Register screen, and then answers Up, Down, Home, PgUp, PgDn, Space and F9 by sending only the
 * cells that change (a scroll of the list by a scroll region), all from memory. Esc closes the
 * totals window or ends the program; so do "q" and Ctrl-C. Each read of the terminal is taken as
 * one key. Plain C and the C library only, so its size and start-up are what the machine needs. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { ROWS = 25, COLS = 80, MAXN = 2000, REC = 88, PAGE = 8, FIRST_ROW = 14 };

typedef struct {
  uint16_t ch; /* Unicode code point; the screen needs nothing beyond the first plane */
  uint8_t attr;
} Cell;

static Cell model[ROWS][COLS], shown[ROWS][COLS], saved[ROWS][COLS];
static int shownValid;

typedef struct {
  int16_t number, day;
  int32_t amount;
  char payee[40], memo[40];
} Entry;

static Entry entries[MAXN];
static unsigned char leftOut[MAXN];
static int count, cur, top, hl;
static int64_t balance;

/* ---- output: the cells that differ from what the terminal shows ---------------------------- */

static char out[1 << 16];
static size_t outLen;
static int penAttr = -1, curRow, curCol;

static void Put(const char* s, size_t n) {
  if (outLen + n > sizeof out) {
    if (write(1, out, outLen) < 0) exit(1);
    outLen = 0;
  }
  memcpy(out + outLen, s, n);
  outLen += n;
}
static void PutS(const char* s) { Put(s, strlen(s)); }

static void Flush(void) {
  size_t done = 0;
  while (done < outLen) {
    ssize_t w = write(1, out + done, outLen - done);
    if (w <= 0) exit(1);
    done += (size_t)w;
  }
  outLen = 0;
}

static void Utf8(uint16_t c) {
  char b[3];
  if (c < 0x80) {
    b[0] = (char)c;
    Put(b, 1);
  } else if (c < 0x800) {
    b[0] = (char)(0xC0 | (c >> 6));
    b[1] = (char)(0x80 | (c & 63));
    Put(b, 2);
  } else {
    b[0] = (char)(0xE0 | (c >> 12));
    b[1] = (char)(0x80 | ((c >> 6) & 63));
    b[2] = (char)(0x80 | (c & 63));
    Put(b, 3);
  }
}

static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static void Pen(int a) {
  char b[32];
  int fg = a & 15, bg = (a >> 4) & 7, blink = (a & 0x80) != 0;
  int fgCode = fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8];
  if (a == penAttr) return;
  if (penAttr < 0) {
    snprintf(b, sizeof b, "\x1b[0;%s%d;%dm", blink ? "5;" : "", fgCode, 40 + kAnsi[bg]);
  } else {
    int pfg = penAttr & 15, pbg = (penAttr >> 4) & 7, pblink = (penAttr & 0x80) != 0;
    int pfgCode = pfg < 8 ? 30 + kAnsi[pfg] : 90 + kAnsi[pfg - 8];
    size_t n = 0;
    b[n++] = '\x1b';
    b[n++] = '[';
    if (blink != pblink) n += (size_t)snprintf(b + n, sizeof b - n, "%s;", blink ? "5" : "25");
    if (fgCode != pfgCode) n += (size_t)snprintf(b + n, sizeof b - n, "%d;", fgCode);
    if (bg != pbg) n += (size_t)snprintf(b + n, sizeof b - n, "%d;", 40 + kAnsi[bg]);
    b[n - 1] = 'm';
    b[n] = '\0';
  }
  PutS(b);
  penAttr = a;
}

static void MoveTo(int row, int col) {
  char b[16];
  if (row == curRow && col == curCol) return;
  snprintf(b, sizeof b, "\x1b[%d;%dH", row, col);
  PutS(b);
  curRow = row;
  curCol = col;
}

/* Sends the changed cells, row by row; a short gap of cells in the pen's colour is written
 * through rather than jumped. */
static void Show(int flush) {
  int r, c;
  for (r = 0; r < ROWS; ++r) {
    for (c = 0; c < COLS; ++c) {
      if (shownValid && memcmp(&model[r][c], &shown[r][c], sizeof(Cell)) == 0) continue;
      if (curRow == r + 1 && curCol < c + 1 && c + 1 - curCol <= 4) {
        int g, through = 1;
        for (g = curCol - 1; g < c; ++g)
          if (model[r][g].attr != penAttr || model[r][g].ch >= 0x80) through = 0;
        if (through)
          for (g = curCol - 1; g < c; ++g) Utf8(model[r][g].ch);
        if (through) curCol = c + 1;
      }
      MoveTo(r + 1, c + 1);
      Pen(model[r][c].attr);
      Utf8(model[r][c].ch);
      shown[r][c] = model[r][c];
      curCol = c + 2 > COLS ? 0 : c + 2; /* autowrap is off: the cursor stays on column 80 */
    }
  }
  shownValid = 1;
  if (flush) Flush();
}

/* ---- the model ------------------------------------------------------------------------------ */

/* Writes UTF-8 text into the model. */
static void Text(int row, int col, const char* s, int attr) {
  const unsigned char* p = (const unsigned char*)s;
  while (*p && col <= COLS) {
    uint16_t c = *p++;
    if (c >= 0xE0) {
      c = (uint16_t)(((c & 15) << 12) | ((p[0] & 63) << 6) | (p[1] & 63));
      p += 2;
    } else if (c >= 0xC0) {
      c = (uint16_t)(((c & 31) << 6) | (p[0] & 63));
      p += 1;
    }
    model[row - 1][col - 1].ch = c;
    model[row - 1][col - 1].attr = (uint8_t)attr;
    ++col;
  }
}

/* Writes n bytes of a record's text field; anything outside printable ASCII shows as "?". */
static void Field(int row, int col, const char* s, int n, int attr) {
  int i;
  for (i = 0; i < n && col + i <= COLS; ++i) {
    unsigned char c = (unsigned char)s[i];
    model[row - 1][col + i - 1].ch = (uint16_t)(c >= 32 && c < 127 ? c : '?');
    model[row - 1][col + i - 1].attr = (uint8_t)attr;
  }
}

static void Blanks(int row, int col, int n, int attr) {
  char b[COLS + 1];
  memset(b, ' ', (size_t)n);
  b[n] = '\0';
  Text(row, col, b, attr);
}

static void DateText(int day, char* b, size_t size) {
  /* Day 1 is 01-01-1980, day 3653 is 01-01-1990: civil date from days since 1970-01-01. */
  int64_t z = day + 3651 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = (unsigned)(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = (int64_t)yoe + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  snprintf(b, size, "%02u-%02u-%04lld", m, d, (long long)(y + (m <= 2)));
}

static void Money(int64_t cents, char* b, size_t size) {
  int64_t a = cents < 0 ? -cents : cents;
  snprintf(b, size, "%s$%lld.%02lld", cents < 0 ? "-" : "", (long long)(a / 100), (long long)(a % 100));
}

static void Padded(int row, int col, const char* s, int width, int attr) {
  char b[COLS + 1];
  snprintf(b, sizeof b, "%-*.*s", width, width, s);
  Text(row, col, b, attr);
}

static void ListRow(int p, int row, int highlighted) {
  const Entry* e = &entries[p - 1];
  int attr = highlighted ? 112 : 7, r = row + FIRST_ROW - 1;
  char b[32];
  Blanks(r, 1, COLS, attr);
  if (!leftOut[p - 1]) Text(r, 1, "\u25a0", attr);
  if (e->number > 0) {
    snprintf(b, sizeof b, "%d", e->number);
    Text(r, 2, b, attr);
  }
  DateText(e->day, b, sizeof b);
  Text(r, 12, b, attr);
  Field(r, 25, e->payee, 40, attr);
  if (highlighted) {
    Text(r, 10, "\u2588", attr);
    Text(r, 23, "\u2588", attr);
    Text(r, 65, "\u2588", attr);
  }
  Money(e->amount, b, sizeof b);
  Text(r, 81 - (int)strlen(b), b, attr);
}

static void Balance(void) {
  char b[32];
  Money(balance, b, sizeof b);
  Padded(9, 46, b, 10, 112);
}

static void Panel(void) {
  const Entry* e = &entries[cur - 1];
  char b[32];
  snprintf(b, sizeof b, "%d", e->number);
  Padded(3, 46, e->number > 0 ? b : "", 10, 7);
  DateText(e->day, b, sizeof b);
  Padded(4, 46, b, 10, 7);
  Money(e->amount, b, sizeof b);
  Padded(5, 46, b, 10, 7);
  snprintf(b, sizeof b, "%d", cur);
  Padded(6, 46, b, 10, 7);
  snprintf(b, sizeof b, "%d", count);
  Padded(7, 46, b, 10, 7);
  Field(10, 13, e->payee, 40, 7);
  Field(11, 13, e->memo, 40, 7);
}

static void Page(void) {
  int row;
  for (row = 1; row <= PAGE; ++row) {
    if (top + row - 1 <= count) ListRow(top + row - 1, row, row == hl);
    else Blanks(row + FIRST_ROW - 1, 1, COLS, 7);
  }
  if (count > 0) Panel();
}

static const char* const kFrame[] = {
    "╔═══════════════════════════════════════════════════════╗──────────────────────┐",
    "║                              Check Number:            ║                      │",
    "║                                      Date:            ║                      │",
    "║                                    Amount:            ║                      │",
    "║                              Entry Number:            ║                      │",
    "║                             Total Entries:            ║                      │",
    "║                                                       ║                      │",
    "║   Filter: OFF             Account Balance:            ║                      │",
    "║ Payed to:                                             ║                      │",
    "║     Memo:                                             ║                      │",
    "╚═══════════════════════════════════════════════════════╝──────────────────────┘",
};

static void Calendar(const struct tm* t) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  char b[32];
  int y = t->tm_year + 1900, length = kLength[t->tm_mon], weekday, day, row = 6;
  if (t->tm_mon == 1 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) length = 29;
  weekday = ((t->tm_wday - (t->tm_mday - 1)) % 7 + 7) % 7; /* of the 1st, 0 Sunday */
  snprintf(b, sizeof b, " %-10s %04d", kMonths[t->tm_mon], y);
  Text(3, 60, b, 7);
  Text(5, 58, " Su Mo Tu We Th Fr Sa", 7);
  for (day = 1; day <= length; ++day) {
    snprintf(b, sizeof b, "%2d", day);
    Text(row, 59 + 3 * weekday, b, day == t->tm_mday ? 112 : 7);
    if (++weekday == 7) {
      weekday = 0;
      ++row;
    }
  }
}

static void Register(void) {
  char b[32];
  time_t now = time(NULL);
  struct tm t;
  int i;
  localtime_r(&now, &t);
  for (i = 0; i < ROWS; ++i) Blanks(i + 1, 1, COLS, 7);
  Blanks(1, 1, COLS, 112);
  Text(1, 34, " BALANZ! 3.1 ", 112);
  strftime(b, sizeof b, "%m/%d/%Y", &t);
  Text(1, 62, b, 112);
  strftime(b, sizeof b, "%H:%M:%S", &t);
  Text(1, 73, b, 112);
  for (i = 0; i < 11; ++i) Text(i + 2, 1, kFrame[i], 7);
  Calendar(&t);
  Text(13, 1, " Check #      Date                     Payed To                       Amount    ", 112);
  Text(13, 10, " ", 7);
  Text(13, 23, " ", 7);
  Text(13, 65, " ", 7);
  for (i = 1; i <= COLS; ++i) Text(22, i, "\u2584", 7);
  Text(24, 1, "┌──F1──┐┌──F2──┐┌──F3──┐┌──F4──┐┌──F5──┐┌──F6──┐┌──F7──┐┌──F8──┐┌──F9──┐┌─F10──┐", 112);
  Text(25, 1, "  Help   Deposit   ATM   Check  Service   ETF    Filter  Credit  Totals   Debit ", 112);
  Balance();
  Page();
}

/* ---- keys ----------------------------------------------------------------------------------- */

/* The list scrolls up (dir 1) or down (-1) by one line in the terminal and in what it shows. */
static void Scroll(int dir) {
  int a = FIRST_ROW - 1, b = FIRST_ROW + PAGE - 2;
  if (dir > 0) memmove(&shown[a][0], &shown[a + 1][0], sizeof(Cell) * COLS * (PAGE - 1));
  else memmove(&shown[a + 1][0], &shown[a][0], sizeof(Cell) * COLS * (PAGE - 1));
  memset(&shown[dir > 0 ? b : a][0], 0, sizeof(Cell) * COLS); /* unknown: written next */
  PutS(dir > 0 ? "\x1b[14;21r\x1b[S\x1b[r" : "\x1b[14;21r\x1b[T\x1b[r");
  curRow = curCol = 0;
}

static void Step(int dir) {
  if (dir > 0 ? cur >= count : cur <= 1) return;
  ListRow(cur, hl, 0); /* the old selection loses its bar */
  cur += dir;
  if (dir > 0 ? hl < PAGE : hl > 1) {
    hl += dir;
  } else {
    top += dir;
    Show(0); /* the old row in normal colours before it moves */
    memmove(dir > 0 ? &model[FIRST_ROW - 1][0] : &model[FIRST_ROW][0],
            dir > 0 ? &model[FIRST_ROW][0] : &model[FIRST_ROW - 1][0], sizeof(Cell) * COLS * (PAGE - 1));
    Scroll(dir);
  }
  ListRow(cur, hl, 1);
  Panel();
}

static void Jump(int newCur, int newTop) {
  cur = newCur;
  top = newTop;
  hl = cur - top + 1;
  Page();
}

static void PageDown(void) {
  if (count < 8) Jump(count, 1);
  else if (hl < PAGE) Jump(cur - hl + PAGE, top);
  else if (cur + PAGE < count) Jump(cur + PAGE, top + PAGE);
  else Jump(count, count - 7);
}

static void PageUp(void) {
  if (count < 8) Jump(1, 1);
  else if (hl > 1) Jump(cur - hl + 1, top);
  else if (cur - PAGE > 1) Jump(cur - PAGE, top - PAGE);
  else Jump(1, 1);
}

static void ToggleMark(void) {
  const Entry* e = &entries[cur - 1];
  int64_t effect = e->number == -1 ? e->amount : -(int64_t)e->amount;
  leftOut[cur - 1] = !leftOut[cur - 1];
  balance += leftOut[cur - 1] ? -effect : effect;
  Text(hl + FIRST_ROW - 1, 1, leftOut[cur - 1] ? " " : "\u25a0", 112);
  Balance();
}

typedef struct {
  char name[66];
  int64_t cents;
} Group;

static Group groups[MAXN];
static Group* order[MAXN];

static int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

static int ByName(const void* a, const void* b) {
  const char* x = (*(Group* const*)a)->name;
  const char* y = (*(Group* const*)b)->name;
  int i;
  for (i = 0; i < 65; ++i)
    if (Upper((unsigned char)x[i]) != Upper((unsigned char)y[i]))
      return Upper((unsigned char)x[i]) - Upper((unsigned char)y[i]);
  return 0;
}

static int IsBlank(const char* s, int n) {
  while (n-- > 0)
    if (s[n] != ' ') return 0;
  return 1;
}

/* The overall totals: the amounts added up by payee (or memo), listed by name, 12 lines shown.
 * Groups are found through a hash table of their 40-character names. */
static void Totals(void) {
  enum { SLOTS = 4096 };
  static int slot[SLOTS]; /* group number + 1; 0 for an empty slot */
  int ng = 0, i, g, row;
  char b[80], money[40];
  memset(slot, 0, sizeof slot);
  for (i = 0; i < count; ++i) {
    const Entry* e = &entries[i];
    const char* src = (e->payee[0] == '*' && e->payee[1] == '*' && !IsBlank(e->memo, 40)) ? e->memo : e->payee;
    char key[40];
    uint32_t h = 2166136261u;
    for (g = 0; g < 40; ++g) {
      key[g] = (char)Upper((unsigned char)src[g]);
      h = (h ^ (unsigned char)key[g]) * 16777619u;
    }
    for (h &= SLOTS - 1; slot[h] && memcmp(groups[slot[h] - 1].name, key, 40) != 0; h = (h + 1) & (SLOTS - 1)) {
    }
    if (!slot[h]) {
      memcpy(groups[ng].name, key, 40);
      groups[ng].cents = 0;
      slot[h] = ++ng;
    }
    groups[slot[h] - 1].cents += e->amount;
  }
  for (g = 0; g < ng; ++g) {
    Money(groups[g].cents < 0 ? -groups[g].cents : groups[g].cents, money, sizeof money);
    memset(groups[g].name + 40, ' ', 25);
    memcpy(groups[g].name + 65 - strlen(money), money, strlen(money));
    groups[g].name[65] = '\0';
    order[g] = &groups[g];
  }
  qsort(order, (size_t)ng, sizeof order[0], ByName);
  memcpy(saved, model, sizeof model);
  Text(5, 6, "╔═══════════════════════════ Overall Totals ════════════════════════════╗", 7);
  for (row = 6; row <= 17; ++row) {
    Text(row, 6, "║", 7);
    if (row - 6 < ng) {
      snprintf(b, sizeof b, " %.65s ", order[row - 6]->name);
      Field(row, 7, b, 67, row % 2 ? 7 : 112);
    } else {
      Blanks(row, 7, 67, 7);
    }
    Text(row, 74, "║", 7);
  }
  Text(18, 6, "╚═══════════════════════ Use Arrow Keys For More ═══════════════════════╝", 7);
}

static void Load(const char* path) {
  static unsigned char data[MAXN * REC];
  int fd = open(path, O_RDONLY), i;
  ssize_t got = 0, n;
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  while ((n = read(fd, data + got, sizeof data - (size_t)got)) > 0) got += n;
  close(fd);
  count = (int)(got / REC);
  for (i = 0; i < count; ++i) {
    const unsigned char* p = data + (size_t)i * REC;
    Entry* e = &entries[i];
    e->number = (int16_t)(p[0] | p[1] << 8);
    memcpy(e->payee, p + 2, 40);
    memcpy(e->memo, p + 42, 40);
    e->day = (int16_t)(p[82] | p[83] << 8);
    e->amount = (int32_t)((uint32_t)p[84] | (uint32_t)p[85] << 8 | (uint32_t)p[86] << 16 | (uint32_t)p[87] << 24);
    if (e->amount < 0) e->amount = -e->amount;
    balance += e->number == -1 ? e->amount : -(int64_t)e->amount;
  }
  cur = count;
  hl = count > PAGE ? PAGE : count;
  top = count > PAGE ? count - PAGE + 1 : 1;
}

int main(int argc, char** argv) {
  struct termios cooked, raw;
  int totals = 0, haveTerm;
  if (argc != 2) {
    fprintf(stderr, "usage: %s DATAFILE\n", argv[0]);
    return 2;
  }
  Load(argv[1]);
  haveTerm = tcgetattr(0, &cooked) == 0;
  if (haveTerm) {
    raw = cooked;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  PutS("\x1b[?25l\x1b[?7l\x1b[H\x1b[2J");
  Register();
  Show(1);
  for (;;) {
    char k[64];
    ssize_t n = read(0, k, sizeof k - 1);
    if (n <= 0) break;
    k[n] = '\0';
    if (strcmp(k, "q") == 0 || strcmp(k, "\x03") == 0) break;
    if (strcmp(k, "\x1b") == 0) {
      if (!totals) break;
      memcpy(model, saved, sizeof model);
      totals = 0;
    } else if (totals) {
      continue;
    } else if (strcmp(k, "\x1b[B") == 0 || strcmp(k, "\x1bOB") == 0) {
      Step(1);
    } else if (strcmp(k, "\x1b[A") == 0 || strcmp(k, "\x1bOA") == 0) {
      Step(-1);
    } else if (strcmp(k, "\x1b[H") == 0 || strcmp(k, "\x1bOH") == 0 || strcmp(k, "\x1b[1~") == 0) {
      if (count > 0) Jump(1, 1);
    } else if (strcmp(k, "\x1b[6~") == 0) {
      if (count > 0) PageDown();
    } else if (strcmp(k, "\x1b[5~") == 0) {
      if (count > 0) PageUp();
    } else if (strcmp(k, " ") == 0) {
      if (count > 0) ToggleMark();
    } else if (strcmp(k, "\x1b[20~") == 0) {
      if (count > 0) {
        Totals();
        totals = 1;
      }
    }
    Show(1);
  }
  PutS("\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[H\x1b[2J");
  Flush();
  if (haveTerm) tcsetattr(0, TCSANOW, &cooked);
  return 0;
}
