#include "shell/ui.h"

#include <algorithm>
#include <vector>

#include "console/clock.h"

namespace balanz {

void RefreshClock(App& app) { console::RefreshClock(app.scr, app.io.clock.CurrentTime(), app.lastClockTime); }

void ReshowClock(App& app) {
  app.lastClockTime.clear();
  RefreshClock(app);
}

void SavedScreen::Restore() {
  if (!armed_) return;
  armed_ = false;
  s_.RestoreRect(r_, b_);
  if (app_) ReshowClock(*app_);
}

console::KeyCode PollWithClock(App& app) {
  const console::KeyCode k = app.io.con.PollKey();
  RefreshClock(app);
  return k;
}

std::int16_t NowStamp(App& app) {
  const std::string t = app.io.clock.CurrentTime();
  auto two = [&](std::size_t i) { return t.size() > i + 1 ? (t[i] - '0') * 10 + (t[i + 1] - '0') : 0; };
  const std::int32_t secs = two(0) * 3600 + two(3) * 60 + two(6);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(secs & 0xFFFF));
}

void DrawFramedBox(console::Screen& s, int top, int left, int inner, std::initializer_list<std::string_view> lines,
                   console::Attr a) {
  const std::size_t width = static_cast<std::size_t>(std::max(0, inner));
  auto edge = [&](unsigned char l, unsigned char r) {
    std::string t(1, static_cast<char>(l));
    t.append(width, static_cast<char>(196));
    t += static_cast<char>(r);
    return t;
  };
  int row = top;
  s.PrintAt(edge(218, 191), row++, left, a);
  for (std::string_view text : lines) {
    std::string line(1, static_cast<char>(179));
    line += text.substr(0, width);
    line.resize(width + 1, ' ');
    line += static_cast<char>(179);
    s.PrintAt(line, row++, left, a);
  }
  s.PrintAt(edge(192, 217), row, left, a);
}

void WaitForAnyKey(App& app) {
  app.io.con.DiscardWaitingKeys();
  while (PollWithClock(app) == console::key::None) {
  }
}

bool AskYesNo(App& app) {
  for (;;) {
    const console::KeyCode k = PollWithClock(app);
    if (k == 'Y' || k == 'y') return true;
    if (k == console::key::Esc || k == 'N' || k == 'n') return false;
  }
}

void ShowAttentionBox(App& app, std::initializer_list<std::string_view> lines) {
  SavedScreen saved(app, app.screenSave);
  console::DialogFrame(app.scr, 8, 25, 15, 55, 7, 0, "Attention!", "Press Any Key");
  int row = 9;
  for (std::string_view line : lines) {
    if (row > 14) break;
    app.scr.PrintAt(line.substr(0, 27), row++, 27, 7);
  }
  WaitForAnyKey(app);
}

void DrawProgressBox(console::Screen& s, std::string_view text, console::Attr a) {
  std::string line(1, ' ');
  line += text.substr(0, 22);
  DrawFramedBox(s, 11, 28, 24, {line, ""}, a);
}

void DrawProgressBar(console::Screen& s, std::int64_t done, std::int64_t total, console::Attr a) {
  if (total <= 0) return;
  const std::int64_t n = std::clamp<std::int64_t>(22 * done / total, 0, 22);
  if (n > 0) s.PrintAt(std::string(static_cast<std::size_t>(n), static_cast<char>(178)), 13, 30, a);
}

core::Progress ProgressOnScreen(App& app, console::Attr a) {
  return [&app, a, shown = std::int64_t{0}](std::int64_t done, std::int64_t total) mutable {
    const std::int64_t length = total > 0 ? 22 * done / total : 0;
    if (length != shown) {
      shown = length;
      DrawProgressBar(app.scr, done, total, a);
    }
    return app.io.con.KeepWorking();
  };
}

void EndNow() { throw console::QuitRequest{}; }

namespace {

std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    std::string word(text.substr(i, j - i));
    i = j;
    if (word.empty()) break;
    while (word.size() > width) {
      if (!line.empty()) { lines.push_back(line); line.clear(); }
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) line = word;
    else if (line.size() + 1 + word.size() <= width) line += " " + word;
    else { lines.push_back(line); line = word; }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void ShowFailureBox(App& app, std::string_view what, std::string_view reason) {
  std::vector<std::string> lines = Wrap(what, 27);
  for (auto& l : Wrap(reason, 27)) lines.push_back(l);
  lines.resize(6);
  for (std::string& l : lines) {
    l.resize(27, ' ');
    // Text from the system (an error message) is shown as plain code page 437 bytes only.
    for (char& c : l)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  ShowAttentionBox(app, {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]});
}

}  // namespace balanz
