// What the fuzz targets demand of one input, shared by the libFuzzer programs and the test that
// replays the kept inputs. Each check returns "" when the input is handled soundly, else what
// went wrong.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/dos_open.h"
#include "common/key_script.h"
#include "common/options.h"
#include "common/replay.h"
#include "common/settings_file.h"
#include "program.h"
#include "shell/high_score.h"

namespace vormix::fuzz {

inline std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// --keys: a list that parses must name only keys a name gives, at display periods that keep
// their stamps within 64 bits, and must read back the same from its plain spelling; a refused
// list must say why.
inline std::string check_key_script(const uint8_t* data, size_t size) {
  using frontend::ScriptedKey;
  std::vector<ScriptedKey> keys;
  std::string error;
  if (!frontend::parse_key_script(text_of(data, size), keys, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.rfind("--keys ", 0) != 0) return "the reason does not name --keys: " + error;
    return "";
  }
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = {"up",  "down", "left",  "right",     "kp8", "kp2",  "kp4",  "kp6",
                                    "enter", "esc", "space", "backspace", "tab", "pgup", "pgdn", "home",
                                    "end", "ins",  "del"};
    for (int f = 1; f <= 10; ++f) all.push_back("f" + std::to_string(f));
    for (char c = '!'; c < 0x7F; ++c) all.emplace_back(1, c);
    return all;
  }();
  std::string spelled;
  for (const ScriptedKey& k : keys) {
    if (k.retrace > 1'000'000'000'000ull) return "a display period beyond the limit was taken";
    const std::string* name = nullptr;
    for (const std::string& n : names) {
      const auto stroke = frontend::key_by_name(n);
      if (stroke && stroke->scan == k.key.scan && stroke->ch == k.key.ch) {
        name = &n;
        break;
      }
    }
    if (name == nullptr) return "a keystroke no key name gives";
    if (!spelled.empty()) spelled += ',';
    spelled += std::to_string(k.retrace) + ":" + *name;
  }
  std::vector<ScriptedKey> again;
  if (!frontend::parse_key_script(spelled, again, error)) return "its own spelling is refused: " + error;
  if (again.size() != keys.size()) return "its own spelling reads as another number of keys";
  for (size_t i = 0; i < keys.size(); ++i)
    if (again[i].retrace != keys[i].retrace || again[i].key.scan != keys[i].key.scan ||
        again[i].key.ch != keys[i].key.ch)
      return "its own spelling reads as other keys";
  return "";
}

// The command line, as NUL-separated words: whatever it holds, the parse ends in a run with
// values in their ranges, or in help or a version, or in one line that says what is wrong.
inline std::string check_options(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"vormix"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  frontend::Options options;
  std::string message;
  switch (frontend::parse_options(static_cast<int>(argv.size()), argv.data(), options, message)) {
    case frontend::ParseOutcome::done: return message.empty() ? "help or version without text" : "";
    case frontend::ParseOutcome::usage_error: return message.empty() ? "refused without a reason" : "";
    case frontend::ParseOutcome::run: break;
  }
  if (options.start < -1 || options.start > 2) return "--start out of range taken";
  if (options.frames && *options.frames > 1'000'000'000'000ull) return "--frames out of range taken";
  if (options.scale < 0 || options.scale > 16 || options.volume < 0 || options.volume > 100)
    return "a window setting out of range taken";
  if (options.dir && options.dir->rfind("--", 0) == 0) return "an option taken as the value of --dir";
  for (const std::string* v : {&options.screenshot, &options.dump_state, &options.record, &options.play})
    if (v->rfind("--", 0) == 0) return "an option taken as a file name";
  if (!options.play.empty() && (options.seed || !options.keys.empty() || options.frames || options.dir))
    return "--play taken with its own settings beside it";
  return "";
}

// Replays: a text that parses must come back unchanged through writing and reading it again,
// with its events in order and none after the end; a refused one must say why.
inline std::string check_replay(const uint8_t* data, size_t size) {
  frontend::Replay r;
  std::string error;
  const std::string_view text = text_of(data, size);
  const bool taken = frontend::parse_replay(text, r, error);
  // Read in pieces of a size the input chooses, the same text gives the same answer.
  frontend::Replay pieces;
  std::string pieces_error;
  {
    frontend::ReplayReader reader(pieces, pieces_error);
    const size_t step = size == 0 ? 1 : 1 + data[0] % 7;
    bool fed = true;
    for (size_t at = 0; fed && at < text.size(); at += step) fed = reader.feed(text.substr(at, step));
    if ((fed && reader.finish()) != taken || pieces_error != error || (taken && !(pieces == r)))
      return "read in pieces it is another replay or another refusal";
  }
  if (!taken) return error.empty() ? "refused without a reason" : "";
  for (size_t i = 1; i < r.events.size(); ++i)
    if (r.events[i].stamp < r.events[i - 1].stamp) return "events out of order were taken";
  if (!r.events.empty() && platform::retraces_at(r.events.back().stamp) > r.final_retrace)
    return "an event after the final retrace was taken";
  const std::string written = frontend::format_replay(r);
  frontend::Replay again;
  if (!frontend::parse_replay(written, again, error)) return "its own writing is refused: " + error;
  if (!(again == r)) return "its own writing reads back as another replay";
  if (frontend::format_replay(again) != written) return "writing it twice gives two texts";
  return "";
}

// The high-score store over any VORMIX.EXE, once as a host file and once as the DOS layer's
// memory file: both must read the same word, and the write must change the last two bytes only,
// never the length. The first input byte, when 0x80 or above, gives the length of a current
// directory taken from the bytes after it (beyond DOS's 63 characters it cannot be read).
class HighScoreCheck {
 public:
  explicit HighScoreCheck(std::filesystem::path directory) : dir_(std::move(directory)) {
    std::filesystem::create_directories(dir_);
  }

  std::string operator()(const uint8_t* data, size_t size) {
    std::string current_directory;
    if (size > 0 && data[0] >= 0x80) {
      const size_t n = std::min<size_t>(data[0] - 0x80u, size - 1);
      current_directory.assign(reinterpret_cast<const char*>(data + 1), n);
      data += 1 + n;
      size -= 1 + n;
    }
    const std::vector<uint8_t> file(data, data + size);
    const std::filesystem::path host_file = dir_ / "VORMIX.EXE";
    {
      std::ofstream out(host_file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      if (!out) return "";  // the host cannot hold the test file; nothing to learn
    }
    // A new word unlike the old one, so that a write that lands is seen.
    const auto new_word = static_cast<int16_t>(size >= 2 ? (data[size - 2] | data[size - 1] << 8) ^ 0x5A5A : 0x1234);

    Program& host = fresh(current_directory);
    frontend::attach_dos_directory(host.machine.dos, dir_.string());
    read_high_score(host);
    const int16_t host_read = host.game.high_score;
    host.game.high_score = new_word;
    write_high_score(host);
    std::vector<uint8_t> host_after;
    {
      std::ifstream in(host_file, std::ios::binary);
      host_after.assign(std::istreambuf_iterator<char>(in), {});
    }

    Program& memory = fresh(current_directory);
    memory.machine.dos.memory_file = {"VORMIX.EXE", file};
    read_high_score(memory);
    const int16_t memory_read = memory.game.high_score;
    memory.game.high_score = new_word;
    write_high_score(memory);
    const std::vector<uint8_t>& memory_after = memory.machine.dos.memory_file.bytes;

    if (host_read != memory_read) return "the host file and the memory file read different words";
    if (size >= 2 && current_directory.empty() && host_read != static_cast<int16_t>(data[size - 2] | data[size - 1] << 8))
      return "the word read is not the last two bytes";
    if (size < 2 && host_read != 10) return "a file too short for a word changed the high score";
    for (const std::vector<uint8_t>* after : {static_cast<const std::vector<uint8_t>*>(&host_after), &memory_after}) {
      const char* which = after == &host_after ? "host file" : "memory file";
      if (after->size() != file.size()) return std::string("the ") + which + " changed its length";
      const size_t kept = file.size() >= 2 ? file.size() - 2 : file.size();
      if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kept), after->begin()))
        return std::string("the write changed the ") + which + " before its last two bytes";
    }
    if (host_after != memory_after) return "the host file and the memory file were written differently";
    if (file.size() >= 2 && current_directory.empty() &&
        static_cast<int16_t>(host_after[size - 2] | host_after[size - 1] << 8) != new_word)
      return "the new word was not written";
    for (const Program* p : {&host, &memory})
      if (std::strlen(p->shell.high_score_path.data()) >= p->shell.high_score_path.size())
        return "the program file's path is not terminated inside its buffer";
    return "";
  }

 private:
  Program& fresh(const std::string& current_directory) {
    auto& slot = programs_[next_++ % 2];
    if (!slot) slot = std::make_unique<Program>();
    platform::dos_close_all(slot->machine.dos);
    slot->machine.dos = platform::DosFiles{};
    slot->machine.dos.current_directory = current_directory;
    slot->shell.high_score_path = {'A', ':', '\\'};
    slot->game.high_score = 10;
    return *slot;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Program> programs_[2];
  unsigned next_ = 0;
};

// The settings file: whatever the text, each problem is one line without a control character
// and the settings keep their lines in order. Into a text that is all settings, the window's
// settings are written back changing those keys alone: read again, it is still all settings,
// with the new values, every other setting as it was, and writing the same again changes nothing.
inline std::string check_settings(const uint8_t* data, size_t size) {
  const std::string text(text_of(data, size));
  std::vector<std::string> problems;
  const frontend::SettingsFile file = frontend::parse_settings("f", text, problems);
  for (const std::string& p : problems)
    for (char c : p)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a message holds a control character";
  const size_t line_count = frontend::text_lines(text).size();
  for (size_t i = 0; i < file.lines.size(); ++i)
    if (file.lines[i].line < 1 || static_cast<size_t>(file.lines[i].line) > line_count ||
        (i > 0 && file.lines[i].line <= file.lines[i - 1].line))
      return "a setting on a line out of order or beyond the text";
  if (file.bad_lines > 0 || text.find('\0') != std::string::npos) return "";

  const frontend::SettingChanges changes = {{"volume", std::to_string(size % 101)},
                                            {"mute", size > 0 && data[0] % 2 ? "true" : "false"},
                                            {"fullscreen", size > 1 && data[1] % 2 ? "true" : "false"}};
  const auto changed = [&](const frontend::SettingLine& s) {
    if (s.section != "window") return false;
    for (const auto& c : changes)
      if (c.first == s.key) return true;
    return false;
  };
  const std::string merged = frontend::merged_window_settings(text, changes);
  const frontend::SettingsFile again = frontend::parse_settings("f", merged, problems);
  if (again.bad_lines > 0) return "the written file has a line that is no setting";
  for (const auto& [key, value] : changes) {
    const frontend::SettingLine* last = nullptr;
    for (const frontend::SettingLine& s : again.lines)
      if (s.section == "window" && s.key == key) last = &s;
    if (last == nullptr || last->value != value) return "a changed setting does not read back with its new value";
  }
  std::vector<std::tuple<std::string, std::string, std::string>> before, after;
  for (const frontend::SettingLine& s : file.lines)
    if (!changed(s)) before.emplace_back(s.section, s.key, s.value);
  for (const frontend::SettingLine& s : again.lines)
    if (!changed(s)) after.emplace_back(s.section, s.key, s.value);
  if (before != after) return "a setting that was not changed reads back otherwise";
  if (frontend::merged_window_settings(merged, changes) != merged) return "writing the same again changes the text";
  return "";
}

}  // namespace vormix::fuzz
