// The entries' kept state (cleared, reconciled, bank ids) beside the checkbook: it follows each
// entry through this program's own changes, comes back after another program's only to the entry
// it belongs to, and is dropped where that cannot be told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/datafile.h"
#include "core/state.h"
#include "tests/support/rig.h"
#include "tests/support/screen_tests.h"

namespace balanz::core {
namespace {

using Records = std::vector<EntryRecord>;

/* Entries 1 to 4: a check, a deposit and two ATM withdrawals alike in every byte. */
Records Start() {
  return {test::Check(101, "Acme", "03-02-1994", 2500, "Rent"), test::Deposit("03-05-1994", 100000, "Salary"),
          test::ATM("03-03-1994", 2000), test::ATM("03-03-1994", 2000)};
}

/* Entry 1 reconciled in statement 1, 2 cleared, 3 and 4 cleared with bank ids X1 and X2. */
void Mark(EntryStates& s) {
  s.AddStatement({3000, 123456});
  s.SetClearing(1, Clearing::Reconciled, 1);
  s.SetClearing(2, Clearing::Cleared);
  s.Set(3, {Clearing::Cleared, 0, "X1", "111-22"});
  s.Set(4, {Clearing::Cleared, 0, "X2", "111-22"});
}

/* Each record's state, one word each: "r1", "c", "-", with ":id" for a bank id. */
std::vector<std::string> Words(const EntryStates& s, std::int64_t records) {
  std::vector<std::string> out;
  for (std::int64_t r = 1; r <= records; ++r) {
    const EntryState e = s.Get(r);
    std::string w = e.clearing == Clearing::None ? "-" : e.clearing == Clearing::Cleared ? "c" : "r" + std::to_string(e.statement);
    if (!e.bankId.empty()) w += ":" + e.bankId;
    out.push_back(w);
  }
  return out;
}
std::vector<std::string> Words(const EntryStates& s, const DataFile& d) { return Words(s, d.EntryCount()); }

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Fixture {
  test::TempDir tmp;
  std::filesystem::path path = tmp.path() / "book.dat";
  DataFile data;
  EntryStates states;
  Fixture() {
    WriteFile(path, test::RecordsBytes(Start()));
    EXPECT_TRUE(data.Open(path));
    Mark(states);
    EXPECT_TRUE(states.Save(data));
  }
  /* What another program leaves: the states read again from the companion file. */
  std::vector<std::string> Reread() {
    EXPECT_TRUE(data.Refresh());
    EntryStates again;
    EXPECT_TRUE(again.Load(data));
    return Words(again, data);
  }
};

struct Case {
  const char* name;
  std::function<void(Fixture&)> change;
  std::vector<std::string> expected;  // in the order of the records after the change
};

TEST(EntryStates, FollowTheirEntriesOrAreDropped) {
  const EntryRecord extra = test::ETF("03-09-1994", 700, "Gas");
  const std::vector<Case> cases = {
      // This program's own changes: in memory and through the file.
      {"sort", [](Fixture& f) {
         ASSERT_TRUE(f.data.ReorderRecords({3, 4, 1, 2}));
         f.states.Follow(f.data.LastChange());
       }, {"c:X1", "c:X2", "r1", "c"}},
      {"edit", [](Fixture& f) {
         ASSERT_TRUE(f.data.Write(1, test::Check(101, "Acme", "03-02-1994", 2600, "Rent")));
         f.states.Follow(f.data.LastChange());
       }, {"r1", "c", "c:X1", "c:X2"}},
      {"delete", [](Fixture& f) {
         ASSERT_TRUE(f.data.Erase(2));
         f.states.Follow(f.data.LastChange());
       }, {"r1", "c:X1", "c:X2"}},
      {"delete one of two alike", [](Fixture& f) {
         ASSERT_TRUE(f.data.Erase(3));
         f.states.Follow(f.data.LastChange());
       }, {"r1", "c", "c:X2"}},
      {"add", [&](Fixture& f) {
         ASSERT_TRUE(f.data.Append(extra));
         f.states.Follow(f.data.LastChange());
       }, {"r1", "c", "c:X1", "c:X2", "-"}},
      {"undo of a delete", [](Fixture& f) {
         const std::string before = f.data.Bytes();
         ASSERT_TRUE(f.data.Erase(2));
         f.states.Follow(f.data.LastChange());
         ASSERT_TRUE(f.data.ReplaceBytes(before));
         f.states.FollowBytes(88, before.size() - 88, before.size());
         f.states.SetClearing(2, Clearing::Cleared);  // as the undo step keeps it
       }, {"r1", "c", "c:X1", "c:X2"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.change(f);
    EXPECT_EQ(Words(f.states, f.data), c.expected) << c.name << ", in memory";
    ASSERT_TRUE(f.states.Save(f.data)) << c.name;
    EXPECT_EQ(f.Reread(), c.expected) << c.name << ", read again";
  }
}

TEST(EntryStates, AfterAnotherProgramsChangeOnlyWhatIsCertainComesBack) {
  const EntryRecord extra = test::ETF("03-09-1994", 700, "Gas");
  const Records start = Start();
  auto bytesOf = [](const Records& r) { return test::RecordsBytes(r); };
  const std::vector<Case> cases = {
      {"outside append", [&](Fixture& f) {
         std::ofstream(f.path, std::ios::binary | std::ios::app) << bytesOf({extra});
       }, {"r1", "c", "c:X1", "c:X2", "-"}},
      {"outside insertion before every entry", [&](Fixture& f) {
         WriteFile(f.path, bytesOf({extra, start[0], start[1], start[2], start[3]}));
       }, {"-", "r1", "c", "c:X1", "c:X2"}},
      {"outside edit of an entry", [&](Fixture& f) {
         WriteFile(f.path, bytesOf({test::Check(101, "Acme", "03-02-1994", 2599, "Rent"), start[1], start[2], start[3]}));
       }, {"-", "c", "c:X1", "c:X2"}},
      {"outside replacement by rename, one entry gone", [&](Fixture& f) {
         const auto next = f.tmp.path() / "next.dat";
         WriteFile(next, bytesOf({start[3], start[2], start[0]}));
         std::filesystem::rename(next, f.path);
       }, {"c:X1", "c:X2", "r1"}},
      {"outside copy of an entry alike another: which is which cannot be told", [&](Fixture& f) {
         std::ofstream(f.path, std::ios::binary | std::ios::app) << bytesOf({start[2]});
       }, {"r1", "c", "-", "-", "-"}},
      {"the same bytes put back", [&](Fixture& f) { WriteFile(f.path, bytesOf(start)); }, {"r1", "c", "c:X1", "c:X2"}},
      // A crash after the checkbook was written and before the state file was: the old state
      // file against the new checkbook.
      {"crash between the writes of a sort", [](Fixture& f) { ASSERT_TRUE(f.data.ReorderRecords({2, 1, 4, 3})); },
       {"c", "r1", "c:X1", "c:X2"}},
      {"crash between the writes of an edit", [](Fixture& f) {
         ASSERT_TRUE(f.data.Write(2, test::Deposit("03-05-1994", 100001, "Salary")));
       }, {"r1", "-", "c:X1", "c:X2"}},
      {"crash between the writes of a delete", [](Fixture& f) { ASSERT_TRUE(f.data.Erase(1)); },
       {"c", "c:X1", "c:X2"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.change(f);
    EXPECT_EQ(f.Reread(), c.expected) << c.name;
  }
}

TEST(EntryStates, AChangeOfEntriesWithoutStateNeedsNoNewFileUnlessItIsAlikeOneWithState) {
  const Records start = {test::Check(101, "Acme", "03-02-1994", 2500, "Rent"), test::Deposit("03-05-1994", 100000, "Salary"),
                         test::ATM("03-03-1994", 2000)};
  struct Change {
    const char* name;
    std::function<FileResult(DataFile&)> make;
    bool stillWritten;
    std::vector<std::string> reread;  // what a new start finds when the file is not written again
  };
  const std::vector<Change> changes = {
      {"add", [](DataFile& d) { return d.Append(test::ETF("03-09-1994", 700, "Gas")); }, true, {"r1", "c", "-", "-"}},
      {"edit of an entry without state", [](DataFile& d) { return d.Write(3, test::ATM("03-03-1994", 2100)); }, true,
       {"r1", "c", "-"}},
      {"add of a copy of a reconciled entry", [&](DataFile& d) { return d.Append(start[0]); }, false, {}},
      {"edit into a copy of a cleared entry", [&](DataFile& d) { return d.Write(3, start[1]); }, false, {}},
      {"edit of the cleared entry", [](DataFile& d) { return d.Write(2, test::Deposit("03-05-1994", 1, "Salary")); }, false, {}},
      {"delete of an entry without state", [](DataFile& d) { return d.Erase(3); }, false, {}},
      {"sort", [](DataFile& d) { return d.ReorderRecords({1, 3, 2}); }, false, {}},
  };
  for (const Change& c : changes) {
    test::TempDir tmp;
    const auto path = tmp.path() / "book.dat";
    WriteFile(path, test::RecordsBytes(start));
    DataFile d;
    ASSERT_TRUE(d.Open(path));
    EntryStates s;
    s.AddStatement({3000, 0});
    s.SetClearing(1, Clearing::Reconciled, 1);
    s.SetClearing(2, Clearing::Cleared);
    ASSERT_TRUE(s.Save(d));
    ASSERT_TRUE(c.make(d)) << c.name;
    s.Follow(d.LastChange());
    EXPECT_EQ(s.StillWritten(d.LastChange(), d.Bytes()), c.stillWritten) << c.name;
    if (!c.stillWritten) continue;
    EntryStates again;
    ASSERT_TRUE(again.Load(d));
    EXPECT_TRUE(again.LoadedAsWritten()) << c.name;
    EXPECT_EQ(Words(again, d), c.reread) << c.name;
  }
}

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EntryStates, TheFingerprintsKeptThroughChangesWriteWhatMakingThemAllAnewWrites) {
  // The fingerprints of the records are kept from one write to the next and follow each write of
  // this program's; a stale one would name an entry by bytes it no longer has. Whatever the
  // change, the file written is the one made from the bytes themselves.
  const EntryRecord extra = test::ETF("03-09-1994", 700, "Gas");
  const Records start = Start();
  const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> cases = {
      {"edit of a reconciled entry", [](Fixture& f) {
         ASSERT_TRUE(f.data.Write(1, test::Check(101, "Acme", "03-02-1994", 2600, "Rent")));
         f.states.Follow(f.data);
       }},
      {"edit that makes an entry alike two others", [&](Fixture& f) {
         ASSERT_TRUE(f.data.Write(2, start[2]));
         f.states.Follow(f.data);
       }},
      {"add, then add of a copy of an entry alike another", [&](Fixture& f) {
         ASSERT_TRUE(f.data.Append(extra));
         f.states.Follow(f.data);
         ASSERT_TRUE(f.data.Append(start[3]));
         f.states.Follow(f.data);
       }},
      {"delete of one of two alike, then of the first", [](Fixture& f) {
         ASSERT_TRUE(f.data.Erase(3));
         f.states.Follow(f.data);
         ASSERT_TRUE(f.data.Erase(1));
         f.states.Follow(f.data);
       }},
      {"sort", [](Fixture& f) {
         ASSERT_TRUE(f.data.ReorderRecords({3, 4, 1, 2}));
         f.states.Follow(f.data);
       }},
      {"undo of a delete: the records put back, the states and fingerprints apart", [](Fixture& f) {
         const std::string before = f.data.Bytes();
         ASSERT_TRUE(f.data.Erase(2));
         f.states.Follow(f.data);
         ASSERT_TRUE(f.data.EditBytes({88, {}, std::string_view(before).substr(88, 88)}));
         f.states.FollowBytes(88, before.size() - 88, before.size());
         f.states.FollowPrints(f.data);
         f.states.SetClearing(2, Clearing::Cleared);
       }},
      {"a write whose fingerprints were not followed", [](Fixture& f) {
         ASSERT_TRUE(f.data.Write(4, test::ATM("03-03-1994", 2100)));
         f.states.Follow(f.data.LastChange());
       }},
      {"another program's change read in before a write", [&](Fixture& f) {
         WriteFile(f.path, test::RecordsBytes({start[1], start[0], start[2], start[3]}));
         ASSERT_TRUE(f.data.Refresh());
         f.states.SetClearing(1, Clearing::Cleared);
         ASSERT_TRUE(f.data.Append(extra));
         f.states.Follow(f.data);
       }},
      {"a write of the whole file", [](Fixture& f) {
         std::string bytes = f.data.Bytes();
         bytes[20] ^= 1;
         ASSERT_TRUE(f.data.ReplaceBytes(bytes));
         f.states.Follow(f.data);
       }},
  };
  for (const auto& [name, change] : cases) {
    Fixture f;
    ASSERT_TRUE(f.states.Load(f.data)) << name;
    change(f);
    ASSERT_TRUE(f.states.Save(f.data)) << name;
    EXPECT_EQ(FileText(StatePathFor(f.path)), f.states.SaveText(f.data.Bytes())) << name;
  }
}

TEST(StateReadAhead, WhatWasReadAheadCountsOnlyWhileTheFileStillHoldsIt) {
  // The state file read on its own thread, then another program at work before the first change:
  // the states are those of the state file as it is then, given to the checkbook as it is then.
  // What is read ahead keeps only what a checkbook still as the file was written for needs: for
  // one changed since, the file is read again whole.
  const Records start = Start();
  const EntryRecord extra = test::ETF("03-09-1994", 700, "Gas");
  struct Case {
    const char* name;
    std::function<void(Fixture&)> meanwhile;
    bool taken;                         // what was read ahead is used
    std::vector<std::string> expected;  // either way, the states then
  };
  auto otherStates = [](Fixture& f) {
    EntryStates other;
    other.SetClearing(4, Clearing::Cleared);
    ASSERT_TRUE(other.Save(f.data));
  };
  const std::vector<Case> cases = {
      {"nothing", [](Fixture&) {}, true, {"r1", "c", "c:X1", "c:X2"}},
      {"the checkbook changed", [&](Fixture& f) {
         WriteFile(f.path, test::RecordsBytes({extra, start[0], start[1], start[2], start[3]}));
         ASSERT_TRUE(f.data.Refresh());
       }, false, {"-", "r1", "c", "c:X1", "c:X2"}},
      {"the state file replaced", otherStates, false, {"-", "-", "-", "c"}},
      {"the state file removed", [](Fixture& f) { std::filesystem::remove(StatePathFor(f.path)); }, false,
       {"-", "-", "-", "-"}},
      {"one digit of the state file changed, its size the same", [](Fixture& f) {
         std::string text = FileText(StatePathFor(f.path));
         const std::size_t at = text.find("\n1 ") + 3;  // the first digit of entry 1's fingerprint
         text[at] = text[at] == '0' ? '1' : '0';
         WriteFile(StatePathFor(f.path), text);
       }, false, {"-", "c", "c:X1", "c:X2"}},
      {"the state file grown by a line", [](Fixture& f) {
         std::ofstream(StatePathFor(f.path), std::ios::app) << "offered 5000 100\n";
       }, false, {"r1", "c", "c:X1", "c:X2"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    StateReadAhead ahead;
    ahead.Start(f.path, f.data.EntryCount());
    ahead.Wait();
    c.meanwhile(f);
    EntryStates s;
    EXPECT_EQ(ahead.Take(s, f.data), c.taken) << c.name;
    if (!c.taken) {
      ASSERT_TRUE(s.Load(f.data)) << c.name;
    }
    EXPECT_TRUE(s.Loaded());
    EXPECT_EQ(Words(s, f.data), c.expected) << c.name;
  }
  // A state file read in many pieces when it is compared again: the same file is still taken.
  {
    test::TempDir tmp;
    const auto path = tmp.path() / "book.dat";
    Records many;
    for (int i = 0; i < 10000; ++i) many.push_back(test::ATM("03-03-1994", 100 + i));
    WriteFile(path, test::RecordsBytes(many));
    DataFile data;
    ASSERT_TRUE(data.Open(path));
    EntryStates s;
    for (std::int64_t r = 1; r <= 10000; ++r) s.SetClearing(r, Clearing::Cleared);
    ASSERT_TRUE(s.Save(data));
    ASSERT_GT(std::filesystem::file_size(StatePathFor(path)), 3u * 65536);
    StateReadAhead ahead;
    ahead.Start(path, data.EntryCount());
    EntryStates taken;
    EXPECT_TRUE(ahead.Take(taken, data));
    EXPECT_EQ(taken.StatedRecords().size(), 10000u);
  }
  // No state file when read ahead, one made since; and one that cannot be read, which the caller
  // then reads itself to say why.
  {
    Fixture f;
    std::filesystem::remove(StatePathFor(f.path));
    StateReadAhead ahead;
    ahead.Start(f.path, f.data.EntryCount());
    ahead.Wait();
    ASSERT_TRUE(f.states.Save(f.data));
    EntryStates s;
    EXPECT_FALSE(ahead.Take(s, f.data));
  }
  {
    Fixture f;
    WriteFile(StatePathFor(f.path), "not a state file\n");
    StateReadAhead ahead;
    ahead.Start(f.path, f.data.EntryCount());
    EntryStates s;
    EXPECT_FALSE(ahead.Take(s, f.data));
    EXPECT_FALSE(s.Load(f.data));
  }
}

TEST(StateWriteBehind, WritesTheStatesAsTheyWereWhenItStartedAndTellsAFailure) {
  Fixture f;
  f.states.SetClearing(2, Clearing::None);
  const std::string expected = f.states.SaveText(f.data.Bytes());
  StateWriteBehind behind;
  // The write waits, once its file is made, until the states have changed meanwhile: a mark,
  // a bank id changed and one added after the start are not in this write.
  std::atomic<bool> changed{false};
  SetWriteFaultHook([&changed](WriteStep s) {
    while (s == WriteStep::Create && !changed) std::this_thread::yield();
    return 0;
  });
  behind.Start(f.states, f.data);
  f.states.SetClearing(1, Clearing::None);
  f.states.Set(3, {Clearing::Cleared, 0, "Y9", "111-22"});
  f.states.Set(2, {Clearing::Cleared, 0, "Z7", "other"});
  changed = true;
  EXPECT_TRUE(behind.Wait());
  SetWriteFaultHook(nullptr);
  EXPECT_FALSE(behind.Busy());
  EXPECT_EQ(FileText(StatePathFor(f.path)), expected);
  struct stat st {};
  ASSERT_EQ(::stat(StatePathFor(f.path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  SetWriteFaultHook([](WriteStep s) { return s == WriteStep::Sync ? ENOSPC : 0; });
  behind.Start(f.states, f.data);
  const FileResult failed = behind.Wait();
  SetWriteFaultHook(nullptr);
  EXPECT_EQ(failed.error, std::strerror(ENOSPC));
  EXPECT_EQ(FileText(StatePathFor(f.path)), expected) << "the file before the failed write";

  // No state and no file: nothing is written.
  test::TempDir tmp;
  const auto path = tmp.path() / "book.dat";
  WriteFile(path, test::RecordsBytes(Start()));
  DataFile data;
  ASSERT_TRUE(data.Open(path));
  behind.Start(EntryStates{}, data);
  EXPECT_TRUE(behind.Wait());
  EXPECT_FALSE(std::filesystem::exists(StatePathFor(path)));
}

TEST(EntryStates, TheCompanionFileIsPrivateReadExactlyAndWrittenOnlyWhenNeeded) {
  test::TempDir tmp;
  const auto path = tmp.path() / "book.dat";
  WriteFile(path, test::RecordsBytes(Start()));
  DataFile data;
  ASSERT_TRUE(data.Open(path));
  EntryStates s;
  ASSERT_TRUE(s.Save(data));
  EXPECT_FALSE(std::filesystem::exists(StatePathFor(path))) << "no state, no file";
  s.Set(2, {Clearing::Cleared, 0, "id with blank %\x01", "acct"});
  ASSERT_TRUE(s.Save(data));
  EXPECT_EQ(StatePathFor(path), tmp.path() / "book.dat.state");
  struct stat st {};
  ASSERT_EQ(::stat(StatePathFor(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EntryStates back;
  ASSERT_TRUE(back.Load(data));
  EXPECT_EQ(back.Get(2), s.Get(2));
  EXPECT_EQ(back.FindBankId("acct", "id with blank %\x01"), 2);
  EXPECT_EQ(back.FindBankId("other", "id with blank %\x01"), 0);

  const std::string good = s.SaveText(data.Bytes());
  const std::vector<std::string> broken = {
      "not a state file\n", good.substr(0, good.size() - 1), good + "3 00 c\n", good + "statement 2 1 1\n",
      good + "3 0123456789abcdef c x2/1\n", good + "3 0123456789abcdef r9\n", good + "1 0123456789abcdef c\n",
      good + "what\n", "balanz-state 1\nentries 4\naccount 1 a\n1 0123456789abcdef c a1 %zz\n",
      // statements as no program keeps them: a day out of every calendar, a balance past any bank
      // file's, one closing before the last
      "balanz-state 1\nentries 4\nstatement 1 -30000 0\n", "balanz-state 1\nentries 4\nstatement 1 5000 100000000000000000\n",
      "balanz-state 1\nentries 4\nstatement 1 5000 0\nstatement 2 4999 0\n", "balanz-state 1\nentries 4\noffered 32000 0\n"};
  for (const std::string& text : broken) {
    EntryStates t;
    const FileResult r = t.LoadText(text, data.Bytes());
    EXPECT_FALSE(r) << text;
    EXPECT_NE(r.error.find("line"), std::string::npos) << r.error;
    EXPECT_TRUE(t.Empty());
  }
  // A line naming a record far past the checkbook's end (another program shortened it) is read
  // without room for every record up to it, and its state goes nowhere.
  {
    EntryStates t;
    ASSERT_TRUE(t.LoadText(good + "999999999999999 0123456789abcdef c\n", data.Bytes()));
    EXPECT_EQ(t.StatedRecords(), std::vector<std::int64_t>{2});
  }
  // The record file is never touched by any of it.
  EXPECT_EQ(data.Bytes(), test::RecordsBytes(Start()));
}

// ---- the register keeping them ---------------------------------------------------------------------

const std::string kUndo = "<Key:-14>";  // Alt+Backspace
const std::string kRedo = "<Key:25>";   // Ctrl+Y

/* The rig's checkbook with its states: entry 1 reconciled in the statement of 03-31-1994, entry 2
 * cleared, 3 and 4 cleared with bank ids. */
void PrepareRig(test::TestRig& rig) {
  rig.WriteRecords(Start());
  DataFile d;
  ASSERT_TRUE(d.Open(rig.paths.data));
  EntryStates s;
  s.AddStatement({5204, 97500});
  s.SetClearing(1, Clearing::Reconciled, 1);
  s.SetClearing(2, Clearing::Cleared);
  s.Set(3, {Clearing::Cleared, 0, "X1", "111-22"});
  s.Set(4, {Clearing::Cleared, 0, "X2", "111-22"});
  ASSERT_TRUE(s.Save(d));
}

/* The states as a new start would find them. */
std::vector<std::string> OnDisk(const test::TestRig& rig) {
  const std::string bytes = rig.DataBytes();
  EntryStates s;
  EXPECT_TRUE(s.Load(rig.paths.data, bytes));
  return Words(s, EntryCountForLength(bytes.size()));
}

TEST(RegisterStates, FollowEveryChangeAndItsUndoAndAReconciledEntryAsksFirst) {
  struct Step {
    const char* name;
    std::string keys;
    std::vector<std::string> expected;
  };
  // The sort puts the check first and the deposit last; the two ATM entries, alike in every byte,
  // change places, and their states with them.
  const std::vector<Step> steps = {
      {"sort", "/<Right><Right><Right><Right>sy<Idle>", {"r1", "c:X2", "c:X1", "c"}},
      {"delete of the reconciled entry, refused", "<Home><Del><Idle><Snap:asked>n<Idle>", {"r1", "c:X2", "c:X1", "c"}},
      {"delete of the reconciled entry, confirmed", "<Home><Del>y<Idle>y<Idle>", {"c:X2", "c:X1", "c"}},
      {"undo of the delete", kUndo + "<Idle>", {"r1", "c:X2", "c:X1", "c"}},
      {"edit of the reconciled entry", "<Home><Enter>y<Enter><Enter><Enter><Enter><Bksp>5<Enter><Idle>", {"r1", "c:X2", "c:X1", "c"}},
      {"undo of the edit and of the sort", kUndo + "<Idle>" + kUndo + "<Idle>", {"r1", "c", "c:X1", "c:X2"}},
      {"redo of the sort", kRedo + "<Idle>", {"r1", "c:X2", "c:X1", "c"}},
      {"new entry", "<F3><Enter>Cash<Enter>30<Enter><Idle>", {"r1", "c:X2", "c:X1", "c", "-"}},
  };
  test::TestRig rig;
  PrepareRig(rig);
  std::vector<std::vector<std::string>> seen;
  for (const Step& st : steps) {
    rig.Keys(st.keys);
    rig.Then([&] { seen.push_back(OnDisk(rig)); });
  }
  ASSERT_EQ(rig.Run(), 0);
  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(seen[i], steps[i].expected) << steps[i].name;
  const std::string asked = rig.Snap("asked").TextDump();
  EXPECT_NE(asked.find("This entry is reconciled in the"), std::string::npos) << test::ScreenDump(rig.Snap("asked"));
  EXPECT_NE(asked.find("statement of 03-31-1994, $975.00."), std::string::npos) << test::ScreenDump(rig.Snap("asked"));
  EXPECT_NE(asked.find("Delete it anyway (Y/N) ?"), std::string::npos);
  // The record file holds the five entries and nothing of their states.
  EXPECT_EQ(rig.DataBytes().size(), 5u * kRecordSize);
}

TEST(RegisterStates, AStatementBalanceTooWideForTheQuestionsLineHasALineOfItsOwn) {
  test::TestRig rig;
  rig.WriteRecords(Start());
  {
    DataFile d;
    ASSERT_TRUE(d.Open(rig.paths.data));
    EntryStates s;
    s.AddStatement({5204, -168366910});
    s.SetClearing(1, Clearing::Reconciled, 1);
    ASSERT_TRUE(s.Save(d));
  }
  rig.Keys("<Home><Del><Idle><Snap:asked>n<Idle>");
  ASSERT_EQ(rig.Run(), 0);
  const console::Screen& asked = rig.Snap("asked");
  EXPECT_TRUE(test::Shows(asked, " statement of 03-31-1994,   "));
  EXPECT_TRUE(test::Shows(asked, " -$1683669.10. "));
  EXPECT_TRUE(test::Shows(asked, "Delete it anyway (Y/N) ?"));
}

TEST(RegisterStates, ReadAheadAtStartTheFilesAsTheyAreAtTheFirstChangeCount) {
  // The state file is read on its own thread once the register is shown; another program then
  // changes the checkbook or the state file before the first change. The question before a
  // change of a reconciled entry follows both files as they are then.
  const Records start = Start();
  const EntryRecord extra = test::ETF("03-09-1994", 700, "Gas");
  struct Case {
    const char* name;
    std::function<void(test::TestRig&)> meanwhile;
    bool firstAsked, secondAsked;  // deleting entry 1, then entry 2, asks about a reconciled entry
  };
  const std::vector<Case> cases = {
      {"nothing", [](test::TestRig&) {}, true, false},
      {"an entry put before every other: the reconciled one is the second now", [&](test::TestRig& rig) {
         rig.WriteRecords({extra, start[0], start[1], start[2], start[3]});
       }, false, true},
      {"the state file written anew: the second entry reconciled, not the first", [](test::TestRig& rig) {
         EntryStates other;
         other.AddStatement({5204, 97500});
         other.SetClearing(2, Clearing::Reconciled, 1);
         ASSERT_TRUE(other.Save(rig.paths.data, rig.DataBytes()));
       }, false, true},
  };
  for (const Case& c : cases) {
    test::TestRig rig;
    PrepareRig(rig);
    rig.Keys("<Idle>");
    rig.Then([&] {
      rig.live->statesAhead.Wait();
      c.meanwhile(rig);
    });
    rig.Keys("<Idle><Home><Del><Idle><Snap:first>n<Idle>n<Idle><Home><Down><Del><Idle><Snap:second>n<Idle>n<Idle>");
    ASSERT_EQ(rig.Run(), 0) << c.name;
    for (const auto& [snap, asked] : {std::pair{"first", c.firstAsked}, std::pair{"second", c.secondAsked}})
      EXPECT_EQ(rig.Snap(snap).TextDump().find("This entry is reconciled in the") != std::string::npos, asked)
          << c.name << ", " << snap << "\n" << test::ScreenDump(rig.Snap(snap));
  }
}

TEST(RegisterStates, AStateFileTheDiskRefusesIsToldOnceTheWriteBehindEnds) {
  // Deleting entry 2 writes the checkbook, then, on its own thread, the state file, which the
  // disk refuses: the box says so before the next key is taken, and the old state file stays.
  test::TestRig rig;
  PrepareRig(rig);
  const std::string before = rig.ReadFile(StatePathFor(rig.paths.data));
  rig.Keys("<Home><Down><Del>y<Idle><Snap:told><Enter><Idle>");
  int creates = 0;
  SetWriteFaultHook([&creates](WriteStep s) { return s == WriteStep::Create && ++creates == 2 ? ENOSPC : 0; });
  const int status = rig.Run();
  SetWriteFaultHook(nullptr);
  ASSERT_EQ(status, 0);
  const std::string told = rig.Snap("told").TextDump();
  EXPECT_NE(told.find("marks were not saved."), std::string::npos) << test::ScreenDump(rig.Snap("told"));
  EXPECT_NE(told.find(std::strerror(ENOSPC)), std::string::npos) << test::ScreenDump(rig.Snap("told"));
  EXPECT_EQ(rig.DataBytes().size(), 3u * kRecordSize);
  EXPECT_EQ(rig.ReadFile(StatePathFor(rig.paths.data)), before);
}

TEST(RegisterStates, ATerminatingSignalAfterTheCheckbooksWriteStillWritesTheStates) {
  // The signal comes while the register is made again after the checkbook was written (the
  // balance pass stops for it): the program ends, and the state file on disk names the entries
  // as the checkbook now holds them.
  struct Case {
    const char* name;
    std::string keys, last;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"edit of the reconciled entry", "<Home><Enter>y<Enter><Enter><Enter><Enter><Bksp>5", "<Enter>",
       {"r1", "c", "c:X1", "c:X2"}},
      {"delete of one of the two entries alike", "<Home><Down><Down><Del>", "y", {"r1", "c", "c:X2"}},
  };
  for (const Case& c : cases) {
    test::TestRig rig;
    PrepareRig(rig);
    const std::string before = rig.DataBytes();
    rig.Keys(c.keys);
    rig.Then([&] { rig.con.QuitWhileWorking(1); });
    rig.Keys(c.last + "<Idle><Snap:never>");
    ASSERT_EQ(rig.Run(), 0) << c.name;
    EXPECT_EQ(rig.snaps.count("never"), 0u) << c.name << ": the program went on";
    EXPECT_NE(rig.DataBytes(), before) << c.name << ": the checkbook was not written";
    EXPECT_EQ(OnDisk(rig), c.expected) << c.name;
  }
}

TEST(RegisterStates, AKillAtEveryStepOfEitherWriteLosesNoStateButTheChangedEntrys) {
  // Deleting entry 2 (cleared) writes the checkbook, then the state file. Killed at any step of
  // either, the next start finds every other entry's state.
  constexpr WriteStep kSteps[] = {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename, WriteStep::SyncDir};
  for (int write = 1; write <= 2; ++write) {
    for (const WriteStep step : kSteps) {
      test::TestRig rig;
      PrepareRig(rig);
      const std::string before = rig.DataBytes();
      rig.Keys("<Home><Down><Del>y<Idle>");
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int seen = 0;
        SetWriteFaultHook([step, write, &seen](WriteStep s) {
          if (s == step && ++seen == write) ::raise(SIGKILL);
          return 0;
        });
        rig.Run();
        ::_exit(3);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << write << " " << static_cast<int>(step);
      const bool deleted = rig.DataBytes() != before;
      EXPECT_EQ(deleted, write == 2 || step == WriteStep::SyncDir) << write << " " << static_cast<int>(step);
      const std::vector<std::string> expected =
          deleted ? std::vector<std::string>{"r1", "c:X1", "c:X2"} : std::vector<std::string>{"r1", "c", "c:X1", "c:X2"};
      EXPECT_EQ(OnDisk(rig), expected) << write << " " << static_cast<int>(step);
    }
  }
}

}  // namespace
}  // namespace balanz::core
