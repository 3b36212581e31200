/* The floor of an export: plain C that reads a checkbook and writes the same CSV text as
 * `balanz CHECKBOOK export --format csv` (or, with --ofx, the same OFX as --format ofx) to
 * standard output, a buffer at a time. It does only what the benchmark's checkbook needs: texts in
 * plain ASCII (any other byte is written as '?'), no entry states, and dates after February 1900.
 *   balanz_floor_export [--ofx] CHECKBOOK */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRecordSize = 88, kTextSize = 40, kPayeeAt = 2, kMemoAt = 42, kDateAt = 82, kAmountAt = 84 };

static char out[1 << 16];
static size_t used;

static void Flush(void) {
  fwrite(out, 1, used, stdout);
  used = 0;
}
static void Put(const char* s, size_t n) {
  if (used + n > sizeof out) Flush();
  memcpy(out + used, s, n);
  used += n;
}
static void PutS(const char* s) { Put(s, strlen(s)); }
static void PutC(char c) { Put(&c, 1); }

static void PutDigits(unsigned long long m) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = (char)('0' + m % 10);
    m /= 10;
  } while (m);
  Put(p, (size_t)(buf + sizeof buf - p));
}

static void PutNumber(long long v) {
  if (v < 0) PutC('-');
  PutDigits(v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v);
}

static void PutCents(long long cents) {
  unsigned long long m = cents < 0 ? 0ULL - (unsigned long long)cents : (unsigned long long)cents;
  if (cents < 0) PutC('-');
  PutDigits(m / 100);
  char frac[3] = {'.', (char)('0' + m % 100 / 10), (char)('0' + m % 10)};
  Put(frac, 3);
}

static void Put2(unsigned long v) {
  char two[2] = {(char)('0' + v / 10 % 10), (char)('0' + v % 10)};
  Put(two, 2);
}

/* The civil date of a day number (1 is 1980-01-01), by the days since 1970-01-01. */
static void CivilOf(int day, long* year, unsigned long* month, unsigned long* dayOfMonth) {
  long z = (long)day - 1 + 3652 + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned long doe = (unsigned long)(z - era * 146097);
  unsigned long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = (long)yoe + era * 400;
  unsigned long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned long mp = (5 * doy + 2) / 153;
  unsigned long d = doy - (153 * mp + 2) / 5 + 1;
  unsigned long m = mp < 10 ? mp + 3 : mp - 9;
  *year = y + (m <= 2);
  *month = m;
  *dayOfMonth = d;
}

/* A day as yyyy, mm and dd with the separator between them (none when it is 0). */
static void PutYmd(int day, char separator) {
  long year;
  unsigned long m, d;
  CivilOf(day, &year, &m, &d);
  Put2((unsigned long)year / 100);
  Put2((unsigned long)year % 100);
  if (separator) PutC(separator);
  Put2(m);
  if (separator) PutC(separator);
  Put2(d);
}

/* A day as the CSV writes it: yyyy-mm-dd. */
static void PutDate(int day) { PutYmd(day, '-'); }

/* The day number (1 is 1980-01-01) of a civil date. */
static int DayOf(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned long yoe = (unsigned long)(y - era * 400);
  unsigned long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (int)(era * 146097 + (long)doe - 719468 - 3652 + 1);
}

/* A day as OFX writes it: yyyymmdd120000. */
static void PutOfxDate(int day) {
  PutYmd(day, 0);
  PutS("120000");
}

/* A text field without its trailing blanks, ASCII only. */
static size_t Field(const unsigned char* f, char* text) {
  size_t n = kTextSize;
  while (n > 0 && f[n - 1] == ' ') --n;
  for (size_t i = 0; i < n; ++i) text[i] = f[i] >= 32 && f[i] < 127 ? (char)f[i] : '?';
  return n;
}

/* As a spreadsheet takes it as text, quoted when it holds a delimiter, a quote or a line break. */
static void PutCsvText(const char* t, size_t n) {
  int quote = 0;
  for (size_t i = 0; i < n; ++i) quote |= t[i] == ',' || t[i] == '"' || t[i] == '\r' || t[i] == '\n';
  int inert = n > 0 && strchr("=+-@\t\r", t[0]) != NULL;
  if (quote) PutC('"');
  if (inert) PutC('\'');
  for (size_t i = 0; i < n; ++i) {
    if (t[i] == '"') PutC('"');
    PutC(t[i]);
  }
  if (quote) PutC('"');
}

static int IsMarker(const char* t, size_t n, const char* marker) { return n == strlen(marker) && memcmp(t, marker, n) == 0; }

enum Kind { kDeposit, kCheck, kATM, kServiceCharge, kTransfer };
/* Each kind's word: the OFX transaction type and the CSV kind column. */
static const char* const kOfxType[] = {"DEP", "CHECK", "ATM", "SRVCHG", "XFER"};
static const char* const kCsvKind[] = {"deposit", "check", "ATM", "service charge", "ETF"};

/* One record's fields, its texts without their trailing blanks, and what it adds to the balance. */
struct Entry {
  int16_t check, day;
  enum Kind kind;
  long long cents;
  char payee[kTextSize], memo[kTextSize];
  size_t np, nm;
};

static void ReadEntry(const unsigned char* r, struct Entry* e) {
  e->check = (int16_t)(uint16_t)(r[0] | r[1] << 8);
  e->day = (int16_t)(uint16_t)(r[kDateAt] | r[kDateAt + 1] << 8);
  int32_t amount = (int32_t)((uint32_t)r[kAmountAt] | (uint32_t)r[kAmountAt + 1] << 8 | (uint32_t)r[kAmountAt + 2] << 16 |
                             (uint32_t)r[kAmountAt + 3] << 24);
  e->np = Field(r + kPayeeAt, e->payee);
  e->nm = Field(r + kMemoAt, e->memo);
  e->kind = kTransfer;
  if (e->check == -1) e->kind = kDeposit;
  else if (e->check > 0) e->kind = kCheck;
  else if (IsMarker(e->payee, e->np, "** Automatic Teller Machine **")) e->kind = kATM;
  else if (IsMarker(e->payee, e->np, "** Service Charge **")) e->kind = kServiceCharge;
  e->cents = e->check == -1 ? (amount < 0 ? -(long long)amount : amount) : -(long long)amount;
}

static void PutXml(const char* t, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (t[i] == '&') PutS("&amp;");
    else if (t[i] == '<') PutS("&lt;");
    else if (t[i] == '>') PutS("&gt;");
    else PutC(t[i]);
  }
}

static void PutElement(const char* tag, const char* t, size_t n) {
  PutC('<');
  PutS(tag);
  PutC('>');
  PutXml(t, n);
  PutS("</");
  PutS(tag);
  PutC('>');
}

static int CompareHashes(const void* a, const void* b) {
  uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
  return x < y ? -1 : x > y;
}

static void Ofx(const unsigned char* bytes, long size) {
  const long n = size / kRecordSize;
  uint64_t* hash = malloc((size_t)(n ? n : 1) * sizeof *hash);
  uint64_t* sorted = malloc((size_t)(n ? n : 1) * sizeof *sorted);
  int* count = malloc((size_t)(n ? n : 1) * sizeof *count);
  time_t now = time(NULL);
  struct tm tm;
  localtime_r(&now, &tm);
  const int today = DayOf(tm.tm_year + 1900L, (unsigned)tm.tm_mon + 1, (unsigned)tm.tm_mday);
  int first = today, last = today;
  for (long i = 0; i < n; ++i) {
    const unsigned char* r = bytes + i * kRecordSize;
    uint64_t h = 1469598103934665603ULL;
    for (int at = 0; at < kRecordSize; at += 8) {
      uint64_t word;
      memcpy(&word, r + at, 8);
      h = (h ^ word) * 1099511628211ULL;
      h ^= h >> 29;
    }
    hash[i] = sorted[i] = h;
    int16_t day = (int16_t)(uint16_t)(r[kDateAt] | r[kDateAt + 1] << 8);
    if (day < first) first = day;
    if (day > last) last = day;
  }
  /* Identical entries are numbered in their order; all others are the first of their kind. */
  qsort(sorted, (size_t)n, sizeof *sorted, CompareHashes);
  long repeats = 0;
  for (long k = 1; k < n; ++k)
    if (sorted[k] == sorted[k - 1] && (repeats == 0 || sorted[repeats - 1] != sorted[k])) sorted[repeats++] = sorted[k];
  int* seen = calloc((size_t)(repeats ? repeats : 1), sizeof *seen);
  for (long i = 0; i < n; ++i) {
    uint64_t* at = repeats ? bsearch(&hash[i], sorted, (size_t)repeats, sizeof *sorted, CompareHashes) : NULL;
    count[i] = at ? ++seen[at - sorted] : 1;
  }
  PutS("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
       "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
       "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>");
  PutOfxDate(today);
  PutS("</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n"
       "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
       "<STMTRS><CURDEF>USD</CURDEF>"
       "<BANKACCTFROM><BANKID>000000000</BANKID><ACCTID>CHECKING</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
       "<BANKTRANLIST><DTSTART>");
  PutOfxDate(first);
  PutS("</DTSTART><DTEND>");
  PutOfxDate(last);
  PutS("</DTEND>\n");
  long long balance = 0;
  for (long i = 0; i < n; ++i) {
    struct Entry e;
    ReadEntry(bytes + i * kRecordSize, &e);
    balance += e.cents;
    PutS("<STMTTRN><TRNTYPE>");
    PutS(kOfxType[e.kind]);
    PutS("</TRNTYPE><DTPOSTED>");
    PutOfxDate(e.day);
    PutS("</DTPOSTED><TRNAMT>");
    PutCents(e.cents);
    PutS("</TRNAMT><FITID>");
    char hex[16];
    uint64_t h = hash[i];
    for (int k = 15; k >= 0; --k, h >>= 4) hex[k] = "0123456789abcdef"[h & 15];
    Put(hex, 16);
    PutC('-');
    PutNumber(count[i]);
    PutS("</FITID>");
    if (e.check > 0) {
      PutS("<CHECKNUM>");
      PutNumber(e.check);
      PutS("</CHECKNUM>");
    }
    /* NAME: at most 32 characters of a check's payee or another entry's memo; the rest in MEMO. */
    const char* name = e.check > 0 ? e.payee : e.memo;
    size_t nn = e.check > 0 ? e.np : e.nm, shortN = nn < 32 ? nn : 32;
    if (shortN) PutElement("NAME", name, shortN);
    if (e.check > 0 && e.nm) PutElement("MEMO", e.memo, e.nm);
    else if (e.check <= 0 && shortN < nn) PutElement("MEMO", name, nn);
    PutS("</STMTTRN>\n");
  }
  PutS("</BANKTRANLIST>\n<LEDGERBAL><BALAMT>");
  PutCents(balance);
  PutS("</BALAMT><DTASOF>");
  PutOfxDate(today);
  PutS("</DTASOF></LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n");
  free(seen);
  free(count);
  free(sorted);
  free(hash);
}

int main(int argc, char** argv) {
  const int ofx = argc == 3 && strcmp(argv[1], "--ofx") == 0;
  if (argc != 2 + ofx) {
    fprintf(stderr, "usage: %s [--ofx] CHECKBOOK\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1 + ofx], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* bytes = malloc((size_t)size + 1);
  if (!bytes || fread(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  if (ofx) {
    Ofx(bytes, size);
    Flush();
    free(bytes);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  PutS("entry,date,kind,check number,payee,memo,amount,balance,status\r\n");
  long long balance = 0;
  for (long at = 0, i = 1; at + kRecordSize <= size; at += kRecordSize, ++i) {
    struct Entry e;
    ReadEntry(bytes + at, &e);
    balance += e.cents;
    PutNumber(i);
    PutC(',');
    PutDate(e.day);
    PutC(',');
    PutS(kCsvKind[e.kind]);
    PutC(',');
    if (e.check > 0) PutNumber(e.check);
    PutC(',');
    if (e.check > 0) PutCsvText(e.payee, e.np);
    PutC(',');
    PutCsvText(e.memo, e.nm);
    PutC(',');
    PutCents(e.cents);
    PutC(',');
    PutCents(balance);
    PutS(",\r\n");  /* no entry states beside the benchmark's checkbook */
  }
  Flush();
  free(bytes);
  return fflush(stdout) == 0 ? 0 : 1;
}
