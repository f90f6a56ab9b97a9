// Reads typed values off the front of a fuzzer's input; past the end every value is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::size_t Left() const { return m_size - m_pos; }

  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

  // An integer in lo..hi.
  int Int(int lo, int hi) {
    const unsigned span = static_cast<unsigned>(hi - lo) + 1u;
    return lo + static_cast<int>(Byte() % span);
  }

  // Any double, NaN and infinities included: the raw 8 bytes.
  double Raw() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // A double that is often ordinary: one selector byte picks a table value, a value
  // scaled into [lo, hi], or the raw bytes.
  double Number(double lo, double hi) {
    static constexpr double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e300, -1e300,
                                          __builtin_nan(""), __builtin_inf(), -__builtin_inf(),
                                          5e-324, 90.0, -90.0, 180.0, 0.5};
    const std::uint8_t sel = Byte();
    if (sel < 32) return kSpecial[sel % 16];
    if (sel < 48) return Raw();
    std::uint16_t v = static_cast<std::uint16_t>(Byte() | (Byte() << 8));
    return lo + (hi - lo) * (static_cast<double>(v) / 65535.0);
  }

  std::string_view Rest() {
    std::string_view s(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos);
    m_pos = m_size;
    return s;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

}  // namespace fuzz
