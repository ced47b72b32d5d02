// The program's INI file, read the way the program and its devices read it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = fuzz::ScratchFolder() + "/ZelnoraEthernetSimConnect.ini";
  fuzz::WriteWholeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  for (const char* key : {"Debug", "ExitOnConnectError", "ShowMsgNoControllers", "Port"})
    (void)platform::GetPrivateProfileInt("Config", key, -1, file);
  const std::string hostname = platform::GetPrivateProfileString("Config", "Hostname", "", 260, file);
  if (hostname.size() > 259) std::abort();
  (void)platform::GetPrivateProfileInt("Board", "1", 0, file);
  const std::string standby = platform::GetPrivateProfileString("LastStandby", "1", "118", 30, file);
  if (standby.size() > 29) std::abort();
  return 0;
}
