// Text that reaches the program from outside before any document reader: by the
// first byte, a grid text file's bytes (Load Grid decodes them to UTF-8 or refuses
// them), a line a second start sends to the running instance (taken only as an
// absolute path; and the same bytes as a name to send, which must arrive unchanged),
// or a command line (the arguments separated by NUL bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text/CText.h"
#include "runs/GridTextFile.h"
#include "shell/params/CommandLineInfo.h"
#include "shell/params/FileNames.h"
#include "shell/params/InstanceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      // What is taken is UTF-8 text without NUL bytes.
      const auto text = GridTextFromBytes(std::string(rest));
      if (text && (!kit::IsUtf8(*text) || text->find('\0') != std::string::npos)) __builtin_trap();
      break;
    }
    case 1: {
      // A received line gives an absolute name without NUL, or nothing.
      const auto path = params::PathFromInstanceMessage(rest);
      if (path && (path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos))
        __builtin_trap();
      // The same bytes as a name to hand over: it arrives byte for byte, in one line of
      // printable ASCII within the limit; only a NUL or the length keeps it back.
      std::string name = "/";
      name += rest;
      const auto line = params::InstanceMessageFromPath(name);
      if (line) {
        if (line->size() > params::kInstanceMessageMaxLine || line->back() != '\n') __builtin_trap();
        for (std::size_t i = 0; i + 1 < line->size(); ++i)
          if ((*line)[i] < 0x20 || (*line)[i] > 0x7E) __builtin_trap();
        if (params::PathFromInstanceMessage(*line) != name) __builtin_trap();
      } else if (name.find('\0') == std::string::npos &&
                 params::EscapeFileName(name).size() < params::kInstanceMessageMaxLine) {
        __builtin_trap();
      }
      // Any name escaped reads back as it was.
      if (params::UnescapeFileName(params::EscapeFileName(rest)) != std::string(rest) &&
          rest.find('\0') == std::string_view::npos)
        __builtin_trap();
      break;
    }
    default: {
      std::vector<std::string> args;
      std::size_t pos = 0;
      while (pos <= rest.size()) {
        std::size_t end = rest.find('\0', pos);
        if (end == std::string_view::npos) end = rest.size();
        args.emplace_back(rest.substr(pos, end - pos));
        pos = end + 1;
      }
      for (const std::string& a : args) (void)params::IsSwitch(a);
      const params::CCommandLineInfo info = params::ParseCommandLine(args);
      (void)info.m_strFileName.size();
      break;
    }
  }
  return 0;
}
