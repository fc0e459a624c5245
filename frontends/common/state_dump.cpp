#include "common/state_dump.h"

#include "data/frame_names.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::startup: return "startup";
    case Phase::title: return "title";
    case Phase::game: return "game";
    case Phase::ended: return "ended";
  }
  return "?";
}

nlohmann::ordered_json frame_or_null(std::string name) {
  if (name.empty()) return nullptr;
  return name;
}

}  // namespace

nlohmann::ordered_json state_json(const Program& p) {
  const GameState& g = p.game;
  nlohmann::ordered_json j;
  j["retraces"] = platform::machine_retraces(p.machine);
  j["ticks"] = p.machine.ticks;
  j["phase"] = phase_name(p.phase);
  j["player_count"] = p.player_count;
  j["level"] = g.level;
  j["score"] = g.score;
  j["high_score"] = g.high_score;
  j["lives"] = g.lives;
  j["current_player"] = g.current_player;
  j["dots_left"] = g.dots_left;
  j["fruit_kind"] = g.fruit_kind;
  j["fruit_trigger"] = g.fruit_trigger;
  j["fruit_timer"] = g.fruit_timer;
  j["pill_timer"] = g.pill_timer;
  j["pill_flags"] = g.pill_flags;
  j["frame_counter"] = g.frame_counter;
  j["background_page"] = g.background_page;
  j["drawing_page"] = g.drawing_page;
  j["joystick_in_use"] = p.shell.joystick_in_use;
  auto& records = j["player_records"] = nlohmann::ordered_json::array();
  for (const PlayerRecord& r : g.player_records)
    records.push_back({{"fruit_kind", r.fruit_kind},
                       {"level", r.level},
                       {"fruit_trigger", r.fruit_trigger},
                       {"fruit_timer", r.fruit_timer},
                       {"lives", r.lives},
                       {"score", r.score},
                       {"dots_left", r.dots_left},
                       {"pill_flags", r.pill_flags}});
  auto& actors = j["actors"] = nlohmann::ordered_json::array();
  const ActorTable& a = p.actors;
  for (int i = 0; i < ACTOR_COUNT; ++i)
    actors.push_back({{"target_row", a.target_row[i]},
                      {"mode", a.mode[i]},
                      {"speed", a.speed[i]},
                      {"face_colour", a.face_colour[i]},
                      {"body_colour", a.body_colour[i]},
                      {"heading", a.heading[i]},
                      {"move_dir", a.move_dir[i]},
                      {"shift", a.shift[i]},
                      {"pos", a.pos[i]},
                      {"face_frames", frame_or_null(data::frame_set_name(a.face_frames[i]))},
                      {"body_frame", frame_or_null(data::frame_name(a.body_frame[i]))},
                      {"target_col", a.target_col[i]}});
  j["wanted_dir"] = a.wanted_dir;
  j["state_hash"] = state_hash_hex(p);
  return j;
}

nlohmann::ordered_json with_saved_word(const nlohmann::ordered_json& state, std::optional<int16_t> saved) {
  nlohmann::ordered_json j;
  for (const auto& [key, value] : state.items()) {
    j[key] = value;
    if (key == "high_score") j["high_score_saved"] = saved ? nlohmann::ordered_json(*saved) : nullptr;
  }
  return j;
}

}  // namespace vormix::frontend
