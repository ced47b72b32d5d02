#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panels {

// Which board sits in which connector.
struct LayoutEntry {
  int connector = 0;  // 1..8
  int typeCode = 0;   // board type, hexadecimal on the wire
  std::string name;   // empty: the panel kind's default name
};
using Layout = std::vector<LayoutEntry>;  // ascending connectors, each once

// Connector 1 multi-COM, 2 COMM, 3 NAV, 4 ADF, 5 transponder.
Layout DefaultLayout();

// Entries "<connector>=<hex type>[:<name>]", separated by "," or line ends;
// "#" starts a comment; blanks around entries are ignored; "none" alone is the
// empty layout. Names are at most 32 printable characters without ":", ",",
// "=" or "#".
bool ParseLayout(std::string_view text, Layout& layout, std::string& error);

// The --layout argument: text containing "=" or the word "none" is a layout,
// anything else names a file holding one.
bool LoadLayout(const std::string& argument, Layout& layout, std::string& error);

}  // namespace panels
