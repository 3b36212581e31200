// Bank files as the tests write them.
#pragma once

#include <string_view>

namespace balanz::test {

/* The header of an OFX 1 download (SGML, Windows-1252) as banks send it, up to and with the blank
 * line before <OFX>. */
inline constexpr std::string_view kOfxSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

}  // namespace balanz::test
