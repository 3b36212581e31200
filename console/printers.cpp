// Placeholder: real printer targets are being built.
#include "console/printers.h"

namespace balanz::console {
namespace {
class NoPrinter : public Printer {
 public:
  bool PrinterReady(int) override { return false; }
  int PrinterWrite(std::string_view, int) override { return 0; }
};
}  // namespace
std::unique_ptr<Printer> MakePrinter(const char*) { return std::make_unique<NoPrinter>(); }
}  // namespace balanz::console
