#include "shell/params/InstanceMessage.h"

#include "kit/text/CText.h"

namespace params {

std::optional<std::string> PathFromInstanceMessage(std::string_view line) {
  if (line.size() > kInstanceMessageMaxLine) return std::nullopt;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() != '/') return std::nullopt;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  if (!kit::IsUtf8(line)) return std::nullopt;
  return std::string(line);
}

}  // namespace params
