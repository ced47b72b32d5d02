// The 16-bit halves in which the controller notifications carry numbers.
#pragma once
#include <cstdint>

namespace zelnora {

// The low 16 bits of a number; a negative one gives its two's complement bits.
template <typename Number>
constexpr unsigned Low16(Number value) {
  return static_cast<unsigned>(static_cast<std::uintmax_t>(value) & 0xFFFFu);
}

// The next 16 bits above those.
template <typename Number>
constexpr unsigned High16(Number value) {
  return static_cast<unsigned>((static_cast<std::uintmax_t>(value) >> 16) & 0xFFFFu);
}

}  // namespace zelnora
