// The dump is made from the state tables: the game's variables and the actor table at the top
// level, as tools and tests have always read them, then the other parts by name. A table of
// more than 64 entries (display memory, the text screen) is shown by its digest.
#include "common/state_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "data/frame_names.h"
#include "state_fields.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

using json = nlohmann::ordered_json;

constexpr size_t LONGEST_LISTED = 64;

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::startup: return "startup";
    case Phase::title: return "title";
    case Phase::game: return "game";
    case Phase::ended: return "ended";
  }
  return "?";
}

// Compares addresses, not notes: a copy of a tune would come out as "?".
const char* tune_name(const TuneEntry* t) {
  if (t == data::TUNE_NONE) return "none";
  if (t == data::TUNE_LEVEL_START) return "level_start";
  if (t == data::TUNE_BONUS) return "bonus";
  if (t == data::TUNE_DEATH) return "death";
  if (t == data::TUNE_DOT) return "dot";
  return "?";
}

template <typename T>
void digest_of(uint64_t& h, const T& v) {
  // Takes in every listed field, whatever its use, while value_of shows only the hashed ones.
  if constexpr (state::has_fields<T>) {
    state::for_each_field<T>([&](const auto& field) { digest_of(h, v.*field.member); });
  } else if constexpr (std::is_integral_v<T>) {
    // The cast extends the sign, so the width goes along: an int16_t of -1 is passed as 64 set
    // bits with size 2.
    h = platform::digest_word(h, static_cast<uint64_t>(v), sizeof v);
  } else {
    for (const auto& element : v) digest_of(h, element);
  }
}

// The default for `show` belongs to this first declaration. The pointer overloads come before the
// template's body so that its recursive calls find them; for a const char* field no later overload
// would be looked up.
template <typename T>
json value_of(const T& v, state::Show show = state::Show::value);

json value_of(const Frame* f, state::Show show) {
  const std::string name = show == state::Show::frame_set ? data::frame_set_name(f) : data::frame_name(f);
  return name.empty() ? json(nullptr) : json(name);
}
json value_of(const TuneEntry* t, state::Show) { return tune_name(t); }
json value_of(const char* text, state::Show) { return text ? json(text) : json(nullptr); }

template <typename T>
json value_of(const T& v, state::Show show) {
  if constexpr (state::has_fields<T>) {
    json j = json::object();
    state::for_each_field<T>([&](const auto& field) {
      if constexpr (state::use_of<decltype(field)> == state::Use::hashed) j[field.name] = value_of(v.*field.member, field.show);
    });
    return j;
  } else if constexpr (std::is_same_v<T, Phase>) {
    return phase_name(v);
  } else if constexpr (std::is_integral_v<T>) {
    return v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Tested before the char case below, which would also match a string but cut it at its first
    // NUL.
    return v;
  } else if constexpr (std::is_same_v<typename T::value_type, char>) {
    // A char array is text whatever its length, so it never becomes a digest; without a NUL the
    // whole array is taken.
    return std::string(v.begin(), std::find(v.begin(), v.end(), '\0'));
  } else if constexpr (std::tuple_size_v<T> > LONGEST_LISTED) {
    // Only the outer length counts: 25 rows of 80 numbers give a list of 25 digests, not one
    // digest.
    uint64_t h = platform::DIGEST_START;
    digest_of(h, v);
    // Exactly enough: 7 characters of "digest ", 16 hex digits and the closing NUL.
    char text[24];
    std::snprintf(text, sizeof text, "digest %016" PRIx64, h);
    return text;
  } else {
    json j = json::array();
    for (const auto& element : v) j.push_back(value_of(element, show));
    return j;
  }
}

// The actor table as one object per actor, wanted_dir beside it.
void put_actors(json& j, const ActorTable& a) {
  json& actors = j["actors"] = json::array();
  // The table holds one array per field, so this turns it round; `mode` sets the number of actors,
  // and every other array field must be at least as long.
  for (size_t i = 0; i < a.mode.size(); ++i) {
    json actor = json::object();
    state::for_each_field<ActorTable>([&](const auto& field) {
      if constexpr (!std::is_integral_v<std::remove_cvref_t<decltype(a.*field.member)>>)
        actor[field.name] = value_of((a.*field.member)[i], field.show);
    });
    actors.push_back(std::move(actor));
  }
  state::for_each_field<ActorTable>([&](const auto& field) {
    if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(a.*field.member)>>)
      j[field.name] = value_of(a.*field.member);
  });
}

}  // namespace

nlohmann::ordered_json state_json(const Program& p) {
  json j;
  j["retraces"] = platform::machine_retraces(p.machine);
  j["ticks"] = p.machine.ticks;
  j["phase"] = phase_name(p.phase);
  j["player_count"] = p.player_count;
  // Merges the game's fields into the top level, replacing a key already there. Keys are written
  // in the order they are first set, so moving these lines changes the dump's layout.
  j.update(value_of(p.game));
  j["joystick_in_use"] = p.shell.joystick_in_use;
  put_actors(j, p.actors);
  state::for_each_field<Program>([&](const auto& field) {
    if constexpr (state::use_of<decltype(field)> == state::Use::hashed) {
      const std::string name = field.name;
      // "game" has to be named here because its fields were merged without a key of that name;
      // contains() skips the parts already placed above.
      if (name != "game" && name != "actors" && !j.contains(name)) j[name] = value_of(p.*field.member, field.show);
    }
  });
  j["state_hash"] = state_hash_hex(p);
  return j;
}

nlohmann::ordered_json with_saved_word(const nlohmann::ordered_json& state, std::optional<int16_t> saved) {
  nlohmann::ordered_json j;
  for (const auto& [key, value] : state.items()) {
    // A new key goes to the end of an ordered object, so the whole object is copied to get the
    // saved word right behind "high_score". A saved 0 stays 0 and is not null.
    j[key] = value;
    if (key == "high_score") j["high_score_saved"] = saved ? nlohmann::ordered_json(*saved) : nullptr;
  }
  return j;
}

}  // namespace vormix::frontend
