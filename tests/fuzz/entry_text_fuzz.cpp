// Text that reaches the program from outside before any document reader: by the
// first byte, a grid text file's bytes (Load Grid decodes them to UTF-8 or refuses
// them), a line a second start sends to the running instance (taken only as an
// absolute path), or a command line (the arguments separated by NUL bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text/CText.h"
#include "runs/GridTextFile.h"
#include "shell/params/CommandLineInfo.h"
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
      const auto path = params::PathFromInstanceMessage(rest);
      if (path && (path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos ||
                   path->find('\n') != std::string::npos))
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
