/*
 * Turns an absolute path into one escaped line and back. Both directions refuse a relative path
 * and a line over kInstanceMessageMaxLine, and neither shortens anything.
 */
#include "shell/params/InstanceMessage.h"

#include "shell/params/FileNames.h"

namespace params {

std::optional<std::string> InstanceMessageFromPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string line = EscapeFileName(path);
  line += '\n';
  // Measured after escaping, where one byte can take three: a path shorter than the limit may
  // still be refused.
  if (line.size() > kInstanceMessageMaxLine) return std::nullopt;
  return line;
}

std::optional<std::string> PathFromInstanceMessage(std::string_view line) {
  if (line.size() > kInstanceMessageMaxLine) return std::nullopt;
  // The line feed goes first because a carriage return stands before it. A line without either is
  // accepted too.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Measured as sent, with its line feed.
  if (line.size() + 1 > kInstanceMessageMaxLine) return std::nullopt;
  std::optional<std::string> path = UnescapeFileName(line);
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  return path;
}

}  // namespace params
