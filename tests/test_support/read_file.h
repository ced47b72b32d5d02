// The whole content of a file, for assertions on what the program wrote.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// The whole content of a file, or empty.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
