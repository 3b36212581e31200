#include "exchange/commands.h"

#include <ostream>

namespace balanz::exchange {

// Placeholders until the formats are built: each command reports that it is not available.
int RunExport(const std::filesystem::path&, const ExportOptions&, std::ostream&, std::ostream& err) {
  err << "balanz: export is not available in this build\n";
  return 1;
}
int RunImport(const std::filesystem::path&, const ImportOptions&, std::ostream&, std::ostream& err) {
  err << "balanz: import is not available in this build\n";
  return 1;
}
int RunReconcile(const std::filesystem::path&, const ReconcileOptions&, std::ostream&, std::ostream& err) {
  err << "balanz: reconcile is not available in this build\n";
  return 1;
}

}  // namespace balanz::exchange
