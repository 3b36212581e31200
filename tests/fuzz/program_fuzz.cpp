// Key sequences through the whole program on a small checkbook: every screen and dialog reachable.
#include <string>
#include <vector>

#include "core/record.h"
#include "tests/fuzz/harness.h"

namespace {

std::string Checkbook() {
  using namespace balanz::core;
  std::string bytes;
  auto add = [&](std::int16_t number, std::string_view payee, std::string_view memo, std::int16_t day, std::int32_t cents) {
    EntryRecord r;
    r.CheckNumber = number;
    r.PayedTo = Fit40(payee);
    r.Memo = Fit40(memo);
    r.EntryDate = day;
    r.Amount = cents;
    const RecordBytes b = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  };
  add(-1, kDepositMarker, "Salary", 7300, 250000);
  add(101, "Acme Rent", "June", 7301, 90000);
  add(0, kATMMarker, "", 7302, 4000);
  add(102, "Corner Shop", "Food", 7290, 1234);
  add(0, kServiceChargeMarker, "Fee", 7303, 500);
  add(0, kETFMarker, "Phone", 7304, 2999);
  add(103, "Acme Rent", "July", 7310, 90000);
  add(-1, kDepositMarker, "", 7311, 12);
  add(104, "Zed", "Misc", 7312, 7);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kCheckbook = Checkbook();
  std::vector<balanz::console::KeyCode> keys;
  for (std::size_t i = 0; i < size && i < 400; ++i) balanz::fuzz::AppendKeysForByte(data[i], keys);
  const std::string settings = size > 0 && (data[0] & 1) ? "check view=P/M\r\nmemo limit=10\r\n" : "";
  balanz::fuzz::RunProgramOnce(kCheckbook, settings, keys);
  return 0;
}
