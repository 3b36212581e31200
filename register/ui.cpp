#include "register/ui.h"

#include <algorithm>
#include <vector>

#include "console/clock.h"

namespace balanz {

void RefreshClock(App& app) { console::RefreshClock(app.scr, app.io.clock.CurrentTime(), app.lastClockTime); }

void SavedScreen::Restore() {
  if (!armed_) return;
  armed_ = false;
  s_.RestoreRect(console::kWholeScreen, b_);
  if (app_) {
    app_->lastClockTime.clear();
    RefreshClock(*app_);
  }
}

console::KeyCode PollWithClock(App& app) {
  const console::KeyCode k = app.io.con.PollKey();
  RefreshClock(app);
  return k;
}

std::string ReadKeyTextWithClock(App& app) {
  std::string t = app.io.con.ReadKeyText();
  RefreshClock(app);
  return t;
}

void DiscardTypeAhead(App& app) { app.io.con.DiscardWaitingKeys(); }

std::int16_t NowStamp(App& app) {
  const std::string t = app.io.clock.CurrentTime();
  auto two = [&](std::size_t i) { return t.size() > i + 1 ? (t[i] - '0') * 10 + (t[i + 1] - '0') : 0; };
  const std::int32_t secs = two(0) * 3600 + two(3) * 60 + two(6);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(secs & 0xFFFF));
}

void DrawProgressBox(console::Screen& s, std::string_view text, console::Attr a) {
  auto line = [](unsigned char l, unsigned char fill, unsigned char r) {
    std::string t(1, static_cast<char>(l));
    t.append(24, static_cast<char>(fill));
    t += static_cast<char>(r);
    return t;
  };
  s.PrintAt(line(218, 196, 191), 11, 28, a);
  std::string mid(1, static_cast<char>(179));
  mid += " ";
  mid += std::string(text).substr(0, 22);
  mid.resize(25, ' ');
  mid += static_cast<char>(179);
  s.PrintAt(mid, 12, 28, a);
  s.PrintAt(line(179, ' ', 179), 13, 28, a);
  s.PrintAt(line(192, 196, 217), 14, 28, a);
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
  SavedScreen saved(app, app.screenSave);
  std::vector<std::string> lines = Wrap(what, 27);
  for (auto& l : Wrap(reason, 27)) lines.push_back(l);
  if (lines.size() > 6) lines.resize(6);
  console::DialogFrame(app.scr, 8, 25, 15, 55, 7, 0, "Attention!", "Press Any Key");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i];
    l.resize(27, ' ');
    // Text from the system (an error message) is shown as plain code page 437 bytes only.
    for (char& c : l)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    app.scr.PrintAt(l, static_cast<int>(9 + i), 27, 7);
  }
  DiscardTypeAhead(app);
  while (ReadKeyTextWithClock(app).empty()) {
  }
}

}  // namespace balanz
