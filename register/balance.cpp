// The register index, the in-balance marks, the filters and the account balance.
#include "register/balance.h"

#include <limits>
#include <string>
#include <vector>

#include "console/money.h"
#include "register/display.h"
#include "register/ui.h"

namespace balanz::regscreen {
namespace {

constexpr std::string_view kProgressText = "One Moment Please ....";
constexpr std::size_t kAmountOffset = 84;  // of the 32-bit amount within a record

/* Draws the progress bar of a full pass, only when its length changes (the screen looks the same
 * as drawing it for every record, at a twentieth of the writes for a large file). */
class ProgressBar {
 public:
  ProgressBar(console::Screen& s, std::int64_t total, console::Attr a) : s_(s), total_(total), a_(a) {}
  void Step(std::int64_t done) {
    const std::int64_t length = total_ > 0 ? 22 * done / total_ : 0;
    if (length == shown_) return;
    shown_ = length;
    DrawProgressBar(s_, done, total_, a_);
  }

 private:
  console::Screen& s_;
  std::int64_t total_;
  console::Attr a_;
  std::int64_t shown_ = 0;
};

/* Reads every record into the record buffer, in file order, under the progress box; the screen
 * is put back afterwards. */
template <class PerRecord>
void FullPass(App& app, console::Attr attr, PerRecord perRecord) {
  const std::int64_t n = app.data.EntryCount();
  SavedScreen saved(app, app.screenSave);
  DrawProgressBox(app.scr, kProgressText, attr);
  ProgressBar bar(app.scr, n, attr);
  for (std::int64_t r = 1; r <= n; ++r) {
    bar.Step(r);
    app.data.ReadInto(r, app.record);
    perRecord(r, app.record);
  }
}

bool ListsKind(const core::Filters& f, core::EntryKind kind) {
  switch (kind) {
    case core::EntryKind::Deposit: return f.ShowDeposits;
    case core::EntryKind::ETF: return f.ShowETFs;
    case core::EntryKind::ATM: return f.ShowATMs;
    case core::EntryKind::ServiceCharge: return f.ShowServiceCharges;
    case core::EntryKind::Check: return f.ShowCheckEntries;
  }
  return true;
}

/* The file's bytes with the amount of record r (1-based) replaced. */
void PatchAmount(std::string& bytes, std::int64_t r, std::int32_t amount) {
  const std::size_t at = static_cast<std::size_t>(r - 1) * core::kRecordSize + kAmountOffset;
  const auto u = static_cast<std::uint32_t>(amount);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

std::int64_t BalanceEffect(const core::EntryRecord& r) {
  const std::int64_t amount = r.Amount;
  if (core::IsCredit(r)) return amount < 0 ? -amount : amount;
  return -amount;
}

void ResetFilters(App& app) {
  app.reg.filters = core::Filters{};
  const std::int64_t n = app.data.EntryCount();
  app.reg.index.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) app.reg.index[static_cast<std::size_t>(i)] = i + 1;
  // Records beyond the end of the file always count in the balance.
  if (static_cast<std::int64_t>(app.reg.leftOut.size()) > n) app.reg.leftOut.resize(static_cast<std::size_t>(n));
}

void ClearBalanceFlags(App& app) {
  app.reg.leftOut.assign(static_cast<std::size_t>(app.data.EntryCount()), 0);
  app.scr.PrintAt("OFF", 9, 13, 7);
}

void ShowFilterIndicator(App& app) {
  if (app.reg.filters.AllOn()) app.scr.PrintAt("OFF", 9, 13, 7);
  else app.scr.PrintAt("ON ", 9, 13, 135);
}

void ApplyFilters(App& app) {
  ShowFilterIndicator(app);
  std::vector<std::int64_t> listed;
  listed.reserve(static_cast<std::size_t>(app.data.EntryCount()));
  FullPass(app, 7, [&](std::int64_t r, const core::EntryRecord& rec) {
    if (ListsKind(app.reg.filters, core::KindByMarker(rec))) listed.push_back(r);
  });
  app.reg.index = std::move(listed);
  app.view = RegisterView{1, 1, 1};
  ShowPage(app, app.reg.Count() > 0 ? 1 : 0);
}

void RecomputeBalance(App& app) {
  std::vector<std::int64_t> negativeDeposits;
  app.reg.AccountBalance = 0;
  FullPass(app, 112, [&](std::int64_t r, const core::EntryRecord& rec) {
    if (rec.CheckNumber > app.reg.MaxCheckNumber) app.reg.MaxCheckNumber = rec.CheckNumber;
    if (!app.reg.InBalance(r)) return;
    // The most negative amount has no positive counterpart in 32 bits: it is counted by its
    // magnitude but left as it is in the file.
    if (core::IsCredit(rec) && rec.Amount < 0 && rec.Amount != std::numeric_limits<std::int32_t>::min())
      negativeDeposits.push_back(r);
    app.reg.AccountBalance += BalanceEffect(rec);
  });
  // Deposits stored with a negative amount are stored as their magnitude, in one atomic rewrite.
  // The failure box comes after the progress box is gone, as it saves the screen itself.
  if (!negativeDeposits.empty()) {
    std::string bytes = app.data.Bytes();
    for (std::int64_t r : negativeDeposits) PatchAmount(bytes, r, -app.data.Read(r).Amount);
    if (core::FileResult res = app.data.ReplaceBytes(std::move(bytes)); !res)
      ShowFailureBox(app, "A negative deposit amount could not be made positive in the data file.", res.error);
  }
  ShowBalance(app);
}

void ShowBalance(App& app) {
  std::string text = console::BalancePanelText(app.reg.AccountBalance, 10);
  text.resize(10, ' ');
  app.scr.PrintAt(text, 9, 46, 112);
}

void ToggleInBalance(App& app) {
  const std::int64_t position = app.view.CurrentIndex;
  if (position < 1 || position > app.reg.Count()) return;
  const std::int64_t r = app.reg.RecordAt(position);
  app.record = app.data.Read(r);
  const int row = static_cast<int>(app.view.HighlightRow + 13);
  if (!app.reg.InBalance(r)) {
    app.scr.PrintAt(std::string(1, static_cast<char>(254)), row, 1, 112);
    app.reg.SetInBalance(r, true);
    app.reg.AccountBalance += BalanceEffect(app.record);
  } else {
    app.scr.PrintAt(" ", row, 1, 112);
    app.reg.SetInBalance(r, false);
    app.reg.AccountBalance -= BalanceEffect(app.record);
  }
  ShowBalance(app);
}

}  // namespace balanz::regscreen
