// The program's INI file, read the way the program and its devices read it:
// a number and two texts of different lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = fuzz::ScratchFolder() + "/ZelnoraEthernetSimConnect.ini";
  fuzz::WriteWholeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  // One lookup of each kind: every lookup reads and parses the whole file.
  (void)platform::GetPrivateProfileInt("Config", "Port", 6000, file);
  const std::string hostname = platform::GetPrivateProfileString("Config", "Hostname", "", 260, file);
  if (hostname.size() > 259) std::abort();
  const std::string standby = platform::GetPrivateProfileString("LastStandby", "1", "118", 30, file);
  if (standby.size() > 29) std::abort();
  return 0;
}
