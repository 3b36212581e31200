#include "exchange/statement_file.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "core/atomic_file.h"
#include "encoding/ascii.h"
#include "encoding/visible.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

// The text of a QIF or CSV file as UTF-8, its byte order mark left out.
std::string TextOfFile(std::string_view bytes, const std::string& encoding) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (encoding == "utf-8") return std::string(bytes);
  if (encoding == "windows-1252") return Windows1252ToUtf8(bytes);
  return TextAsUtf8(bytes);
}

}  // namespace

Format DetectFormat(const std::filesystem::path& file, const std::string& bytes) {
  const std::string head = encoding::AsciiUpper(std::string_view(bytes).substr(0, 4096));
  if (head.find("OFXHEADER") != std::string::npos || head.find("<OFX>") != std::string::npos) return Format::Ofx;
  const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first != std::string::npos && head[first] == '!') return Format::Qif;
  const std::string ext = encoding::AsciiLower(file.extension().string());
  if (ext == ".ofx" || ext == ".qfx") return Format::Ofx;
  if (ext == ".qif") return Format::Qif;
  return Format::Csv;
}

const char* FormatName(Format f) {
  switch (f) {
    case Format::Csv: return "CSV";
    case Format::Qif: return "QIF";
    case Format::Ofx: return "OFX";
    case Format::Qfx: return "QFX";
    default: return "";
  }
}

bool ReadStatement(const StatementRequest& request, Statement& st, Format& used, std::string_view refused,
                   std::ostream& err) {
  const std::filesystem::path& file = request.file;
  const CsvOptions& csv = request.csv;
  std::string bytes;
  if (!core::ReadWholeFile(file, bytes)) {
    err << "balanz: cannot read " << encoding::VisibleText(file.string()) << ": " << std::strerror(errno) << refused
        << "\n";
    return false;
  }
  used = request.format == Format::Auto ? DetectFormat(file, bytes) : request.format;
  if (used == Format::Ofx || used == Format::Qfx) st = ReadOfx(file.string(), bytes);
  else if (used == Format::Qif) st = ReadQif(TextOfFile(bytes, csv.encoding), csv.dateOrder);
  else st = ReadCsv(TextOfFile(bytes, csv.encoding), csv);
  SelectAccount(st, request.account);
  if (st.problems.empty()) return true;
  for (const auto& p : st.problems)
    err << "balanz: " << encoding::VisibleText(file.string()) << ": " << encoding::VisibleText(p.where) << ": "
        << encoding::VisibleText(p.what) << "\n";
  if (!refused.empty()) err << "balanz: " << refused.substr(2) << "\n";
  return false;
}

bool StatementOptionsValid(const char* command, Format format, const CsvOptions& csv, std::ostream& err) {
  if (format == Format::Journal) {
    err << "balanz: " << command << " reads ofx, qfx, qif or csv\n";
    return false;
  }
  if (!ValidDateOrder(csv.dateOrder)) {
    err << "balanz: the date order is mdy, dmy or ymd\n";
    return false;
  }
  return true;
}

}  // namespace balanz::exchange
