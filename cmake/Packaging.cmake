# The `dist` target: CPack makes ZelnoraEthernetRadios-<version>-win64.zip and
# the setup ZelnoraEthernetRadios-<version>-win64-setup.exe in the Windows
# build (the executable, README.md and a sample SimConnect.cfg) and a Debian
# package of the program in a Linux build.

# The version the log header prints is the executable's version block: keep
# the project version equal to it.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/resources/version_resource.cpp ZEL_FILE_VERSION_LINE REGEX "\"FileVersion\"")
string(REGEX MATCH "\"([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\"" ZEL_FILE_VERSION_MATCH "${ZEL_FILE_VERSION_LINE}")
set(ZEL_FILE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
if(NOT ZEL_FILE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "project version ${PROJECT_VERSION} differs from the executable's FileVersion ${ZEL_FILE_VERSION}")
endif()

set(ZEL_SAMPLE_CFG ${PROJECT_SOURCE_DIR}/packaging/SimConnect.cfg)
if(WIN32)
  # Everything in one folder: the program reads SimConnect.cfg beside itself.
  install(TARGETS ZelnoraEthernetSimConnect RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZEL_SAMPLE_CFG} DESTINATION .)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME ZelnoraEthernetRadios-${PROJECT_VERSION}-win64)
  # The setup's name gets its suffix per generator, at packing time.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
  set(ZEL_DIST_FILE ${CPACK_PACKAGE_FILE_NAME}.zip)
  set(ZEL_SETUP_FILE ${CPACK_PACKAGE_FILE_NAME}-setup.exe)
  # Our own NSIS script (packaging/nsis) in place of CPack's.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/nsis)
  set(CPACK_NSIS_PACKAGE_NAME "Zelnora Ethernet Radios")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ZelnoraEthernetRadios)
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  set(CPACK_ZEL_EXECUTABLE ZelnoraEthernetSimConnect.exe)
  # The uninstaller ends a running instance through its quit event.
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/sim/ModuleConstants.h ZEL_QUIT_EVENT_LINE REGEX "kQuitEventName")
  string(REGEX MATCH "\"({[-0-9A-F]+})\"" ZEL_QUIT_EVENT_MATCH "${ZEL_QUIT_EVENT_LINE}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no quit event name in src/sim/ModuleConstants.h")
  endif()
  set(CPACK_ZEL_QUIT_EVENT "${CMAKE_MATCH_1}")
else()
  include(GNUInstallDirs)
  set(ZEL_DEB_NAME zelnora-ethernet-radios)
  install(TARGETS ZelnoraEthernetSimConnect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The desktop windows' module, in the private folder the program looks in.
  install(TARGETS zel_desktop_ui_module LIBRARY DESTINATION lib/${ZEL_DEB_NAME})
  # Debian keeps a package's documents under its package name.
  set(ZEL_DEB_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZEL_DEB_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ZEL_DEB_DOCDIR})
  install(FILES ${ZEL_SAMPLE_CFG} DESTINATION ${ZEL_DEB_DOCDIR}/examples)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Halvardi Limited <support@halvardi.example>")
  # What Debian asks of every package beside the program: the copyright, a
  # changelog and the manual page, both compressed as Debian compresses them,
  # and the desktop entry.
  set(ZEL_LINUX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/linux)
  install(FILES ${ZEL_LINUX_PACKAGING}/copyright DESTINATION ${ZEL_DEB_DOCDIR})
  install(FILES ${ZEL_LINUX_PACKAGING}/zelnora-ethernet-radios.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  string(TIMESTAMP ZEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${ZEL_LINUX_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  configure_file(${ZEL_LINUX_PACKAGING}/ZelnoraEthernetSimConnect.1 ${CMAKE_BINARY_DIR}/packaging/ZelnoraEthernetSimConnect.1
                 @ONLY)
  set(ZEL_DEB_GZIPPED "")
  foreach(file changelog ZelnoraEthernetSimConnect.1)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${file}.gz
                       COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${file} ${file}.gz
                       DEPENDS ${CMAKE_BINARY_DIR}/packaging/${file}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
                       VERBATIM)
    list(APPEND ZEL_DEB_GZIPPED ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  endforeach()
  add_custom_target(zel_deb_documents ALL DEPENDS ${ZEL_DEB_GZIPPED})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${ZEL_DEB_DOCDIR})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/ZelnoraEthernetSimConnect.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${ZEL_DEB_NAME})
  # Debian's description lines stay under 80 characters.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "Mirrors a simulator's COM, NAV and ADF frequencies and the squawk code\n"
         "onto the radio panels of a home cockpit, plugged into a Zelnora Ethernet\n"
         "I/O controller, and turns their buttons and knobs into simulator events.\n"
         "It reaches the simulator, which may run under Wine or on another\n"
         "computer, over SimConnect's network protocol, and enters itself into the\n"
         "add-on launch lists of the simulators of a Wine prefix.")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Not games, whose programs Debian keeps in /usr/games.
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  # The libraries it and its module link (X11, FLTK, pugixml) as the system names them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ZEL_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(ZEL_DIST_FILE ${ZEL_DEB_NAME}_${PROJECT_VERSION}_${ZEL_DEB_ARCH}.deb)
endif()
set(CPACK_PACKAGE_VENDOR "Halvardi Limited")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Couples Zelnora Ethernet radio panels to a flight simulator through SimConnect")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
include(CPack)

add_custom_target(dist
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
  DEPENDS ZelnoraEthernetSimConnect
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing ${ZEL_DIST_FILE} ${ZEL_SETUP_FILE}"
  VERBATIM)
if(NOT WIN32)
  add_dependencies(dist zel_desktop_ui_module zel_deb_documents)
endif()
