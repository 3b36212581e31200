// Print queues of the system's spooler, reached through its library: no command and no shell.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console/printers.h"

#if BALANZ_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#endif

namespace balanz::console {

#if BALANZ_HAVE_CUPS
namespace {

constexpr const char* kJobTitle = "Balanz! Register Report";

/* The spooler's functions this printer calls. The library is loaded when a queue is first asked
 * for, not linked: linked, it and the thirty or so libraries it needs would load at every start,
 * and most runs never print. */
struct CupsFunctions {
  decltype(&cupsGetNamedDest) getNamedDest;
  decltype(&cupsGetOption) getOption;
  decltype(&cupsFreeDests) freeDests;
  decltype(&cupsCreateJob) createJob;
  decltype(&cupsStartDocument) startDocument;
  decltype(&cupsWriteRequestData) writeRequestData;
  decltype(&cupsFinishDocument) finishDocument;
  decltype(&cupsCancelJob2) cancelJob;
  decltype(&cupsLastErrorString) lastErrorString;
};

template <typename F>
bool Resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(library, name));
  return slot != nullptr;
}

/* Loads the library and fills f; false, with the library let go, when it or a function is missing. */
bool Load(CupsFunctions& f) {
  void* library = ::dlopen(BALANZ_CUPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  const bool all = Resolve(library, "cupsGetNamedDest", f.getNamedDest) &&
                   Resolve(library, "cupsGetOption", f.getOption) &&
                   Resolve(library, "cupsFreeDests", f.freeDests) &&
                   Resolve(library, "cupsCreateJob", f.createJob) &&
                   Resolve(library, "cupsStartDocument", f.startDocument) &&
                   Resolve(library, "cupsWriteRequestData", f.writeRequestData) &&
                   Resolve(library, "cupsFinishDocument", f.finishDocument) &&
                   Resolve(library, "cupsCancelJob2", f.cancelJob) &&
                   Resolve(library, "cupsLastErrorString", f.lastErrorString);
  if (!all) ::dlclose(library);
  // Once loaded the library stays: the connection to the spooler it keeps lives until the end.
  return all;
}

/* The spooler's functions; nullptr while its library or one of them is missing, and then every
 * queue is not ready. A library that could not be loaded is looked for again at the next ready
 * test, so Retry at the printer prompt works once it is installed. */
const CupsFunctions* Cups() {
  static CupsFunctions functions{};
  static bool loaded = false;
  if (!loaded) loaded = Load(functions);
  return loaded ? &functions : nullptr;
}

/* Why no queue can be used while the library is missing; names the package to install when the
 * build knew it. */
std::string NoLibraryText() {
  std::string text = std::string("the spooler's library cannot be loaded (") + BALANZ_CUPS_LIBRARY;
  if (std::strlen(BALANZ_CUPS_PACKAGE)) text += std::string(", from the Debian package ") + BALANZ_CUPS_PACKAGE;
  return text + ")";
}

}  // namespace
#endif

bool QueuePrinter::PrinterReady(int) {
  // Once a job is being gathered the texts go into it; the queue is asked again for the next job.
  if (!queue_.empty()) return true;
#if BALANZ_HAVE_CUPS
  const CupsFunctions* cups = Cups();
  noLibrary_ = cups == nullptr;
  if (!cups) return false;
  cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, name_.empty() ? nullptr : name_.c_str(), nullptr);
  if (!dest) return false;
  const char* accepting = cups->getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ready = accepting == nullptr || std::string_view(accepting) == "true";
  if (ready) queue_ = dest->name;
  cups->freeDests(1, dest);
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
  // A report given up because the library was missing says so: the printer prompt alone cannot
  // tell the user what to install.
  [[maybe_unused]] const bool noLibrary = std::exchange(noLibrary_, false);
#if BALANZ_HAVE_CUPS
  if (text.empty()) return noLibrary ? NoLibraryText() : std::string();
  const CupsFunctions* cups = Cups();
  if (!cups) return NoLibraryText();
  const int job = cups->createJob(CUPS_HTTP_DEFAULT, queue.c_str(), kJobTitle, 0, nullptr);
  if (job == 0) return cups->lastErrorString();
  std::string error;
  if (cups->startDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, kJobTitle, CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE ||
      cups->writeRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    error = cups->lastErrorString();
    cups->finishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
    cups->cancelJob(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return error.empty() ? "the print queue refused the job" : error;
  }
  if (cups->finishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    error = cups->lastErrorString();
    return error.empty() ? "the print queue refused the job" : error;
  }
  lastJob_ = job;
  return {};
#else
  if (text.empty()) return {};
  return "this build cannot print to a queue";
#endif
}

}  // namespace balanz::console
