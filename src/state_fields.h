// The program's state, field by field: one table per struct naming each member and saying what
// it is to the state hash, the state dump and a snapshot. A new member of any of these structs
// goes into its table (the build stops until it is), and the hash, the dump and the snapshot
// follow from it.
#pragma once
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "program.h"

namespace vormix::state {

enum class Use : uint8_t {
  // Hashed, dumped and kept in a snapshot: the game's own state, the same in a run and in its
  // replay in any frontend.
  hashed,
  // Only kept in a snapshot: what differs between a run and its replay (where drive C: is, what
  // input is queued ahead, what sound the host has not taken yet, the frontend's own words), and
  // the frontend's practice start, whose whole effect (the level, the men, the picture) is hashed.
  kept,
  // Neither: what ties the program to its process (the host, host files held open).
  link,
};

// Only the dump tells these apart: a frame that begins a set is shown by the set's name.
enum class Show : uint8_t { value, frame_set };

template <typename S, typename T, Use U>
struct Field {
  static constexpr Use use = U;
  const char* name;
  T S::*member;
  Show show = Show::value;
};

template <typename S, typename T>
constexpr Field<S, T, Use::hashed> hashed(const char* name, T S::*member, Show show = Show::value) {
  return {name, member, show};
}
template <typename S, typename T>
constexpr Field<S, T, Use::kept> kept(const char* name, T S::*member) {
  return {name, member};
}
template <typename S, typename T>
constexpr Field<S, T, Use::link> link(const char* name, T S::*member) {
  return {name, member};
}

// The use of a field passed as `const auto& field`, for `if constexpr`.
template <typename F>
inline constexpr Use use_of = std::remove_cvref_t<F>::use;

// The table of struct S; the structs without one are single values.
template <typename S>
inline constexpr std::nullptr_t fields = nullptr;

template <typename S>
inline constexpr bool has_fields = !std::is_same_v<std::remove_cv_t<decltype(fields<S>)>, std::nullptr_t>;

template <typename S, typename F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, fields<S>);
}

using platform::Machine;

template <>
inline constexpr auto fields<platform::Ega> = std::tuple{
    hashed("vram", &platform::Ega::vram),
    hashed("latches", &platform::Ega::latches),
    hashed("set_reset", &platform::Ega::set_reset),
    hashed("enable_set_reset", &platform::Ega::enable_set_reset),
    hashed("data_rotate", &platform::Ega::data_rotate),
    hashed("read_map_select", &platform::Ega::read_map_select),
    hashed("graphics_mode", &platform::Ega::graphics_mode),
    hashed("bit_mask", &platform::Ega::bit_mask),
    hashed("palette", &platform::Ega::palette),
    hashed("video_mode", &platform::Ega::video_mode),
    hashed("shown_page", &platform::Ega::shown_page),
    hashed("cursor_row", &platform::Ega::cursor_row),
    hashed("cursor_col", &platform::Ega::cursor_col),
    hashed("out_of_page_accesses", &platform::Ega::out_of_page_accesses),
};

template <>
inline constexpr auto fields<platform::Speaker> = std::tuple{
    hashed("port61", &platform::Speaker::port61),
    hashed("control", &platform::Speaker::control),
    hashed("divisor", &platform::Speaker::divisor),
    hashed("pending_low", &platform::Speaker::pending_low),
    hashed("awaiting_high", &platform::Speaker::awaiting_high),
    hashed("sounding", &platform::Speaker::sounding),
    hashed("sounding_divisor", &platform::Speaker::sounding_divisor),
    kept("changes", &platform::Speaker::changes),
    hashed("changes_made", &platform::Speaker::changes_made),
    hashed("changes_digest", &platform::Speaker::changes_digest),
};

template <>
inline constexpr auto fields<platform::Keyboard> = std::tuple{
    hashed("buffer", &platform::Keyboard::buffer),
    hashed("head", &platform::Keyboard::head),
    hashed("tail", &platform::Keyboard::tail),
    hashed("dropped", &platform::Keyboard::dropped),
    hashed("dos_scan_pending", &platform::Keyboard::dos_scan_pending),
    hashed("dos_pending_scan", &platform::Keyboard::dos_pending_scan),
};

template <>
inline constexpr auto fields<platform::GamePort> = std::tuple{
    hashed("stick_x", &platform::GamePort::stick_x),
    hashed("stick_y", &platform::GamePort::stick_y),
    hashed("polls_since_fire", &platform::GamePort::polls_since_fire),
    hashed("fired", &platform::GamePort::fired),
};

template <>
inline constexpr auto fields<platform::DosFiles> = std::tuple{
    kept("root", &platform::DosFiles::root),
    kept("open_host", &platform::DosFiles::open_host),
    kept("close_host", &platform::DosFiles::close_host),
    link("host_drive", &platform::DosFiles::host_drive),
    hashed("current_drive", &platform::DosFiles::current_drive),
    hashed("current_directory", &platform::DosFiles::current_directory),
    kept("memory_file", &platform::DosFiles::memory_file),
    link("handles", &platform::DosFiles::handles),
    hashed("access", &platform::DosFiles::access),
    kept("in_memory", &platform::DosFiles::in_memory),
    kept("memory_position", &platform::DosFiles::memory_position),
    hashed("writes", &platform::DosFiles::writes),
    hashed("written_digest", &platform::DosFiles::written_digest),
};

template <>
inline constexpr auto fields<platform::TextCell> = std::tuple{
    hashed("ch", &platform::TextCell::ch),
    hashed("attr", &platform::TextCell::attr),
};

template <>
inline constexpr auto fields<platform::TextConsole> = std::tuple{
    kept("cells", &platform::TextConsole::cells),  // the frontend's words are on it: see written_digest
    hashed("left", &platform::TextConsole::left),
    hashed("top", &platform::TextConsole::top),
    hashed("right", &platform::TextConsole::right),
    hashed("bottom", &platform::TextConsole::bottom),
    hashed("x", &platform::TextConsole::x),
    hashed("y", &platform::TextConsole::y),
    hashed("attr", &platform::TextConsole::attr),
    hashed("written_digest", &platform::TextConsole::written_digest),
    hashed("varying", &platform::TextConsole::varying),
};

template <>
inline constexpr auto fields<Machine> = std::tuple{
    hashed("cycles", &Machine::cycles),
    hashed("next_tick", &Machine::next_tick),
    hashed("ticks", &Machine::ticks),
    hashed("retraces_used", &Machine::retraces_used),
    hashed("bios_tick_count", &Machine::bios_tick_count),
    hashed("interrupts_enabled", &Machine::interrupts_enabled),
    hashed("tick_pending", &Machine::tick_pending),
    kept("int8", &Machine::int8),
    hashed("ega", &Machine::ega),
    hashed("speaker", &Machine::speaker),
    hashed("keyboard", &Machine::keyboard),
    hashed("game_port", &Machine::game_port),
    hashed("dos", &Machine::dos),
    hashed("text", &Machine::text),
    kept("pending", &Machine::pending),
    link("host", &Machine::host),
    hashed("halted", &Machine::halted),
};

template <>
inline constexpr auto fields<ShellState> = std::tuple{
    hashed("joystick_option", &ShellState::joystick_option),
    hashed("joystick_in_use", &ShellState::joystick_in_use),
    hashed("joystick_centre_x", &ShellState::joystick_centre_x),
    hashed("joystick_centre_y", &ShellState::joystick_centre_y),
    hashed("random_state", &ShellState::random_state),
    hashed("tick_countdown", &ShellState::tick_countdown),
    hashed("tune_base", &ShellState::tune_base),
    hashed("tune_index", &ShellState::tune_index),
    hashed("note_ticks_left", &ShellState::note_ticks_left),
    kept("old_timer_vector", &ShellState::old_timer_vector),
    hashed("high_score_path", &ShellState::high_score_path),
};

template <>
inline constexpr auto fields<PlayerRecord> = std::tuple{
    hashed("fruit_kind", &PlayerRecord::fruit_kind),
    hashed("level", &PlayerRecord::level),
    hashed("fruit_trigger", &PlayerRecord::fruit_trigger),
    hashed("fruit_timer", &PlayerRecord::fruit_timer),
    hashed("lives", &PlayerRecord::lives),
    hashed("score", &PlayerRecord::score),
    hashed("dots_left", &PlayerRecord::dots_left),
    hashed("pill_flags", &PlayerRecord::pill_flags),
};

template <>
inline constexpr auto fields<GameState> = std::tuple{
    hashed("level", &GameState::level),
    hashed("score", &GameState::score),
    hashed("high_score", &GameState::high_score),
    hashed("lives", &GameState::lives),
    hashed("current_player", &GameState::current_player),
    hashed("dots_left", &GameState::dots_left),
    hashed("fruit_kind", &GameState::fruit_kind),
    hashed("fruit_trigger", &GameState::fruit_trigger),
    hashed("fruit_timer", &GameState::fruit_timer),
    hashed("pill_timer", &GameState::pill_timer),
    hashed("pill_flags", &GameState::pill_flags),
    hashed("frame_counter", &GameState::frame_counter),
    hashed("background_page", &GameState::background_page),
    hashed("drawing_page", &GameState::drawing_page),
    hashed("player_records", &GameState::player_records),
};

// Every column but wanted_dir holds one entry per actor; the dump shows the table actor by actor.
template <>
inline constexpr auto fields<ActorTable> = std::tuple{
    hashed("target_row", &ActorTable::target_row),
    hashed("mode", &ActorTable::mode),
    hashed("speed", &ActorTable::speed),
    hashed("face_colour", &ActorTable::face_colour),
    hashed("body_colour", &ActorTable::body_colour),
    hashed("heading", &ActorTable::heading),
    hashed("move_dir", &ActorTable::move_dir),
    hashed("shift", &ActorTable::shift),
    hashed("pos", &ActorTable::pos),
    hashed("face_frames", &ActorTable::face_frames, Show::frame_set),
    hashed("body_frame", &ActorTable::body_frame),
    hashed("target_col", &ActorTable::target_col),
    hashed("wanted_dir", &ActorTable::wanted_dir),
};

template <>
inline constexpr auto fields<PlayLoopState> = std::tuple{
    hashed("eat_result", &PlayLoopState::eat_result),
    hashed("hero_col", &PlayLoopState::hero_col),
    hashed("hero_row", &PlayLoopState::hero_row),
    hashed("hero_x", &PlayLoopState::hero_x),
    hashed("hero_y", &PlayLoopState::hero_y),
    hashed("death_this_frame", &PlayLoopState::death_this_frame),
    hashed("life_start_score", &PlayLoopState::life_start_score),
    hashed("monsters_eaten", &PlayLoopState::monsters_eaten),
    hashed("flash_threshold", &PlayLoopState::flash_threshold),
    hashed("message_count", &PlayLoopState::message_count),
    hashed("score_visible", &PlayLoopState::score_visible),
    hashed("message_shown", &PlayLoopState::message_shown),
    hashed("message_text", &PlayLoopState::message_text),
    hashed("last_score", &PlayLoopState::last_score),
    hashed("player_count", &PlayLoopState::player_count),
};

template <>
inline constexpr auto fields<Program> = std::tuple{
    hashed("machine", &Program::machine),
    hashed("shell", &Program::shell),
    hashed("game", &Program::game),
    hashed("actors", &Program::actors),
    hashed("loop", &Program::loop),
    hashed("phase", &Program::phase),
    hashed("player_count", &Program::player_count),
    hashed("start_game", &Program::start_game),
    kept("practice_level", &Program::practice_level),
    kept("practice_lives", &Program::practice_lives),
    kept("best_score_words", &Program::best_score_words),
    kept("takes_dos_arguments", &Program::takes_dos_arguments),
};

// The number of members of an aggregate: the most initialisers it takes.
namespace detail {
struct AnyValue {
  template <typename T>
  operator T() const;
};
template <typename S, size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
  return requires { S{(void(I), AnyValue{})...}; };
}
template <typename S, size_t N = 0>
constexpr size_t member_count() {
  if constexpr (takes<S>(std::make_index_sequence<N + 1>{}))
    return member_count<S, N + 1>();
  else
    return N;
}
}  // namespace detail

template <typename S>
constexpr bool table_is_whole() {
  return detail::member_count<S>() == std::tuple_size_v<std::remove_cv_t<decltype(fields<S>)>>;
}

#define VORMIX_WHOLE_TABLE(S) static_assert(table_is_whole<S>(), "a member of " #S " is missing from its table in state_fields.h")
VORMIX_WHOLE_TABLE(platform::Ega);
VORMIX_WHOLE_TABLE(platform::Speaker);
VORMIX_WHOLE_TABLE(platform::Keyboard);
VORMIX_WHOLE_TABLE(platform::GamePort);
VORMIX_WHOLE_TABLE(platform::DosFiles);
VORMIX_WHOLE_TABLE(platform::TextCell);
VORMIX_WHOLE_TABLE(platform::TextConsole);
VORMIX_WHOLE_TABLE(Machine);
VORMIX_WHOLE_TABLE(ShellState);
VORMIX_WHOLE_TABLE(PlayerRecord);
VORMIX_WHOLE_TABLE(GameState);
VORMIX_WHOLE_TABLE(ActorTable);
VORMIX_WHOLE_TABLE(PlayLoopState);
VORMIX_WHOLE_TABLE(Program);
#undef VORMIX_WHOLE_TABLE

}  // namespace vormix::state
