#include "core/settings.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace balanz::core {
namespace {

constexpr std::string_view kBannerPrefix = "LINE NUMBER ";
constexpr std::string_view kMemoLimitKey = "MEMO LIMIT=";
constexpr std::string_view kPayedToLimitKey = "PAYED TO LIMIT=";
constexpr std::string_view kCheckViewKey = "CHECK VIEW=";
constexpr std::size_t kBannerWidth = 30;
constexpr std::size_t kBannerKeyLength = 14;  // "LINE NUMBER 1="
constexpr std::size_t kMaxCarriedBanners = 5;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

/* Whether the text begins with key (given in upper case), letters compared without case. */
bool StartsWithKey(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (Upper(text[i]) != key[i]) return false;
  }
  return true;
}

/* The lines of a text without their ends; a line ends at CR LF, LF or CR, the last one may have
 * no end at all. */
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

/* 1..5 when the line sets a banner line ("LINE NUMBER 3=..."), else 0. */
int BannerNumber(std::string_view line) {
  if (line.size() < kBannerKeyLength || !StartsWithKey(line, kBannerPrefix)) return 0;
  const char digit = line[kBannerPrefix.size()];
  if (digit < '1' || digit > '5' || line[kBannerKeyLength - 1] != '=') return 0;
  return digit - '0';
}

std::string CentredBanner(std::string_view text) {
  text = text.substr(0, kBannerWidth);
  return std::string((kBannerWidth - text.size()) / 2, ' ') + std::string(text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* The number at the start of the text (leading blanks, tabs and line feeds skipped; an optional
 * sign, digits and at most one point), rounded to the nearest whole number with a half going to
 * the even neighbour; 0 when the text holds no number. A number beyond 16 bits gives 0, which no
 * range admits. */
int LeadingWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Saturates far above 16 bits so that a line of a million digits cannot overflow.
  constexpr std::int64_t kTooLarge = 1'000'000;
  std::int64_t whole = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    whole = std::min(whole * 10 + (text[i] - '0'), kTooLarge);
  }
  int firstDecimal = 0;
  bool restNonZero = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && IsDigit(text[i])) firstDecimal = text[i++] - '0';
    for (; i < text.size() && IsDigit(text[i]); ++i) restNonZero = restNonZero || text[i] != '0';
  }
  if (firstDecimal > 5 || (firstDecimal == 5 && (restNonZero || whole % 2 == 1))) ++whole;
  const std::int64_t value = negative ? -whole : whole;
  return value < INT16_MIN || value > INT16_MAX ? 0 : static_cast<int>(value);
}

void ApplyLine(std::string_view line, Settings& s) {
  std::string_view trimmed = line;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (trimmed.size() == 23 && StartsWithKey(trimmed, "PERSISTENT PASSWORDS=NO")) {
    s.PersistentPasswords = false;
  } else if (const int banner = BannerNumber(line); banner != 0) {
    s.BannerLines[banner - 1] = CentredBanner(line.substr(kBannerKeyLength));
  } else if (StartsWithKey(line, kMemoLimitKey)) {
    s.MemoLimit = LeadingWholeNumber(line.substr(kMemoLimitKey.size()));
  } else if (StartsWithKey(line, kPayedToLimitKey)) {
    s.PayedToLimit = LeadingWholeNumber(line.substr(kPayedToLimitKey.size()));
  } else if (StartsWithKey(line, kCheckViewKey)) {
    s.CheckView = UpperText(line.substr(kCheckViewKey.size()));
  }
}

/* The "LINE NUMBER " lines of the old file to write again, in their order. Up to five are kept as
 * they are; beyond five only the line that decides each banner (the last one for its number) is
 * kept, so that saving never changes the banners the file shows. */
std::vector<std::string_view> CarriedBannerLines(std::string_view oldText) {
  std::vector<std::string_view> found;
  for (std::string_view line : SplitLines(oldText)) {
    if (StartsWithKey(line, kBannerPrefix)) found.push_back(line);
  }
  if (found.size() <= kMaxCarriedBanners) return found;
  std::vector<std::string_view> deciding;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const int number = BannerNumber(found[i]);
    if (number == 0) continue;
    bool last = true;
    for (std::size_t j = i + 1; j < found.size() && last; ++j) last = BannerNumber(found[j]) != number;
    if (last) deciding.push_back(found[i]);
  }
  return deciding;
}

}  // namespace

void LoadSettings(const std::filesystem::path& path, Settings& s) {
  std::string text;
  if (!ReadWholeFile(path, text)) return;
  for (std::string_view line : SplitLines(text)) ApplyLine(line, s);
}

void ApplySettingRanges(Settings& s) {
  auto inRange = [](int limit) { return limit >= 10 && limit <= 50; };
  if (!inRange(s.MemoLimit)) s.MemoLimit = 30;
  if (!inRange(s.PayedToLimit)) s.PayedToLimit = 30;
  if (s.CheckView != "PAYED TO" && s.CheckView != "MEMO" && s.CheckView != "P/M") {
    s.CheckView = "PAYED TO";
  }
}

FileResult SaveSettings(const std::filesystem::path& path, const Settings& s) {
  std::string old;
  std::error_code ec;
  std::string kind;
  if (std::filesystem::exists(path, ec) && !ReadWholeFile(path, old, &kind)) {
    if (!kind.empty()) return {"The settings file is " + kind + ", not a regular file."};
    return {"cannot read the old settings file"};
  }
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  for (std::string_view banner : CarriedBannerLines(old)) line(banner);
  line(s.PersistentPasswords ? "persistent passwords=yes" : "persistent passwords=no");
  line("memo limit=" + std::to_string(s.MemoLimit));
  line("payed to limit=" + std::to_string(s.PayedToLimit));
  line("check view=" + s.CheckView);
  return ReplaceFileAtomically(path, out, 0600, nullptr, true);
}

}  // namespace balanz::core
