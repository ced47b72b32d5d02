# Settings of the Windows (MinGW-w64) build. Included from the top-level
# CMakeLists.txt when the target is Windows.

enable_language(RC)

# Windows 7 API level; the headers' min/max macros and rarely used parts off.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
# GCC 12 at -O2 warns of std::optional members "maybe uninitialized" where
# they are not (GCC bug 80635); the Linux builds keep the warning.
add_compile_options(-Wno-maybe-uninitialized)
# One file that runs on a Windows PC with nothing else installed.
add_link_options(-static -static-libgcc -static-libstdc++)

# asio is header-only: its Debian headers serve this target as they are. They
# are reached through links of their own, so that the host's other headers
# stay out of the target's include path.
find_path(ZEL_HOST_ASIO_DIR asio.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ASIO_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ASIO_INCLUDE_DIR})
file(CREATE_LINK ${ZEL_HOST_ASIO_DIR}/asio.hpp ${ASIO_INCLUDE_DIR}/asio.hpp SYMBOLIC)
file(CREATE_LINK ${ZEL_HOST_ASIO_DIR}/asio ${ASIO_INCLUDE_DIR}/asio SYMBOLIC)

# pugixml from Debian's source package (scripts/setup.sh --windows fetches it),
# built for this target.
set(ZEL_PUGIXML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/third_party/pugixml" CACHE PATH
    "Unpacked pugixml source package")
if(NOT EXISTS ${ZEL_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
  message(FATAL_ERROR "pugixml sources not found in ${ZEL_PUGIXML_SOURCE_DIR}: run scripts/setup.sh --windows")
endif()
add_library(pugixml STATIC ${ZEL_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${ZEL_PUGIXML_SOURCE_DIR}/src)
add_library(pugixml::pugixml ALIAS pugixml)
set(pugixml_FOUND TRUE)
set(pugixml_DIR ${ZEL_PUGIXML_SOURCE_DIR} CACHE PATH "" FORCE)

# GoogleTest from the sources Debian ships in /usr/src/googletest.
macro(zel_add_windows_test_framework)
  set(ZEL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZEL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endmacro()
