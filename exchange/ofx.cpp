// OFX 1 (SGML), OFX 2 (XML) and QFX. The file's own text is read first (its structure, and every
// field as written, by the rules every reader shares); the OFX library, loaded the first time a
// file is read, must then read the same transactions from it, or the file is refused. The register
// itself never needs the library, so a plain start neither loads nor waits for it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <libofx/libofx.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/bank.h"
#include "exchange/fields.h"
#include "exchange/ofx_scan.h"
#include "exchange/private_temp.h"

#ifndef BALANZ_OFX_LIBRARY
#define BALANZ_OFX_LIBRARY ""
#endif

namespace balanz::exchange {
namespace {

// An OFX amount may have a decimal point or a decimal comma; the balance is read as the
// transactions are.
constexpr char kOfxDecimalMark = 0;

struct OfxLibrary {
  decltype(&libofx_get_new_context) newContext = nullptr;
  decltype(&libofx_free_context) freeContext = nullptr;
  decltype(&libofx_proc_file) procFile = nullptr;
  decltype(&ofx_set_transaction_cb) setTransactionCb = nullptr;
  std::string error;
};

void Load(OfxLibrary& lib) {
  if (std::strlen(BALANZ_OFX_LIBRARY) == 0) {
    lib.error = "this build has no OFX library";
    return;
  }
  void* h = ::dlopen(BALANZ_OFX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // The package to install is named when the build knew it.
    lib.error =
        std::string("the OFX library cannot be loaded (") + BALANZ_OFX_LIBRARY +
        (std::strlen(BALANZ_OFX_PACKAGE) ? std::string(", from the Debian package ") + BALANZ_OFX_PACKAGE : "") + ")";
    return;
  }
  auto sym = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
    if (!fn) lib.error = std::string("the OFX library lacks ") + name;
  };
  sym(lib.newContext, "libofx_get_new_context");
  sym(lib.freeContext, "libofx_free_context");
  sym(lib.procFile, "libofx_proc_file");
  sym(lib.setTransactionCb, "ofx_set_transaction_cb");
  // The library prints its own messages on the standard streams unless told not to; every
  // problem that matters is reported here instead.
  for (const char* flag : {"ofx_PARSER_msg", "ofx_DEBUG_msg", "ofx_DEBUG1_msg", "ofx_DEBUG2_msg", "ofx_DEBUG3_msg",
                           "ofx_DEBUG4_msg", "ofx_DEBUG5_msg", "ofx_STATUS_msg", "ofx_INFO_msg", "ofx_WARNING_msg",
                           "ofx_ERROR_msg", "ofx_show_position"}) {
    if (auto* v = static_cast<int*>(::dlsym(h, flag))) *v = 0;
  }
}

const OfxLibrary& Library() {
  static OfxLibrary lib;
  static std::once_flag once;
  std::call_once(once, [] { Load(lib); });
  return lib;
}

int OnTransaction(const OfxTransactionData d, void* p) {
  auto& ids = *static_cast<std::vector<std::string>*>(p);
  ids.emplace_back(d.fi_id_valid ? std::string(d.fi_id, strnlen(d.fi_id, sizeof d.fi_id)) : std::string());
  return 0;
}

// The library's time grows faster than its input, so a large file is given to it in pieces of
// this many transactions: each piece the whole file but for the other pieces' transactions.
constexpr std::size_t kPieceTransactions = 1000;

// The transactions' ids as the library reads them from the file at path, in file order.
void LibraryIds(const OfxLibrary& lib, const std::string& path, std::vector<std::string>& ids) {
  LibofxContextPtr ctx = lib.newContext();
  lib.setTransactionCb(ctx, &OnTransaction, &ids);
  lib.procFile(ctx, path.c_str(), AUTODETECT);
  lib.freeContext(ctx);
}

// The file with only the transactions from `first` to before `last` in it.
std::string Piece(std::string_view bytes, const OfxScan& scan, std::size_t first, std::size_t last) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < scan.spans.size(); ++i) {
    const auto [from, to] = scan.spans[i];
    out.append(bytes.substr(at, (i >= first && i < last ? to : from) - at));
    at = to;
  }
  out.append(bytes.substr(at));
  return out;
}

bool WritePrivate(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && done == text.size();
}

// The library must find the transactions the file's text holds, in the same order.
void CrossCheck(const std::string& path, std::string_view bytes, const OfxScan& scan, std::vector<Problem>& problems) {
  const OfxLibrary& lib = Library();
  if (!lib.error.empty()) return problems.push_back({"file", lib.error});
  PrivateTempFolder temp;  // the library's working copies of the statement go there, and go
  if (!temp.error().empty()) return problems.push_back({"file", temp.error()});
  std::vector<std::string> ids;
  const std::size_t count = scan.transactions.size();
  if (count <= kPieceTransactions) {
    LibraryIds(lib, path, ids);
  } else {
    const std::filesystem::path piece = temp.path() / "piece.ofx";
    for (std::size_t first = 0; first < count; first += kPieceTransactions) {
      if (!WritePrivate(piece, Piece(bytes, scan, first, first + kPieceTransactions)))
        return problems.push_back({"file", "cannot write a working copy in " + temp.path().string()});
      LibraryIds(lib, piece.string(), ids);
    }
  }
  for (std::size_t i = 0; i < count && i < ids.size(); ++i) {
    if (ids[i] != scan.transactions[i].id)
      return problems.push_back({scan.transactions[i].where, "the OFX library reads this transaction differently"});
  }
  if (ids.size() != count)
    problems.push_back({"file", "the OFX library reads " + std::to_string(ids.size()) +
                                    " transactions where the file holds " + std::to_string(count)});
}

BankAccount AccountOf(const OfxStatementText& text, std::vector<Problem>& problems) {
  BankAccount a = text.account;
  if (!text.balance.empty()) {
    if (auto c = ParseAmount(text.balance, kOfxDecimalMark)) a.endingBalance = *c;
    else problems.push_back({"statement", "the ledger balance \"" + text.balance + "\" cannot be read"});
  }
  const std::string& when = !text.balanceDate.empty() ? text.balanceDate : text.end;
  if (!when.empty()) {
    if (auto d = ParseOfxDate(when)) a.balanceDate = *d;
    else problems.push_back({"statement", NoDateProblem("the balance date", when)});
  }
  if (!text.start.empty()) {
    if (auto d = ParseOfxDate(text.start)) a.firstDay = *d;
    else problems.push_back({"statement", NoDateProblem("the start date", text.start)});
  }
  return a;
}

// Two transactions of one account with one id are one transaction sent twice, or a damaged file.
void CheckIdsDistinct(const OfxScan& scan, std::vector<Problem>& problems) {
  std::vector<std::pair<std::string, std::string>> seen;
  for (const RawTransaction& t : scan.transactions) {
    if (!t.id.empty()) seen.emplace_back(t.account + '\n' + t.id, t.where);
  }
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].first == seen[i - 1].first)
      problems.push_back({seen[i].second, "the same transaction id as " + seen[i - 1].second});
}

}  // namespace

Statement ReadOfx(const std::string& path, std::string_view bytes) {
  Statement st;
  const OfxScan scan = ScanOfx(bytes);
  st.problems = scan.problems;
  if (st.problems.empty() && scan.statements.empty())
    st.problems.push_back({"file", "the file holds no bank statement"});
  if (!st.problems.empty()) return st;
  CrossCheck(path, bytes, scan, st.problems);
  CheckIdsDistinct(scan, st.problems);
  for (const OfxStatementText& s : scan.statements) st.accounts.push_back(AccountOf(s, st.problems));
  FieldRules rules;
  rules.dateForm = DateForm::Ofx;
  rules.decimalMark = kOfxDecimalMark;
  for (const RawTransaction& raw : scan.transactions) TakeTransaction(st, raw, rules);
  return st;
}

}  // namespace balanz::exchange
