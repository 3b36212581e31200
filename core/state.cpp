#include "core/state.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "encoding/dates.h"
#include "encoding/numbers.h"
#include "encoding/visible.h"

namespace balanz::core {
namespace {

/* The first line of every companion file: its kind and the version of its lines. */
constexpr std::string_view kMagic = "balanz-state 1";

/* A text field put at p (which has room for three characters a byte), returning its end: bytes
 * that are blanks, controls, not ASCII or '%' written as %XX; the empty text as a lone '%'. */
char* PutField(char* p, std::string_view text) {
  if (text.empty()) {
    *p++ = '%';
    return p;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b >= 0x7F || b == '%') {
      *p++ = '%';
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 15];
    } else {
      *p++ = ch;
    }
  }
  return p;
}

/* The same appended to out: at most three characters for each byte. */
void AppendField(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.resize(at + 3 * text.size() + 1);
  out.resize(static_cast<std::size_t>(PutField(out.data() + at, text) - out.data()));
}

/* A text field read back, appended to out. */
bool AppendParsedField(std::string_view text, std::string& out) {
  if (text == "%") return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // The characters up to the next '%' at once.
      const std::size_t end = std::min(text.find('%', i), text.size());
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (i + 2 >= text.size()) return false;
    unsigned v = 0;
    const auto [p, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
    if (ec != std::errc() || p != text.data() + i + 3) return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

bool ParseField(std::string_view text, std::string& out) {
  out.clear();
  return AppendParsedField(text, out);
}

template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

/* A statement as this program keeps one: a day it can show, and a balance of at most fifteen
 * digits before the decimal mark, as a bank file or the Reconcile screen gives one. */
bool Plausible(const Statement& st) {
  constexpr std::int64_t kLargest = 99'999'999'999'999'999;
  return st.date >= encoding::kFirstDay && st.date <= encoding::kLastDay && st.balance >= -kLargest &&
         st.balance <= kLargest;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 31;
  return h;
}

/* Record n (1-based) of a file's bytes; a trailing partial record completed as the data file
 * completes it. */
const std::uint8_t* RecordIn(std::string_view bytes, std::int64_t n, RecordBytes& scratch) {
  const auto off = static_cast<std::size_t>(n - 1) * kRecordSize;
  if (off + kRecordSize <= bytes.size()) return reinterpret_cast<const std::uint8_t*>(bytes.data()) + off;
  static const RecordBytes kEmpty = EncodeRecord(EntryRecord{});
  scratch = kEmpty;
  if (off < bytes.size()) std::memcpy(scratch.data(), bytes.data() + off, bytes.size() - off);
  return scratch.data();
}

/* Fingerprints, each with a count: an open-addressing table sized for the ones put in, one
 * cache line visit per look-up. Used when a checkbook changed since its state file was written. */
class PrintTable {
 public:
  explicit PrintTable(std::size_t n) { cells_.assign(std::max<std::size_t>(16, n + n / 2 + 1), Cell{}); }
  /* The count of a fingerprint, put in when missing. */
  std::uint32_t& Put(std::uint64_t fp) {
    Cell* c = Find(fp);
    c->used = 1;
    c->fp = fp;
    return c->count;
  }
  /* The count of a fingerprint put in, or nullptr for one never put in. */
  std::uint32_t* Count(std::uint64_t fp) {
    Cell* c = Find(fp);
    return c->used ? &c->count : nullptr;
  }

 private:
  struct Cell {
    std::uint64_t fp = 0;
    std::uint32_t count = 0, used = 0;
  };
  Cell* Find(std::uint64_t fp) {
    // The fingerprint's place among the cells by multiplying, so the table need not be a power of
    // two long; then the next free or matching cell.
    const std::size_t size = cells_.size();
    std::size_t i = static_cast<std::size_t>((static_cast<unsigned __int128>(fp) * size) >> 64);
    while (cells_[i].used && cells_[i].fp != fp) i = i + 1 == size ? 0 : i + 1;
    return &cells_[i];
  }
  std::vector<Cell> cells_;
};

using encoding::AppendNumber;

/* Up to 8 words of a line, split at single blanks; false for more. */
bool SplitWords(std::string_view line, std::string_view (&w)[8], std::size_t& n) {
  n = 0;
  std::size_t at = 0;
  for (;;) {
    if (n == 8) return false;
    const std::size_t end = line.find(' ', at);
    w[n++] = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos) return true;
    at = end + 1;
  }
}

}  // namespace

std::filesystem::path StatePathFor(const std::filesystem::path& checkbook) {
  std::filesystem::path p = FollowLinks(checkbook);
  p += ".state";
  return p;
}

namespace {

constexpr std::uint64_t kPrintSeed = 0x243F6A8885A308D3ULL, kPrintStep = 0x9E3779B97F4A7C15ULL;

/* Eight bytes as a little-endian number, as the record stores its numbers, so that a state file
 * means the same on any machine. */
std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

std::uint64_t PrintRound(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * kPrintStep;
  return h ^ (h >> 32);
}

/* Every record's fingerprint, a trailing partial record completed as the data file completes it.
 * Four records go at once, their rounds side by side, as each round waits on the one before. */
std::vector<std::uint64_t> Fingerprints(std::string_view bytes) {
  const auto n = static_cast<std::size_t>(EntryCountForLength(bytes.size()));
  std::vector<std::uint64_t> out(n);
  const std::size_t whole = std::min(n, bytes.size() / kRecordSize);
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t r = 0;
  for (; r + 4 <= whole; r += 4) {
    const std::uint8_t* p = b + r * kRecordSize;
    std::uint64_t h0 = kPrintSeed, h1 = kPrintSeed, h2 = kPrintSeed, h3 = kPrintSeed;
    for (int i = 0; i < kRecordSize; i += 8) {
      h0 = PrintRound(h0, Word(p + i));
      h1 = PrintRound(h1, Word(p + kRecordSize + i));
      h2 = PrintRound(h2, Word(p + 2 * kRecordSize + i));
      h3 = PrintRound(h3, Word(p + 3 * kRecordSize + i));
    }
    out[r] = Mix(h0);
    out[r + 1] = Mix(h1);
    out[r + 2] = Mix(h2);
    out[r + 3] = Mix(h3);
  }
  RecordBytes scratch;
  for (; r < n; ++r) out[r] = RecordFingerprint(RecordIn(bytes, static_cast<std::int64_t>(r + 1), scratch));
  return out;
}

}  // namespace

std::uint64_t RecordFingerprint(const std::uint8_t* bytes) {
  std::uint64_t h = kPrintSeed;
  for (int i = 0; i < kRecordSize; i += 8) h = PrintRound(h, Word(bytes + i));
  return Mix(h);
}

std::uint32_t EntryStates::MarkOf(Clearing c, std::uint32_t statement) {
  switch (c) {
    case Clearing::None: return 0;
    case Clearing::Cleared: return 1;
    case Clearing::Reconciled: return 1 + std::max<std::uint32_t>(statement, 1);
  }
  return 0;
}

void EntryStates::Grow(std::int64_t record) {
  if (record > static_cast<std::int64_t>(slots_.size())) slots_.resize(static_cast<std::size_t>(record));
}

std::uint32_t EntryStates::AccountIndex(std::string_view account) {
  for (std::size_t i = 0; i < accounts_.size(); ++i)
    if (accounts_[i] == account) return static_cast<std::uint32_t>(i);
  accounts_.emplace_back(account);
  return static_cast<std::uint32_t>(accounts_.size() - 1);
}

EntryState EntryStates::Get(std::int64_t record) const {
  EntryState s;
  if (record < 1 || record > static_cast<std::int64_t>(slots_.size())) return s;
  const Slot& slot = slots_[static_cast<std::size_t>(record - 1)];
  s.clearing = slot.mark == 0 ? Clearing::None : slot.mark == 1 ? Clearing::Cleared : Clearing::Reconciled;
  s.statement = slot.mark >= 2 ? slot.mark - 1 : 0;
  if (slot.bank) {
    const Bank& b = Banks()[slot.bank - 1];
    s.bankId = IdOf(b);
    s.account = accounts_[b.account];
  }
  return s;
}

void EntryStates::Set(std::int64_t record, const EntryState& s) {
  if (record < 1) return;
  if (s.Empty() && record > static_cast<std::int64_t>(slots_.size())) return;
  Grow(record);
  Slot& slot = slots_[static_cast<std::size_t>(record - 1)];
  slot.mark = MarkOf(s.clearing, s.statement);
  if (s.bankId.empty()) {
    slot.bank = 0;
  } else if (!slot.bank || IdOf(Banks()[slot.bank - 1]) != s.bankId || accounts_[Banks()[slot.bank - 1].account] != s.account) {
    // A new place for the id: an undo may still hold the old one's number.
    AddBank(AccountIndex(s.account), s.bankId);
    slot.bank = static_cast<std::uint32_t>(Banks().size());
  }
}

Clearing EntryStates::ClearingOf(std::int64_t record) const {
  if (record < 1 || record > static_cast<std::int64_t>(slots_.size())) return Clearing::None;
  const std::uint32_t m = slots_[static_cast<std::size_t>(record - 1)].mark;
  return m == 0 ? Clearing::None : m == 1 ? Clearing::Cleared : Clearing::Reconciled;
}

void EntryStates::SetClearing(std::int64_t record, Clearing c, std::uint32_t statement) {
  if (record < 1) return;
  if (c == Clearing::None && record > static_cast<std::int64_t>(slots_.size())) return;
  Grow(record);
  slots_[static_cast<std::size_t>(record - 1)].mark = MarkOf(c, statement);
}

const std::vector<EntryStates::Bank>& EntryStates::Banks() const {
  static const std::vector<Bank> kNone;
  return bankTable_ ? bankTable_->banks : kNone;
}

void EntryStates::AddBank(std::uint32_t account, std::string_view id) {
  // A table shared with a copy (one being written) is never changed: this one gets its own.
  if (!bankTable_) bankTable_ = std::make_shared<BankTable>();
  else if (bankTable_.use_count() > 1) bankTable_ = std::make_shared<BankTable>(*bankTable_);
  BankTable& t = *bankTable_;
  t.banks.push_back({t.ids.size(), account, static_cast<std::uint32_t>(id.size())});
  t.ids.append(id);
}

std::int64_t EntryStates::FindBankId(std::string_view account, std::string_view bankId) const {
  if (bankId.empty()) return 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::uint32_t b = slots_[i].bank;
    if (b && IdOf(Banks()[b - 1]) == bankId && accounts_[Banks()[b - 1].account] == account)
      return static_cast<std::int64_t>(i + 1);
  }
  return 0;
}

std::vector<EntryStates::BankIdOf> EntryStates::BankIds() const {
  std::vector<BankIdOf> out;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (const std::uint32_t b = slots_[i].bank)
      out.push_back({static_cast<std::int64_t>(i + 1), accounts_[Banks()[b - 1].account], IdOf(Banks()[b - 1])});
  return out;
}

std::uint32_t EntryStates::AddStatement(const Statement& s) {
  statements_.push_back(s);
  return static_cast<std::uint32_t>(statements_.size());
}

void EntryStates::DropLastStatement() {
  if (!statements_.empty()) statements_.pop_back();
}

std::vector<std::int64_t> EntryStates::StatedRecords() const {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].mark || slots_[i].bank) out.push_back(static_cast<std::int64_t>(i + 1));
  return out;
}

bool EntryStates::Empty() const {
  return statements_.empty() && !offered_ &&
         std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.mark || s.bank; });
}

void EntryStates::Clear() {
  slots_.clear();
  bankTable_.reset();
  accounts_.clear();
  statements_.clear();
  offered_.reset();
}

// ---- following this program's changes ---------------------------------------------------------

void EntryStates::Follow(const ByteChange& change) {
  if (!change.known) return;  // a whole-file rewrite of the same records (amounts made positive)
  if (!change.order.empty()) FollowOrder(change.order);
  else FollowBytes(change.at, change.sizeBefore, change.sizeAfter);
}

void EntryStates::FollowBytes(std::uint64_t at, std::uint64_t sizeBefore, std::uint64_t sizeAfter) {
  // The same number of records: an edit in place, which keeps every entry where it is.
  const std::int64_t delta = EntryCountForLength(sizeAfter) - EntryCountForLength(sizeBefore);
  const auto first = static_cast<std::size_t>(at / kRecordSize);
  if (delta == 0 || first >= slots_.size()) return;
  if (delta < 0) {
    const std::size_t end = std::min(slots_.size(), first + static_cast<std::size_t>(-delta));
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(first), slots_.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(first), static_cast<std::size_t>(delta), Slot{});
  }
}

void EntryStates::FollowOrder(const std::vector<std::int64_t>& order) {
  if (slots_.empty()) return;
  if (slots_.size() < order.size()) slots_.resize(order.size());
  std::vector<Slot> moved(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) moved[i] = slots_[static_cast<std::size_t>(order[i] - 1)];
  std::copy(moved.begin(), moved.end(), slots_.begin());
}

void EntryStates::Follow(const DataFile& data) {
  Follow(data.LastChange());
  FollowPrints(data);
}

void EntryStates::FollowPrints(const DataFile& data) {
  // Kept only while they are those of the file as this write found it: one write on from them.
  const ByteChange& c = data.LastChange();
  const bool fromThese = printsOf_ == &data && printsGeneration_ + 1 == data.Generation();
  printsOf_ = nullptr;
  if (!fromThese || !c.known) return;
  if (!c.order.empty()) {
    if (prints_.size() < c.order.size()) return;
    std::vector<std::uint64_t> moved(c.order.size());
    for (std::size_t i = 0; i < c.order.size(); ++i) moved[i] = prints_[static_cast<std::size_t>(c.order[i] - 1)];
    std::copy(moved.begin(), moved.end(), prints_.begin());
  } else {
    // Whole records put in place of whole records: those after them move, the ones written are
    // made anew. Anything else (a partial record) makes them all anew at the next use.
    if (c.at % kRecordSize || c.before.size() % kRecordSize || c.after.size() % kRecordSize ||
        c.sizeBefore % kRecordSize || c.sizeAfter % kRecordSize || prints_.size() != c.sizeBefore / kRecordSize)
      return;
    const auto first = static_cast<std::ptrdiff_t>(c.at / kRecordSize);
    const auto removed = static_cast<std::ptrdiff_t>(c.before.size() / kRecordSize);
    const auto added = static_cast<std::ptrdiff_t>(c.after.size() / kRecordSize);
    if (first + removed > static_cast<std::ptrdiff_t>(prints_.size())) return;
    prints_.erase(prints_.begin() + first, prints_.begin() + first + removed);
    prints_.insert(prints_.begin() + first, static_cast<std::size_t>(added), 0);
    if (prints_.size() * kRecordSize != data.Length()) return;
    for (std::ptrdiff_t i = 0; i < added; ++i)
      prints_[static_cast<std::size_t>(first + i)] =
          RecordFingerprint(reinterpret_cast<const std::uint8_t*>(data.Bytes().data()) + (first + i) * kRecordSize);
  }
  printsOf_ = &data;
  printsGeneration_ = data.Generation();
}

bool EntryStates::PrintsKept(const DataFile& data) const {
  return printsOf_ == &data && printsGeneration_ == data.Generation() &&
         prints_.size() == static_cast<std::size_t>(data.EntryCount());
}

const std::vector<std::uint64_t>& EntryStates::PrintsOf(const DataFile& data) const {
  if (!PrintsKept(data)) KeepPrints(data, Fingerprints(data.Bytes()));
  return prints_;
}

void EntryStates::KeepPrints(const DataFile& data, std::vector<std::uint64_t> prints) const {
  prints_ = std::move(prints);
  printsOf_ = &data;
  printsGeneration_ = data.Generation();
}

bool EntryStates::StillWritten(const DataFile& data) const {
  // The fingerprints kept when they are data's; else only those the answer needs are made.
  return StillWritten(data.LastChange(), data.Bytes(), PrintsKept(data) ? &prints_ : nullptr);
}

bool EntryStates::StillWritten(const ByteChange& change, std::string_view data) const {
  return StillWritten(change, data, nullptr);
}

bool EntryStates::StillWritten(const ByteChange& change, std::string_view data,
                               const std::vector<std::uint64_t>* prints) const {
  // An edit in place or an addition at the end, of entries that have no state: the lines written
  // name every stated entry where it still is, unless a record touched has (or had) the bytes of a
  // stated one, which changes how many are alike.
  if (!change.known || !change.order.empty() || change.before.size() > change.after.size() ||
      change.sizeAfter < change.sizeBefore || change.at % kRecordSize != 0)
    return false;
  if (change.sizeAfter != change.sizeBefore && change.at + change.after.size() != change.sizeAfter) return false;
  const auto first = static_cast<std::int64_t>(change.at / kRecordSize) + 1;
  const std::int64_t last = EntryCountForLength(change.at + change.after.size());
  for (std::int64_t r = first; r <= last; ++r)
    if (r <= static_cast<std::int64_t>(slots_.size()) && (slots_[static_cast<std::size_t>(r - 1)].mark || slots_[static_cast<std::size_t>(r - 1)].bank))
      return false;
  RecordBytes scratch;
  auto printOf = [&](std::int64_t r) {
    return prints ? (*prints)[static_cast<std::size_t>(r - 1)] : RecordFingerprint(RecordIn(data, r, scratch));
  };
  std::vector<std::uint64_t> touched;
  for (std::int64_t r = first; r <= last; ++r) touched.push_back(printOf(r));
  for (std::size_t off = 0; off + kRecordSize <= change.before.size(); off += kRecordSize)
    touched.push_back(RecordFingerprint(reinterpret_cast<const std::uint8_t*>(change.before.data()) + off));
  if (change.before.size() % kRecordSize) return false;  // a partial record replaced
  std::sort(touched.begin(), touched.end());
  const std::int64_t n = std::min<std::int64_t>(EntryCountForLength(data.size()), static_cast<std::int64_t>(slots_.size()));
  for (std::int64_t r = 1; r <= n; ++r) {
    const Slot& slot = slots_[static_cast<std::size_t>(r - 1)];
    if ((slot.mark || slot.bank) && std::binary_search(touched.begin(), touched.end(), printOf(r))) return false;
  }
  return true;
}

// ---- the companion file ------------------------------------------------------------------------

/* The companion file's lines: first the header (kind, number of entries, accounts, statements,
 * the statement offered), then one line per stated entry in record order:
 *   RECORD FINGERPRINT MARK [xK/M] [aACCOUNT ID]
 * MARK is "-", "c" or "r" and the statement's number; xK/M says the entry is the K-th of M records
 * alike in every byte (left out for one of one); aACCOUNT and ID name its bank id. The text is
 * made piece by piece, so that a large file is never whole in memory. */
class EntryStates::Writer {
 public:
  /* prints: the fingerprint of each of the n records the states are written for. */
  Writer(const EntryStates& s, const std::vector<std::uint64_t>& prints)
      : s_(s), prints_(prints), n_(static_cast<std::int64_t>(prints.size())) {
    last_ = std::min<std::int64_t>(n_, static_cast<std::int64_t>(s.slots_.size()));
    bool any = false;
    for (std::int64_t r = 1; r <= last_ && !any; ++r) any = Stated(r);
    // Which of the records with its bytes each stated entry is (in file order), and how many
    // there are. Records alike in every byte are rare: one pass over every fingerprint marks it
    // in a bitmap, and only fingerprints whose bit was already taken are counted exactly, in a
    // second pass.
    if (any) {
      std::vector<std::uint64_t> seen(kBitmapWords);
      std::vector<std::uint64_t> maybe;
      for (const std::uint64_t fp : prints_)
        if (TestAndSet(seen, fp)) maybe.push_back(fp);
      if (!maybe.empty()) {
        // The few fingerprints perhaps shared are counted in a small table, each stated entry
        // among them getting its rank as it comes; a second bitmap of them, by other bits and
        // small enough for the first-level cache, turns almost every other one away first.
        PrintTable counts(maybe.size());
        std::vector<std::uint64_t> near(kNearWords);
        for (const std::uint64_t fp : maybe) {
          counts.Put(fp) = 0;
          near[(fp & kNearMask) / 64] |= std::uint64_t{1} << (fp % 64);
        }
        std::vector<std::pair<std::int64_t, std::uint32_t>> ranked;  // record, rank
        for (std::int64_t r = 1; r <= n_; ++r) {
          const std::uint64_t fp = prints_[static_cast<std::size_t>(r - 1)];
          if (!(near[(fp & kNearMask) / 64] & (std::uint64_t{1} << (fp % 64)))) continue;
          std::uint32_t* count = counts.Count(fp);
          if (!count) continue;
          ++*count;
          if (r <= last_ && Stated(r)) ranked.push_back({r, *count});
        }
        for (const auto& [r, rank] : ranked)
          if (const std::uint32_t copies = *counts.Count(prints_[static_cast<std::size_t>(r - 1)]); copies > 1)
            alike_.push_back({r, rank, copies});
      }
    }

    piece_.reserve(kPiece + 256);
    piece_.append(kMagic).append("\nentries ");
    AppendNumber(piece_, n_);
    piece_ += '\n';
    for (std::size_t i = 0; i < s.accounts_.size(); ++i) {
      piece_.append("account ");
      AppendNumber(piece_, static_cast<std::int64_t>(i + 1));
      piece_ += ' ';
      AppendField(piece_, s.accounts_[i]);
      piece_ += '\n';
    }
    for (std::size_t i = 0; i < s.statements_.size(); ++i) {
      piece_.append("statement ");
      AppendNumber(piece_, static_cast<std::int64_t>(i + 1));
      AppendStatement(s.statements_[i]);
    }
    if (s.offered_) {
      piece_.append("offered");
      AppendStatement(*s.offered_);
    }
  }
  /* The next piece of the text; empty at the end. */
  std::string_view Next() {
    if (first_) {
      first_ = false;
      if (!piece_.empty()) return piece_;
    }
    // Each line is put straight into the piece, which has room for it first.
    piece_.resize(kPiece + kLineRoom);
    std::size_t used = 0;
    for (; record_ <= last_ && used < kPiece; ++record_) {
      const Slot& slot = s_.slots_[static_cast<std::size_t>(record_ - 1)];
      if (!slot.mark && !slot.bank) continue;
      const std::uint64_t fp = prints_[static_cast<std::size_t>(record_ - 1)];
      const Bank* bank = slot.bank ? &s_.Banks()[slot.bank - 1] : nullptr;
      const std::size_t room = kLineRoom + (bank ? kBankRoom + 3 * std::size_t{bank->size} : 0);
      if (used + room > piece_.size()) piece_.resize(used + room);
      char* const start = piece_.data();
      char* p = std::to_chars(start + used, start + used + 20, record_).ptr;
      *p++ = ' ';
      for (int shift = 56; shift >= 0; shift -= 8) {
        std::memcpy(p, kHexPairs[(fp >> shift) & 255].data(), 2);
        p += 2;
      }
      *p++ = ' ';
      if (slot.mark <= 1) {
        *p++ = slot.mark == 0 ? '-' : 'c';
      } else {
        *p++ = 'r';
        p = std::to_chars(p, p + 10, slot.mark - 1).ptr;
      }
      if (at_ < alike_.size() && alike_[at_].record == record_) {
        *p++ = ' ';
        *p++ = 'x';
        p = std::to_chars(p, p + 10, alike_[at_].rank).ptr;
        *p++ = '/';
        p = std::to_chars(p, p + 10, alike_[at_].copies).ptr;
        ++at_;
      }
      if (bank) {
        *p++ = ' ';
        *p++ = 'a';
        p = std::to_chars(p, p + 10, bank->account + 1).ptr;
        *p++ = ' ';
        p = PutField(p, s_.IdOf(*bank));
      }
      *p++ = '\n';
      used = static_cast<std::size_t>(p - start);
    }
    piece_.resize(used);
    return piece_;
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  // A line without its bank id: at most 19 + 1 + 16 + 1 + 11 characters, 23 for the count of
  // alike ones, 1 for its end; a bank id: 2 + 10 + 1 before its text, 1 for an empty one.
  static constexpr std::size_t kLineRoom = 80;
  static constexpr std::size_t kBankRoom = 16;
  /* "00" to "ff": a byte's two hexadecimal digits. */
  static constexpr auto kHexPairs = [] {
    std::array<std::array<char, 2>, 256> t{};
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = {kHex[i >> 4], kHex[i & 15]};
    return t;
  }();
  void AppendStatement(const Statement& st) {
    piece_ += ' ';
    AppendNumber(piece_, st.date);
    piece_ += ' ';
    AppendNumber(piece_, st.balance);
    piece_ += '\n';
  }
  static constexpr int kBitmapBits = 23;  // 1 MiB: few fingerprints of distinct records share a bit
  static constexpr std::uint64_t kNearMask = (std::uint64_t{1} << 16) - 1;  // 8 KiB
  static constexpr std::size_t kNearWords = (kNearMask + 1) / 64;
  static constexpr std::size_t kBitmapWords = (std::size_t{1} << kBitmapBits) / 64;
  static bool TestAndSet(std::vector<std::uint64_t>& bits, std::uint64_t fp) {
    const std::uint64_t b = fp >> (64 - kBitmapBits);
    std::uint64_t& w = bits[b / 64];
    const std::uint64_t m = std::uint64_t{1} << (b % 64);
    const bool was = w & m;
    w |= m;
    return was;
  }
  bool Stated(std::int64_t r) const {
    const Slot& slot = s_.slots_[static_cast<std::size_t>(r - 1)];
    return slot.mark || slot.bank;
  }
  /* A stated entry alike others in every byte: the rank-th of copies records with its bytes. */
  struct Alike {
    std::int64_t record;
    std::uint32_t rank, copies;
  };
  const EntryStates& s_;
  const std::vector<std::uint64_t>& prints_;  // every record's, by record number - 1
  std::int64_t n_, last_ = 0;
  std::vector<Alike> alike_;  // in record order
  std::string piece_;
  std::int64_t record_ = 1;  // the next record to write a line for
  std::size_t at_ = 0;       // the next of alike_
  bool first_ = true;
};

std::string EntryStates::SaveText(std::string_view data) const {
  const std::vector<std::uint64_t> prints = Fingerprints(data);
  Writer w(*this, prints);
  std::string out;
  for (std::string_view piece; !(piece = w.Next()).empty();) out.append(piece);
  return out;
}

namespace {

/* Nothing to write: no state, and no file that would have to say so. */
bool NothingToWrite(const EntryStates& s, const std::filesystem::path& path) {
  if (!s.Empty()) return false;
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

FileResult EntryStates::Save(const std::filesystem::path& checkbook, std::string_view data) const {
  const std::filesystem::path path = StatePathFor(checkbook);
  if (NothingToWrite(*this, path)) return {};
  const std::vector<std::uint64_t> prints = Fingerprints(data);
  Writer w(*this, prints);
  return ReplaceFileAtomically(path, [&w] { return w.Next(); }, {}, 0600);
}

FileResult EntryStates::Save(const DataFile& data) const {
  const std::filesystem::path path = StatePathFor(data.Path());
  if (NothingToWrite(*this, path)) return {};
  Writer w(*this, PrintsOf(data));
  return ReplaceFileAtomically(path, [&w] { return w.Next(); }, {}, 0600);
}

// ---- reading the companion file ----------------------------------------------------------------

/* How an entry line named its entry: record number, fingerprint, and the k-th of m records with
 * those bytes; and its state. */
struct StateFileLines::Data {
  struct Key {
    std::int64_t record;
    std::uint64_t fingerprint;
    std::uint32_t occurrence, copies;
    std::uint32_t mark, bank;  // as EntryStates keeps them
  };
  std::filesystem::path path;  // of the file read; empty for text given
  bool exists = false;
  std::string text;            // as read, to be compared with the file later; or, made compact:
  std::uint64_t textHash = 0;  // its hash (and its size), the text itself gone
  std::size_t textSize = 0;
  bool compact = false;        // the keys gone too: only the states put in place remain
  std::vector<Key> keys;
  std::vector<std::string> accounts;
  std::vector<EntryStates::Bank> banks;  // as EntryStates keeps them, their texts in ids
  std::string ids;
  std::vector<Statement> statements;
  std::optional<Statement> offered;
  std::int64_t entriesThen = -1;
  bool alike = false;  // some stated entry has others alike in every byte
  std::vector<EntryStates::Slot> slots;  // by the lines' record numbers, up to the entries given
  std::vector<std::uint64_t> expected;   // compact: each of those records' fingerprint as named
  std::size_t entryLines = 0;
};

namespace {

/* A hash of a text given in pieces of any length: the same for the same bytes however they are
 * cut. Blocks of 32 bytes go to four lanes side by side, as each round waits on the one before. */
class TextHash {
 public:
  void Add(std::string_view s) {
    size_ += s.size();
    if (have_) {
      const std::size_t n = std::min<std::size_t>(kBlock - have_, s.size());
      std::memcpy(buf_ + have_, s.data(), n);
      have_ += n;
      s.remove_prefix(n);
      if (have_ < kBlock) return;
      Block(buf_);
      have_ = 0;
    }
    for (; s.size() >= kBlock; s.remove_prefix(kBlock)) Block(reinterpret_cast<const std::uint8_t*>(s.data()));
    std::memcpy(buf_, s.data(), s.size());
    have_ = s.size();
  }
  std::uint64_t Value() const {
    TextHash last = *this;
    if (last.have_) {
      std::memset(last.buf_ + last.have_, 0, kBlock - last.have_);
      last.Block(last.buf_);
    }
    return Mix(last.h_[0] ^ Mix(last.h_[1] ^ Mix(last.h_[2] ^ Mix(last.h_[3] ^ size_))));
  }

 private:
  static constexpr std::size_t kBlock = 32;
  void Block(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) h_[i] = PrintRound(h_[i], Word(p + 8 * i));
  }
  std::uint64_t h_[4] = {kPrintSeed, kPrintSeed + 1, kPrintSeed + 2, kPrintSeed + 3};
  std::uint64_t size_ = 0;
  std::uint8_t buf_[kBlock] = {};
  std::size_t have_ = 0;
};

}  // namespace

StateFileLines::StateFileLines() : d_(std::make_unique<Data>()) {}
StateFileLines::~StateFileLines() = default;
StateFileLines::StateFileLines(StateFileLines&&) noexcept = default;
StateFileLines& StateFileLines::operator=(StateFileLines&&) noexcept = default;

namespace {

/* A number of decimal digits at p (up to end), moving p past them; false for none or too many. */
template <typename T>
bool TakeNumber(const char*& p, const char* end, T& out) {
  const auto [q, ec] = std::from_chars(p, end, out);
  if (ec != std::errc() || q == p) return false;
  p = q;
  return true;
}

/* Each character's value as a hexadecimal digit; 16 for any other. */
constexpr auto kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 16;
  for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>('0' + c)] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    t[static_cast<std::size_t>('a' + c)] = static_cast<std::uint8_t>(10 + c);
    t[static_cast<std::size_t>('A' + c)] = static_cast<std::uint8_t>(10 + c);
  }
  return t;
}();

/* Exactly 16 lower- or upper-case hexadecimal digits. */
bool TakeFingerprint(const char*& p, const char* end, std::uint64_t& out) {
  if (end - p < 16) return false;
  std::uint64_t v = 0;
  unsigned bad = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned d = kHexValue[static_cast<unsigned char>(p[i])];
    bad |= d;
    v = (v << 4) | (d & 15);
  }
  if (bad & 16) return false;
  p += 16;
  out = v;
  return true;
}

}  // namespace

FileResult StateFileLines::Read(const std::filesystem::path& checkbook, std::int64_t entries) {
  *d_ = Data{};
  const std::filesystem::path path = StatePathFor(checkbook);
  d_->path = path;
  std::string text, kind;
  if (!ReadWholeFile(path, text, &kind)) {
    if (errno == ENOENT && kind.empty()) return {};
    if (!kind.empty()) return {"The state file " + encoding::VisibleText(path.string()) + " is " + kind + ", not a regular file."};
    return {"The state file " + encoding::VisibleText(path.string()) + " cannot be read: " + std::strerror(errno) + "."};
  }
  FileResult r = Parse(std::move(text), entries);
  d_->path = path;
  d_->exists = true;
  if (!r) r.error = "The state file " + encoding::VisibleText(path.string()) + " " + r.error;
  return r;
}

void StateFileLines::Compact() {
  Data& d = *d_;
  if (d.compact) return;
  // Only while every line's state was put in place: else the keys are needed.
  if (d.slots.size() != (d.keys.empty() ? 0 : static_cast<std::size_t>(d.keys.back().record))) return;
  for (const Data::Key& k : d.keys)
    if (!k.mark && !k.bank) return;  // a line of no state (never written so) is checked as a key
  d.expected.assign(d.slots.size(), 0);
  for (const Data::Key& k : d.keys) d.expected[static_cast<std::size_t>(k.record - 1)] = k.fingerprint;
  TextHash h;
  h.Add(d.text);
  d.textHash = h.Value();
  std::vector<Data::Key>().swap(d.keys);  // their memory given back, not only emptied
  std::string().swap(d.text);
  d.slots.shrink_to_fit();
  d.compact = true;
}

bool StateFileLines::StillOnDisk() const {
  if (d_->path.empty()) return false;
  // Read again piece by piece and compared, as it is read: the same bytes, and no more.
  const int fd = ::open(d_->path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return !d_->exists && errno == ENOENT;
  struct stat st {};
  bool same = d_->exists && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const std::string_view text(d_->text);
  const std::size_t size = d_->textSize;
  TextHash h;
  char buf[65521];  // pieces of no round size: the hash must not depend on where they are cut
  for (std::size_t at = 0; same;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == size;
      break;
    }
    const auto k = static_cast<std::size_t>(n);
    same = k <= size - at;
    if (same && d_->compact) h.Add(std::string_view(buf, k));
    else if (same) same = std::memcmp(buf, text.data() + at, k) == 0;
    at += k;
  }
  ::close(fd);
  return same && (!d_->compact || h.Value() == d_->textHash);
}

FileResult StateFileLines::Parse(std::string text, std::int64_t entries) {
  *d_ = Data{};
  Data& d = *d_;
  d.text = std::move(text);
  d.textSize = d.text.size();
  const std::string_view all(d.text);
  std::int64_t lastRecord = 0;
  std::size_t lineNo = 0;
  auto bad = [&](std::string_view why) {
    std::string keep = std::move(d.text);
    *d_ = Data{};
    d_->textSize = keep.size();
    d_->text = std::move(keep);
    return FileResult{"cannot be read at line " + std::to_string(lineNo) + ": " + std::string(why) + "."};
  };
  std::string field;
  std::string_view w[8];
  std::size_t words = 0;
  d.keys.reserve(all.size() / 24);  // most lines are about 26 characters long
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) return bad("the line has no end");
    const std::string_view line = all.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (lineNo == 1) {
      if (line != kMagic) return bad("this is not a state file of this program");
      continue;
    }
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      // An entry line, read straight from its characters: the record, a blank, sixteen digits
      // of its fingerprint, a blank and its mark; then perhaps its count of alike ones and its
      // bank id.
      Data::Key k{0, 0, 1, 1, 0, 0};
      const char* p = line.data();
      const char* e = p + line.size();
      if (!TakeNumber(p, e, k.record) || k.record < 1 || p == e || *p++ != ' ' || !TakeFingerprint(p, e, k.fingerprint) ||
          p == e || *p++ != ' ')
        return bad("a bad entry");
      if (k.record <= lastRecord) return bad("entries out of order");
      lastRecord = k.record;
      const char* markEnd = std::find(p, e, ' ');
      const std::string_view mark(p, static_cast<std::size_t>(markEnd - p));
      std::uint32_t statement = 0;
      if (mark == "-") k.mark = 0;
      else if (mark == "c") k.mark = 1;
      else if (mark.size() > 1 && mark[0] == 'r' && ParseNumber(mark.substr(1), statement) && statement >= 1 &&
               statement <= d.statements.size())
        k.mark = statement + 1;
      else return bad("a bad state of an entry");
      const std::string_view rest(markEnd, static_cast<std::size_t>(e - markEnd));
      if (!rest.empty()) {
        if (!SplitWords(rest.substr(1), w, words)) return bad("a line of too many words");
        std::size_t next = 0;
        if (w[0].size() > 1 && w[0][0] == 'x') {
          d.alike = true;
          const std::string_view kw = w[0].substr(1);
          const std::size_t slash = kw.find('/');
          if (slash == std::string_view::npos || !ParseNumber(kw.substr(0, slash), k.occurrence) ||
              !ParseNumber(kw.substr(slash + 1), k.copies) || k.occurrence < 1 || k.copies < k.occurrence)
            return bad("a bad count of entries alike");
          next = 1;
        }
        if (next < words) {
          std::uint32_t account = 0;
          const std::size_t at = d.ids.size();
          if (next + 2 != words || w[next].size() < 2 || w[next][0] != 'a' || !ParseNumber(w[next].substr(1), account) ||
              account < 1 || account > d.accounts.size() || !AppendParsedField(w[next + 1], d.ids) || d.ids.size() == at)
            return bad("a bad bank id");
          d.banks.push_back({at, account - 1, static_cast<std::uint32_t>(d.ids.size() - at)});
          k.bank = static_cast<std::uint32_t>(d.banks.size());
        }
      }
      d.keys.push_back(k);
      ++d.entryLines;
      if (k.record <= entries) {
        if (d.slots.size() < static_cast<std::size_t>(k.record)) d.slots.resize(static_cast<std::size_t>(k.record));
        d.slots[static_cast<std::size_t>(k.record - 1)] = {k.mark, k.bank};
      }
      continue;
    }
    if (!SplitWords(line, w, words)) return bad("a line of too many words");
    if (w[0] == "entries" && words == 2 && d.entriesThen < 0) {
      if (!ParseNumber(w[1], d.entriesThen) || d.entriesThen < 0) return bad("a bad number of entries");
    } else if (w[0] == "account" && words == 3) {
      std::size_t k = 0;
      if (!ParseNumber(w[1], k) || k != d.accounts.size() + 1 || !ParseField(w[2], field)) return bad("a bad account");
      d.accounts.push_back(field);
    } else if (w[0] == "statement" && words == 4) {
      std::size_t k = 0;
      Statement st;
      if (!ParseNumber(w[1], k) || k != d.statements.size() + 1 || !ParseNumber(w[2], st.date) ||
          !ParseNumber(w[3], st.balance) || !Plausible(st) || (!d.statements.empty() && st.date <= d.statements.back().date))
        return bad("a bad statement");
      d.statements.push_back(st);
    } else if (w[0] == "offered" && words == 3) {
      Statement st;
      if (d.offered || !ParseNumber(w[1], st.date) || !ParseNumber(w[2], st.balance) || !Plausible(st))
        return bad("a bad statement offered");
      d.offered = st;
    } else {
      return bad("an unknown line");
    }
  }
  if (lineNo > 0 && d.entriesThen < 0) return bad("the number of entries is missing");
  return {};
}

bool EntryStates::Place(StateFileLines&& lines, std::string_view data, std::vector<std::uint64_t>& prints) {
  Clear();
  loaded_ = true;
  StateFileLines::Data& d = *lines.d_;
  accounts_ = std::move(d.accounts);
  statements_ = std::move(d.statements);
  offered_ = d.offered;
  if (!d.banks.empty()) bankTable_ = std::make_shared<BankTable>(BankTable{std::move(d.banks), std::move(d.ids)});
  const std::int64_t n = EntryCountForLength(data.size());
  const auto& keys = d.keys;
  if (d.entryLines == 0) {
    asWritten_ = d.textSize == 0 || d.entriesThen <= n;
    return true;  // no entry to give a state to: no fingerprint needed
  }
  prints = Fingerprints(data);

  // Each state goes where its line's record number says while the fingerprints tell that the
  // checkbook is still as the file was written for. Entries added after the last one named cannot
  // move a named one; but where named entries have others alike in every byte, only the same
  // number of entries tells that none came in between.
  bool asWritten = d.textSize == 0 || d.entriesThen == n || (d.entriesThen < n && !d.alike);
  if (d.compact) {
    // Only the states put in place and their records' fingerprints were kept: where the
    // checkbook is no longer as the file was written for, the file must be read again whole.
    for (std::size_t r = 0; r < d.slots.size() && asWritten; ++r)
      if (d.slots[r].mark || d.slots[r].bank)
        asWritten = r < static_cast<std::size_t>(n) && prints[r] == d.expected[r];
    asWritten_ = asWritten;
    if (asWritten) slots_ = std::move(d.slots);
    return asWritten;
  }
  for (std::size_t i = 0; i < keys.size() && asWritten; ++i)
    asWritten = keys[i].record <= n && prints[static_cast<std::size_t>(keys[i].record - 1)] == keys[i].fingerprint;
  asWritten_ = asWritten;
  if (asWritten && !keys.empty() && d.slots.size() == static_cast<std::size_t>(keys.back().record)) {
    slots_ = std::move(d.slots);  // put in place as the lines were read
    return true;
  }
  if (asWritten) {
    if (!keys.empty()) slots_.resize(static_cast<std::size_t>(keys.back().record));
    for (const auto& k : keys) slots_[static_cast<std::size_t>(k.record - 1)] = {k.mark, k.bank};
    return true;
  }

  // Changed since: each state goes to the k-th of the records with its entry's bytes, but only
  // while there are exactly as many such records as there were; otherwise which one it was cannot
  // be told, and the state is dropped.
  PrintTable table(keys.size());
  for (const auto& k : keys) (void)table.Put(k.fingerprint);
  std::vector<std::pair<std::uint64_t, std::int64_t>> holders;  // (fingerprint, record), for the wanted ones
  for (std::int64_t rec = 1; rec <= n; ++rec) {
    const std::uint64_t fp = prints[static_cast<std::size_t>(rec - 1)];
    if (table.Count(fp)) holders.emplace_back(fp, rec);
  }
  std::sort(holders.begin(), holders.end());
  for (const auto& k : keys) {
    const auto range = std::equal_range(holders.begin(), holders.end(), std::pair{k.fingerprint, std::int64_t{0}},
                                        [](const auto& x, const auto& y) { return x.first < y.first; });
    if (range.second - range.first != static_cast<std::ptrdiff_t>(k.copies)) continue;
    const std::int64_t to = (range.first + (k.occurrence - 1))->second;
    if (slots_.size() < static_cast<std::size_t>(to)) slots_.resize(static_cast<std::size_t>(to));
    slots_[static_cast<std::size_t>(to - 1)] = {k.mark, k.bank};
  }
  return true;
}

FileResult EntryStates::Refused(FileResult r) {
  Clear();
  loaded_ = true;
  asWritten_ = false;
  return r;
}

FileResult EntryStates::Load(const std::filesystem::path& checkbook, std::string_view data) {
  StateFileLines lines;
  if (FileResult r = lines.Read(checkbook); !r) return Refused(std::move(r));
  std::vector<std::uint64_t> prints;
  Place(std::move(lines), data, prints);
  return {};
}

FileResult EntryStates::Load(const DataFile& data) {
  StateFileLines lines;
  if (FileResult r = lines.Read(data.Path(), data.EntryCount()); !r) return Refused(std::move(r));
  (void)Load(std::move(lines), data);  // all its lines kept: always placed
  return {};
}

bool EntryStates::Load(StateFileLines&& lines, const DataFile& data) {
  std::vector<std::uint64_t> prints;
  const bool placed = Place(std::move(lines), data.Bytes(), prints);
  if (!prints.empty()) KeepPrints(data, std::move(prints));
  return placed;
}

FileResult EntryStates::LoadText(std::string_view text, std::string_view data) {
  StateFileLines lines;
  if (FileResult r = lines.Parse(std::string(text)); !r) return Refused(std::move(r));
  std::vector<std::uint64_t> prints;
  Place(std::move(lines), data, prints);
  return {};
}

// ---- threads of their own ----------------------------------------------------------------------

namespace {

/* A thread that takes no signal: each goes to the main thread, which waits for the keys. */
template <typename F>
std::thread SignalFreeThread(F f) {
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread t;
  try {
    t = std::thread(std::move(f));
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

}  // namespace

struct StateWriteBehind::Job {
  std::filesystem::path path;
  EntryStates states;  // with the fingerprints of the records they are written for
};

StateWriteBehind::StateWriteBehind() = default;
StateWriteBehind::~StateWriteBehind() { (void)Wait(); }

void StateWriteBehind::Start(const EntryStates& states, const DataFile& data) {
  (void)Wait();
  std::filesystem::path path = StatePathFor(data.Path());
  if (NothingToWrite(states, path)) return;
  const std::vector<std::uint64_t>& prints = states.PrintsOf(data);
  try {
    job_ = std::make_unique<Job>(Job{path, states});
    thread_ = SignalFreeThread([this] {
      try {
        EntryStates::Writer w(job_->states, job_->states.prints_);
        result_ = ReplaceFileAtomically(job_->path, [&w] { return w.Next(); }, {}, 0600);
      } catch (const std::bad_alloc&) {
        result_ = {std::strerror(ENOMEM)};
      }
    });
  } catch (...) {
    // No thread or no memory for the copy: written here and now.
    job_.reset();
    EntryStates::Writer w(states, prints);
    result_ = ReplaceFileAtomically(path, [&w] { return w.Next(); }, {}, 0600);
  }
}

FileResult StateWriteBehind::Wait() {
  if (thread_.joinable()) thread_.join();
  job_.reset();
  return std::exchange(result_, FileResult{});
}

// ---- reading ahead -----------------------------------------------------------------------------

StateReadAhead::~StateReadAhead() { Wait(); }

void StateReadAhead::Start(const std::filesystem::path& checkbook, std::int64_t entries) {
  if (started_) return;
  started_ = true;
  // Most checkbooks have no state file: then no thread at all, and the first need finds none.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(StatePathFor(checkbook), ec))) return;
  try {
    lines_ = std::make_unique<StateFileLines>();
    thread_ = SignalFreeThread([this, checkbook, entries] {
      try {
        read_ = lines_->Read(checkbook, entries);
        lines_->Compact();
      } catch (...) {
        lines_.reset();  // no memory for it: the caller reads the file itself
      }
    });
  } catch (...) {
    lines_.reset();  // no thread or no memory: the caller reads the file itself
  }
}

void StateReadAhead::Wait() {
  if (thread_.joinable()) thread_.join();
}

bool StateReadAhead::Take(EntryStates& states, const DataFile& data) {
  Wait();
  std::unique_ptr<StateFileLines> lines = std::move(lines_);
  FileResult read = std::move(read_);
  // Another program may have changed the file since (a hand edit, a backup put back): what was
  // read counts only while the file still holds exactly that. A file that could not be read is
  // read again by the caller, which tells why.
  if (!lines || !read || !lines->StillOnDisk()) return false;
  return states.Load(std::move(*lines), data);
}

}  // namespace balanz::core
