// Print queues of the system's spooler, reached through its library: no command and no shell.
#include <string_view>

#include "console/printers.h"

#if BALANZ_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace balanz::console {

#if BALANZ_HAVE_CUPS
namespace {
constexpr const char* kJobTitle = "Balanz! Register Report";
}  // namespace
#endif

bool QueuePrinter::PrinterReady(int) {
  // Once a job is being gathered the texts go into it; the queue is asked again for the next job.
  if (!queue_.empty()) return true;
#if BALANZ_HAVE_CUPS
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name_.empty() ? nullptr : name_.c_str(), nullptr);
  if (!dest) return false;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ready = accepting == nullptr || std::string_view(accepting) == "true";
  if (ready) queue_ = dest->name;
  cupsFreeDests(1, dest);
  return ready;
#else
  return false;
#endif
}

int QueuePrinter::PrinterWrite(std::string_view text, int) {
  if (queue_.empty()) return text.empty() ? -1 : 0;
  text_ += PrinterTextToUtf8(text);
  return -1;
}

std::string QueuePrinter::EndJob() {
  std::string queue, text;
  queue.swap(queue_);
  text.swap(text_);
  if (text.empty()) return {};
#if BALANZ_HAVE_CUPS
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), kJobTitle, 0, nullptr);
  if (job == 0) return cupsLastErrorString();
  std::string error;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, kJobTitle, CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    error = cupsLastErrorString();
    cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return error.empty() ? "the print queue refused the job" : error;
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    error = cupsLastErrorString();
    return error.empty() ? "the print queue refused the job" : error;
  }
  lastJob_ = job;
  return {};
#else
  return "this build cannot print to a queue";
#endif
}

}  // namespace balanz::console
