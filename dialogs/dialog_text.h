// The fixed texts of the pulldown menus, the Configure and Filters dialogs, Help and About,
// in code page 437 bytes.
#pragma once

#include <array>
#include <string_view>

namespace balanz::dialogs::text {

/* A menu item and the zero-based place of its hot letter in the text. */
struct MenuItemText {
  std::string_view text;
  int hot = 0;
};

/* A menu: its title on the bar and up to six items (an empty text ends the list). */
struct MenuTexts {
  std::string_view title;
  std::array<MenuItemText, 6> items;
};

inline constexpr std::array<MenuTexts, 7> kMenus = {{
    {"Edit",
     {{{"Edit This Entry        <Enter>", 0},
       {"Delete This Entry     <Delete>", 0},
       {"Move To The Beginning   <Home>", 12},
       {"Move To The End          <End>", 0},
       {"Move Up One Page     <Page Up>", 5},
       {"Move Down One Page <Page Down>", 14}}}},
    {"Entries",
     {{{"Deposit                      <F2>", 0},
       {"Automatic Teller Machine     <F3>", 0},
       {"Check                        <F4>", 0},
       {"Service Charge               <F5>", 0},
       {"Electronic Transfer of Funds <F6>", 0}}}},
    {"Totals", {{{"Debits <F10>", 0}, {"Credits <F8>", 0}, {"Overall <F9>", 0}}}},
    {"Reports", {{{"Checkbook Register", 0}}}},
    {"Utilities",
     {{{"Set Password", 4}, {"Apply Filters <F7>", 0}, {"Configure Balanz!", 0}, {"Sort Data File By Date", 0}}}},
    {"Quit", {{{"Quit Balanz! <Esc>", 0}}}},
    {"Help", {{{"General <F1>", 0}, {"About Balanz!", 0}}}},
}};

/* Configure: the labels of rows 9 to 12 and the two action lines of rows 14 and 15. */
inline constexpr std::array<std::string_view, 4> kConfigureLabels = {
    "Persistent Passwords:", "       Maximum Memos:", "     Maximum Payedto:", "          Check View:"};
inline constexpr std::string_view kConfigureSave = " Save Changes to INI File";
inline constexpr std::string_view kConfigureAbandon = "     Abandon Changes";

/* Filters: the lines of rows 8 to 12, then those of rows 14 and 15. */
inline constexpr std::array<std::string_view, 5> kFilterLabels = {
    "       Show Deposits:", "           Show ATMs:", "         Show Checks:", "Show Service Charges:",
    "           Show ETFs:"};
inline constexpr std::string_view kFiltersApply = "      Apply Filters  ";
inline constexpr std::string_view kFiltersQuit = "           Quit      ";

/* Help: rows 5 and 7 to 17 (row 6 is a rule of 52 characters 196). 24 and 25 are the arrows. */
inline constexpr std::string_view kHelpHeading = "   Key                    Function";
inline constexpr std::array<std::string_view, 11> kHelpLines = {
    "<Delete>  Delete the currently selected entry.",
    " <Home>   Select the first entry in the checkbook.",
    "    \x18" "     Move to the previous entry.",
    " <Pg Up>  Move up one page.",
    "  <End>   Select the last entry in the checkbook.",
    "    \x19" "     Move to the next entry.",
    " <Pg Dn>  Move down one page.",
    " <Enter>  Edit the currently selected entry.",
    "  <Esc>   Exit Balanz!",
    " <Space>  Determine if entry is included in balance.",
    "  <Alt>   Access pulldown menus.",
};

/* About: rows 8 to 13, each centred on the box. */
inline constexpr std::array<std::string_view, 6> kAboutLines = {
    "BALANZ! is",
    "copyright (c) 2026 by",
    "the BALANZ! developers.",
    "Questions and bug reports are",
    "welcome on the issue tracker",
    "of the project's repository.",
};

}  // namespace balanz::dialogs::text
