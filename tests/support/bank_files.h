// Bank files as the tests write them, and where the OFX library keeps its copies of them.
#pragma once

#include <cstdlib>
#include <string_view>

#include "tests/support/rig.h"

namespace balanz::test {

/* The header of an OFX 1 download (SGML, Windows-1252) as banks send it, up to and with the blank
 * line before <OFX>. */
inline constexpr std::string_view kOfxSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

/* Sends the OFX library's working copies below a folder of the test program's own, removed when
 * the program ends. Called once, for a namespace-scope constant of the test file. */
inline bool UsePrivateRuntimeFolder() {
  static TempDir runtime;
  return ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1) == 0;
}

}  // namespace balanz::test
