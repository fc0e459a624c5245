// FNV-1a over every hashed field of the state tables, in table order: numbers little-endian,
// frames by set and index, tunes by number, texts by their characters.
#include "state_hash.h"

#include <cstring>

#include "data/frame_names.h"
#include "platform/padded_digits.h"
#include "state_fields.h"

namespace vormix {
namespace {

using platform::digest_bytes;
using platform::digest_word;

// Folds values into h one after another, so the order of the tables is part of the result. The
// overloads for pointers and texts win over the template, which would otherwise try to walk them
// as containers.
struct Hasher {
  uint64_t h = platform::DIGEST_START;

  template <typename T>
  void add(const T& v) {
    if constexpr (state::has_fields<T>) {
      state::for_each_field<T>([&](const auto& field) {
        if constexpr (state::use_of<decltype(field)> == state::Use::hashed) add(v.*field.member);
      });
    } else if constexpr (std::is_enum_v<T>) {
      add(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_integral_v<T>) {
      h = digest_word(h, static_cast<uint64_t>(v), sizeof v);
    } else {
      for (const auto& element : v) add(element);
    }
  }
  // Display memory: two plane words a step.
  template <size_t N>
  void add(const std::array<uint32_t, N>& words) {
    // The earlier word goes into the low half. With N = 5, words 0-1 and 2-3 go in as pairs and
    // word 4 alone.
    for (size_t i = 0; i + 1 < N; i += 2) h = platform::digest_block(h, uint64_t{words[i]} | uint64_t{words[i + 1]} << 32);
    if constexpr (N % 2 != 0) h = digest_word(h, words[N - 1], 4);
  }
  // An address can differ between two runs in the same state, so the frame's identity is hashed in
  // its place.
  void add(const Frame* f) {
    const data::FrameId id = data::identify_frame(f);
    add(static_cast<int32_t>(id.set_number));
    add(static_cast<int32_t>(id.index));
  }
  void add(const TuneEntry* t) {
    const TuneEntry* tunes[] = {data::TUNE_NONE, data::TUNE_LEVEL_START, data::TUNE_BONUS, data::TUNE_DEATH,
                                data::TUNE_DOT};
    // A pointer that matches no listed tune hashes as -1. The position in the list is the tune's
    // number, so reordering it changes the hashes.
    int32_t n = -1;
    for (int i = 0; i < 5; ++i)
      if (tunes[i] == t) n = i;
    add(n);
  }
  void add(const char* text) {
    // Null gives -1 and an empty text gives 0, which keeps them distinct. The length in front also
    // separates neighbours such as "AB", "C" and "A", "BC".
    if (text == nullptr) return add(int32_t{-1});
    add(static_cast<int32_t>(std::strlen(text)));
    h = digest_bytes(h, text, std::strlen(text));
  }
  void add(const std::string& text) {
    add(static_cast<int32_t>(text.size()));
    h = digest_bytes(h, text.data(), text.size());
  }
};

}  // namespace

uint64_t state_hash(const Program& p) {
  Hasher hasher;
  hasher.add(p);
  return hasher.h;
}

std::string state_hash_hex(const Program& p) {
  // Sixteen hex digits and the terminator that the conversion to std::string relies on.
  char text[17];
  platform::write_hex16(text, state_hash(p));
  return text;
}

}  // namespace vormix
