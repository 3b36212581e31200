// The usage lines and --help, made from the table of commands.
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "core/state.h"
#include "encoding/visible.h"

namespace balanz::cli {
namespace {

constexpr std::size_t kWidth = 79;    // the widest line
constexpr std::size_t kColumn = 23;   // where the text of an option starts

/* Appends the words from column `at` of the line, one blank between two, a word that would pass
 * kWidth on a new line from column `indent`; then ends the line. */
void AppendWrapped(std::string& out, std::size_t at, std::size_t indent, std::span<const std::string_view> words) {
  bool first = true;
  for (std::string_view word : words) {
    if (!first && at + 1 + word.size() > kWidth) {
      out += '\n';
      out.append(indent, ' ');
      at = indent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    first = false;
  }
  out += '\n';
}

/* Appends one entry of a two-column list: `left` as it is, then `text` from `column` on, its
 * words wrapped at kWidth with every further line starting at `column`. When `left` leaves no two
 * blanks before the column, the text starts on the next line. */
void AppendColumns(std::string& out, std::string_view left, std::size_t column, std::string_view text) {
  out += left;
  std::size_t at = left.size();
  if (at + 2 > column) {
    out += '\n';
    at = 0;
  }
  out.append(column - at, ' ');
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t space = text.find(' ', i);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end == text.size() ? end : end + 1;
  }
  AppendWrapped(out, column, column, words);
}

/* An option as the usage shows it: "FILE", "[--format csv|qif]", "[--output FILE]",
 * "[--dry-run]"; an option and the one it needs, given right after it, as one. */
std::string UsageOf(const Option& o, const Option* next) {
  if (o.IsOperand()) return std::string(o.name);
  std::string text = "[" + std::string(o.name);
  if (!o.value.empty()) text += " " + std::string(o.choices.empty() ? o.value : o.choices);
  if (next && o.needs == next->name) text += " " + std::string(next->name) + " " + std::string(next->value);
  return text + "]";
}

/* The usage pieces of a command, in the order of its table. */
std::vector<std::string> UsagePieces(const Command& c) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < c.options.size(); ++i) {
    const Option* next = i + 1 < c.options.size() ? &c.options[i + 1] : nullptr;
    pieces.push_back(UsageOf(c.options[i], next));
    if (next && c.options[i].needs == next->name) ++i;
  }
  if (c.csvOptions) pieces.emplace_back("[CSV options]");
  return pieces;
}

/* The pieces after the prefix, wrapped at kWidth under the first piece. */
void AppendUsageLine(std::string& out, const std::string& prefix, const std::vector<std::string>& pieces) {
  out += prefix;
  if (!pieces.empty()) out += ' ';
  const std::vector<std::string_view> words(pieces.begin(), pieces.end());
  AppendWrapped(out, prefix.size() + 1, prefix.size() + 1, words);
}

/* "--format FORMAT": the option with what it takes. */
std::string Named(const Option& o) {
  return o.value.empty() ? std::string(o.name) : std::string(o.name) + " " + std::string(o.value);
}

/* The options at the indent, those in a row with the same text listed together above it. */
void AppendOptions(std::string& out, std::span<const Option> options, std::string_view indent) {
  for (std::size_t i = 0; i < options.size();) {
    std::size_t end = i + 1;
    while (end < options.size() && options[end].help == options[i].help) ++end;
    std::string names;
    for (std::size_t k = i; k < end; ++k) names += (k > i ? ", " : "") + Named(options[k]);
    if (end - i == 1) {
      AppendColumns(out, std::string(indent) + names, kColumn, options[i].help);
    } else {
      // The names themselves wrapped as a list, the text on the line after them.
      std::string list;
      AppendColumns(list, "", indent.size(), names);
      out += list;
      AppendColumns(out, "", kColumn, options[i].help);
    }
    i = end;
  }
}

constexpr std::string_view kAbout =
    "A full-screen, keyboard-only checkbook register for one checking account.\n"
    "Without a command it opens the checkbook in the terminal (80 x 25 or larger).\n";

constexpr std::string_view kFiles =
    "Files: a copy of the program in a folder of its own keeps its checkbook and\n"
    "settings beside itself; an installed program keeps each user's in\n"
    "$XDG_DATA_HOME/balanz and $XDG_CONFIG_HOME/balanz (~/.local/share/balanz and\n"
    "~/.config/balanz when unset). In use now:\n";

constexpr std::string_view kTail = R"(
Environment:
  BALANZ_PRINTER       where the register is printed: lp:NAME (a print queue),
                       a device under /dev/ or a file; unset: the default queue
  XDG_DATA_HOME, XDG_CONFIG_HOME, HOME
                       where an installed program keeps the files
  TERM, LANG, LC_CTYPE, LC_ALL
                       how the screen is drawn

Exit status: 0 done; 1 a failure, told in one line on standard error, or a
statement that does not reconcile; 2 a usage error.

See balanz(1) for more.
)";

constexpr std::string_view kKeysInForms =
    "In a form Enter takes a field and Esc leaves without saving; Up or Down lists\n"
    "earlier payees or memos. Menus and dialogs take the arrows, Enter and Esc.\n";

void AppendCommands(std::string& out) {
  out += "Commands (they never take the terminal over):\n";
  for (const Command& c : Commands()) {
    std::string head = "  " + std::string(c.name);
    for (const Option& o : c.options)
      if (o.IsOperand()) head += " " + std::string(o.name);
    AppendColumns(out, head, kColumn, c.help);
    AppendOptions(out, c.options, "    ");
    if (c.csvOptions) out += "    and the CSV options\n";
  }
}

/* The keys in the order given, those that do the same on one line, then what the loop and the
 * terminal take besides. */
void AppendKeys(std::string& out, const KeyList& keys) {
  constexpr std::size_t kKeyColumn = 27;
  std::vector<bool> listed(keys.size(), false);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (listed[i]) continue;
    std::string names = "  ";
    for (std::size_t k = i; k < keys.size(); ++k) {
      if (keys[k].second != keys[i].second) continue;
      if (k > i) names += ", ";
      names += keys[k].first;
      listed[k] = true;
    }
    AppendColumns(out, names, kKeyColumn, keys[i].second);
  }
  out += kKeysInForms;
}

void AppendFilesInUse(std::string& out, const core::Environment& env, const std::string& checkbook) {
  out += kFiles;
  std::string error;
  const core::Paths paths = PathsNamed(env, checkbook, error);
  if (!error.empty()) {
    out += "  (" + encoding::VisibleText(error) + ")\n";
    return;
  }
  out += "  checkbook  " + encoding::VisibleText(paths.data.string()) + "\n";
  out += "  settings   " + encoding::VisibleText(paths.settings.string()) + "\n";
  out += "  password   ";
  out += paths.password.empty() ? "inside the program file " + encoding::VisibleText(paths.program.string())
                                : encoding::VisibleText(paths.password.string());
  out += "\n";
  out += "  state      " + encoding::VisibleText(core::StatePathFor(paths.data).string()) + "\n";
}

}  // namespace

void WriteUsage(std::ostream& out) {
  std::string text = "Usage: balanz [CHECKBOOK]\n";
  for (const Command& c : Commands())
    AppendUsageLine(text, "       balanz [CHECKBOOK] " + std::string(c.name), UsagePieces(c));
  text += "       balanz --help | --version\n";
  out << text;
}

void WriteHelp(std::ostream& out, const core::Environment& env, const KeyList& keys, const std::string& checkbook) {
  WriteUsage(out);
  std::string text = "\n";
  text += kAbout;
  text += "\n";
  AppendCommands(text);
  text += "\nOptions:\n";
  AppendOptions(text, LineOptions(), "  ");
  text += "CSV options, for import and reconcile:\n";
  AppendOptions(text, CsvOptions(), "  ");
  if (!keys.empty()) {
    text += "\nRegister keys:\n";
    AppendKeys(text, keys);
  }
  text += "\n";
  AppendFilesInUse(text, env, checkbook);
  text += kTail;
  out << text;
}

}  // namespace balanz::cli
