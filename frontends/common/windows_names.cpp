/*
 * Splits a path at both kinds of slash and refuses it at the first part that Windows would change
 * or take for a device. Device names are compared in upper case and without extension, so "nul
 * .txt" is caught as NUL.
 */
#include "common/windows_names.h"

#include <array>
#include <cctype>
#include <string_view>

namespace vormix::frontend {
namespace {

constexpr std::array<std::string_view, 6> DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool is_device(std::string_view part) {
  // The device is named by what stands before the first dot, trailing spaces left out.
  std::string stem(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view device : DEVICES)
    if (stem == device) return true;
  // COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 pass.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool windows_refuses_name(const std::string& path, std::string& why) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == "." || part == ".." || part == "?") continue;
    if (part.back() == '.' || part.back() == ' ') {
      why = "\"" + std::string(part) + "\" ends in a " + (part.back() == '.' ? "dot" : "space") +
            ", which Windows leaves out of names";
      return true;
    }
    if (is_device(part)) {
      why = "\"" + std::string(part) + "\" is the name of a Windows device, not of a file or folder";
      return true;
    }
  }
  return false;
}

}  // namespace vormix::frontend
