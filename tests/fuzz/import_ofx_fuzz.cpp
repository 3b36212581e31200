// Any OFX file: the import never crashes, never half-imports, and a second import adds nothing.
#include <string_view>

#include "exchange/commands.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  balanz::fuzz::ImportTwice(std::string_view(reinterpret_cast<const char*>(data), size),
                            balanz::exchange::Format::Ofx);
  return 0;
}
