#include "core/record.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/dates.h"
#include "encoding/trim.h"

namespace balanz::core {

std::string Fit40(std::string_view text) {
  std::string s(text.substr(0, kTextSize));
  s.resize(kTextSize, ' ');
  return s;
}

RecordBytes EncodeRecord(const EntryRecord& r) {
  RecordBytes b{};
  auto put16 = [&](int off, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    b[off] = static_cast<std::uint8_t>(u & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(u >> 8);
  };
  put16(0, r.CheckNumber);
  const std::string payee = Fit40(r.PayedTo), memo = Fit40(r.Memo);
  std::memcpy(&b[kPayedToOffset], payee.data(), kTextSize);
  std::memcpy(&b[kMemoOffset], memo.data(), kTextSize);
  put16(kEntryDateOffset, r.EntryDate);
  const auto a = static_cast<std::uint32_t>(r.Amount);
  for (int i = 0; i < 4; ++i) b[kAmountOffset + i] = static_cast<std::uint8_t>((a >> (8 * i)) & 0xFF);
  return b;
}

void DecodeRecordInto(const std::uint8_t* b, EntryRecord& r) {
  r.CheckNumber = CheckNumberOf(b);
  r.PayedTo.assign(PayedToOf(b));
  r.Memo.assign(MemoOf(b));
  r.EntryDate = EntryDateOf(b);
  r.Amount = AmountOf(b);
}

EntryRecord DecodeRecord(const std::uint8_t* b) {
  EntryRecord r;
  DecodeRecordInto(b, r);
  return r;
}

EntryKind KindByMarker(const EntryRecord& r) { return KindByMarker(std::string_view(r.PayedTo)); }

EntryKind KindByMarker(std::string_view payedTo) {
  const std::string_view p = encoding::TrimRight(payedTo);
  for (const KindTraits& k : kKinds)
    if (!k.marker.empty() && p == k.marker) return k.kind;
  return EntryKind::Check;
}

std::string_view KindAbbreviation(const EntryRecord& r) {
  // The first five characters tell the marker apart: "** De", "** Au", "** Se", "** El".
  constexpr std::size_t kTold = 5;
  const std::string_view p = std::string_view(r.PayedTo).substr(0, kTold);
  for (const KindTraits& k : kKinds)
    if (!k.marker.empty() && p == k.marker.substr(0, kTold)) return k.abbreviation;
  return "";
}

namespace {

/* The fault of record n (1-based) from the first `size` of its bytes, for as far as they go. */
std::string RecordFault(std::int64_t n, const std::uint8_t* b, std::size_t size) {
  const std::string entry = "entry " + std::to_string(n);
  auto text = [&](int off, const char* what) -> std::string {
    const std::size_t end = std::min<std::size_t>(size, static_cast<std::size_t>(off + kTextSize));
    for (std::size_t i = static_cast<std::size_t>(off); i < end; ++i)
      if (b[i] < 32) return entry + " has a control code in its " + what;
    return {};
  };
  if (size < 2) return {};
  const std::int16_t check = CheckNumberOf(b);
  if (check < -1) return entry + " has the check number " + std::to_string(check);
  if (std::string fault = text(kPayedToOffset, "payee"); !fault.empty()) return fault;
  if (check == -1 && size >= static_cast<std::size_t>(kMemoOffset) && KindByMarker(PayedToOf(b)) != EntryKind::Deposit)
    return entry + " is a deposit without the deposit marker";
  if (std::string fault = text(kMemoOffset, "memo"); !fault.empty()) return fault;
  if (size >= static_cast<std::size_t>(kEntryDateOffset + 2)) {
    const std::int16_t day = EntryDateOf(b);
    if (day < encoding::kFirstDay || day > encoding::kLastDay) return entry + " has no date from 01-01-1900 to 12-31-2065";
  }
  return {};
}

/* Whether the 80 text bytes from offset 2 (payee and memo) hold a control code: sixteen at a time
 * where the processor has SSE2 (a byte below 32 is the one that 32 is larger than), else eight. */
inline bool AnyControlInTexts(const std::uint8_t* b) {
  static_assert((kEntryDateOffset - kPayedToOffset) % 16 == 0);
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(32);
  __m128i text = _mm_set1_epi8(-1);
  for (int at = kPayedToOffset; at < kEntryDateOffset; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    text = _mm_and_si128(text, _mm_cmpeq_epi8(_mm_max_epu8(x, limit), x));
  }
  return _mm_movemask_epi8(text) != 0xFFFF;
#else
  // A byte below 32 borrows into its top bit when 32 is taken from it, and only such a byte (or
  // one above it after it, which then does not matter) ends with that bit set while its own top
  // bit was clear.
  for (int at = kPayedToOffset; at < kEntryDateOffset; at += 8) {
    std::uint64_t x;
    std::memcpy(&x, b + at, sizeof x);
    if (((x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull) != 0) return true;
  }
  return false;
#endif
}

/* The fast test of a whole record, with no allocation: the pass at every open and every outside
 * change reads the whole file. RecordFault says why when it fails. */
bool RecordSound(const std::uint8_t* b) {
  static const std::string kDeposit = Fit40(kDepositMarker);
  const std::int16_t check = CheckNumberOf(b);
  if (check < -1) return false;
  if (AnyControlInTexts(b)) return false;
  if (check == -1 && std::memcmp(b + kPayedToOffset, kDeposit.data(), kTextSize) != 0) return false;
  const std::int16_t day = EntryDateOf(b);
  return day >= encoding::kFirstDay && day <= encoding::kLastDay;
}

}  // namespace

std::string CheckbookFault(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() < static_cast<std::size_t>(kRecordSize)) return "it is shorter than one entry";
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t whole = bytes.size() / kRecordSize, rest = bytes.size() % kRecordSize;
  for (std::size_t i = 0; i < whole; ++i)
    if (!RecordSound(b + i * kRecordSize))
      return RecordFault(static_cast<std::int64_t>(i + 1), b + i * kRecordSize, kRecordSize);
  if (rest) return RecordFault(static_cast<std::int64_t>(whole + 1), b + whole * kRecordSize, rest);
  return {};
}

bool HasMarkerPrefix(const EntryRecord& r) { return r.PayedTo.size() >= 2 && r.PayedTo.compare(0, 2, "**") == 0; }

}  // namespace balanz::core
