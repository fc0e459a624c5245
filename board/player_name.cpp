/*
 * Trims and checks a player's name in one pass, byte by byte, and gives back either the cleaned
 * name or a reason.
 */
#include "board/player_name.h"

namespace vormix::board {

std::optional<std::string> normalise_name(std::string_view given, std::string& error) {
  // Measured before trimming, so surplus spaces count here.
  if (given.size() > 256) {
    error = "the name is longer than " + std::to_string(NAME_MAX_CHARACTERS) + " characters";
    return std::nullopt;
  }
  std::string name;
  bool space = false;
  for (const char ch : given) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '\t') {
      // Only remembered here and written before the next visible character, so "  a  b " becomes
      // "a b".
      space = !name.empty();
      continue;
    }
    if (c < 0x21 || c > 0x7e) {
      error = "the name may hold only printable ASCII characters";
      return std::nullopt;
    }
    if (space) name += ' ';
    space = false;
    name += ch;
  }
  if (name.empty()) {
    error = "the name is empty";
    return std::nullopt;
  }
  if (name.size() > NAME_MAX_CHARACTERS) {
    error = "the name is longer than " + std::to_string(NAME_MAX_CHARACTERS) + " characters";
    return std::nullopt;
  }
  return name;
}

}  // namespace vormix::board
