#include "resources/version_resource.h"

namespace resources {

const platform::VersionResource& ExecutableVersion() {
  static const platform::VersionResource version{
      {{0x0409, 0x04b0}},
      {{"040904b0",
        {
            {"Comments", "NAV/COM/ADF/XPNDR/MCOMM"},
            {"CompanyName", "Halvardi Limited"},
            {"FileDescription", "SimConnect Ethernet Radio Module"},
            {"FileVersion", "1, 2, 5, 0"},
            {"InternalName", "ZelnoraEthernetSimConnect"},
            {"LegalCopyright", "Copyright (C) Halvardi Limited. All rights reserved."},
            {"OriginalFilename", "ZelnoraEthernetSimConnect.EXE"},
            {"ProductName", "Zelnora\xe2\x84\xa2 SimConnect Modules"},
            {"ProductVersion", "1, 0, 0, 0"},
        }}}};
  return version;
}

}  // namespace resources
