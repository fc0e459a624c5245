/*
 * Escapes text for messages, and moves NamedOutput objects so that one directory descriptor has
 * one owner.
 */
#include "common/named_file.h"

#include <utility>

namespace vormix::frontend {

std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    const char* digits = "0123456789abcdef";
    out += "\\x";
    // High half first: byte 1Bh gives digits 1 and 11, shown as \x1b.
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

NamedOutput::NamedOutput(NamedOutput&& o) noexcept
    : path(std::move(o.path)), dir(std::exchange(o.dir, -1)), name(std::move(o.name)), id(std::move(o.id)) {}

NamedOutput& NamedOutput::operator=(NamedOutput&& o) noexcept {
  // The old directory goes to `o`, whose destructor closes it.
  std::swap(path, o.path);
  std::swap(dir, o.dir);
  std::swap(name, o.name);
  std::swap(id, o.id);
  return *this;
}

}  // namespace vormix::frontend
