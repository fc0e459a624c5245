/*
 * Turns a list of timed key presses into keystrokes with the scan code and character the keyboard
 * would give. The parser cuts off one item at a time, checks its number and looks up its key,
 * first among the named keys and then as a single printable character. It stops at the first bad
 * item. Keys keep the order of the list, which is neither sorted nor checked for rising times.
 */
#include "common/key_script.h"

#include <array>
#include <charconv>

namespace vormix::frontend {
namespace {

struct NamedKey {
  std::string_view name;
  platform::KeyStroke key;
};

// The keypad keys share the arrows' scan codes and differ only in carrying a digit as their
// character.
constexpr std::array<NamedKey, 27> NAMED_KEYS = {{
    {"up", {0x48, 0}},      {"down", {0x50, 0}},     {"left", {0x4B, 0}},   {"right", {0x4D, 0}},
    {"kp8", {0x48, '8'}},   {"kp2", {0x50, '2'}},    {"kp4", {0x4B, '4'}},  {"kp6", {0x4D, '6'}},
    {"enter", {0x1C, 13}},  {"esc", {0x01, 27}},     {"space", {0x39, ' '}}, {"backspace", {0x0E, 8}},
    {"tab", {0x0F, 9}},     {"pgup", {0x49, 0}},     {"pgdn", {0x51, 0}},   {"home", {0x47, 0}},
    {"end", {0x4F, 0}},     {"ins", {0x52, 0}},      {"del", {0x53, 0}},    {"f1", {0x3B, 0}},
    {"f2", {0x3C, 0}},      {"f3", {0x3D, 0}},       {"f4", {0x3E, 0}},     {"f5", {0x3F, 0}},
    {"f6", {0x40, 0}},      {"f7", {0x41, 0}},       {"f8", {0x42, 0}},
}};
constexpr std::array<NamedKey, 2> MORE_NAMED_KEYS = {{{"f9", {0x43, 0}}, {"f10", {0x44, 0}}}};

// Scan codes of the US keyboard's printable keys, unshifted and shifted characters alike.
uint8_t scan_of(char c) {
  constexpr std::string_view rows[] = {
      "1234567890-=",  // 0x02..0x0D
      "qwertyuiop[]",  // 0x10..0x1B
      "asdfghjkl;'`",  // 0x1E..0x29
      "\\zxcvbnm,./",  // 0x2B..0x35
  };
  constexpr std::string_view shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  constexpr uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  // Codes run on without gaps within a row, so a position gives the code: 'd' and 'D' are at index
  // 2 of the third row, 0x1E + 2 = 0x20. 0 means no such key.
  for (int r = 0; r < 4; ++r) {
    size_t i = rows[r].find(c);
    if (i == std::string_view::npos) i = shifted[r].find(c);
    if (i != std::string_view::npos) return static_cast<uint8_t>(first[r] + i);
  }
  return 0;
}

// About 530 years of display periods; keeps every stamp's cycle count within 64 bits.
constexpr uint64_t MAX_RETRACE = 1'000'000'000'000ull;

}  // namespace

std::optional<platform::KeyStroke> key_by_name(std::string_view name) {
  for (const NamedKey& k : NAMED_KEYS)
    if (k.name == name) return k.key;
  for (const NamedKey& k : MORE_NAMED_KEYS)
    if (k.name == name) return k.key;
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    const uint8_t scan = scan_of(name[0]);
    if (scan != 0) return platform::KeyStroke{scan, static_cast<uint8_t>(name[0])};
  }
  return std::nullopt;
}

// An empty list succeeds with no keys. After a failure, keys still holds the items before the bad
// one, so use it only on true.
bool parse_key_script(std::string_view list, std::vector<ScriptedKey>& keys, std::string& error) {
  keys.clear();
  size_t at = 0;
  while (at < list.size()) {
    const size_t colon = list.find(':', at);
    const size_t comma = list.find(',', at);
    // With no comma left, comma is npos, the largest value, so the last item passes this test.
    if (colon == std::string_view::npos || colon > comma) {
      error = "--keys item \"" + std::string(list.substr(at, comma - at)) + "\": expected RETRACE:KEY";
      return false;
    }
    // The key runs to the next comma; a comma right after the colon is the key itself.
    size_t end = list.find(',', colon + 2);
    if (colon + 1 < list.size() && list[colon + 1] != ',') end = list.find(',', colon + 1);
    if (end == std::string_view::npos) end = list.size();
    const std::string item(list.substr(at, end - at));
    const std::string_view number = list.substr(at, colon - at);
    const std::string_view name = list.substr(colon + 1, end - colon - 1);
    uint64_t retrace = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), retrace);
    // Parsing stops at the first character that is not a digit, so the end pointer is what catches
    // "12x"; a number too big for 64 bits shows in ec.
    if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() ||
        retrace > MAX_RETRACE) {
      error = "--keys item \"" + item + "\": \"" + std::string(number) + "\" is not a display period number";
      return false;
    }
    const std::optional<platform::KeyStroke> key = key_by_name(name);
    if (!key) {
      error = "--keys item \"" + item + "\": unknown key \"" + std::string(name) + "\"";
      return false;
    }
    keys.push_back({retrace, *key});
    // Catches "5:a,", while "5:," passes because its comma is the key.
    if (end + 1 == list.size()) {
      error = "--keys list ends with a comma";
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace vormix::frontend
