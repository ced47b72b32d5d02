// The whole content of a file, for assertions on what the program wrote.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The whole content of a file, or empty.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A text file as lines ending in "\n", whatever line end the platform writes
// in text mode.
inline std::string ReadTextFile(const std::string& path) {
  std::string text = ReadFile(path);
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// The lines of a text file without their line ends (LF or CR LF); none when
// the file cannot be read.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace test_support
