// The high score lives in the program file's last two bytes, which its header leaves out of the
// load image. Every DOS failure is silent and changes nothing.
#include "shell/high_score.h"

#include <cstring>

#include "platform/machine.h"

namespace vormix {
namespace {

constexpr int32_t FROM_END = -2;

bool seek_to_word(platform::DosFiles& dos, uint16_t handle) {
  uint32_t position = 0;
  return platform::dos_seek(dos, handle, 2, FROM_END, position);
}

}  // namespace

// Builds the program file's full path in high_score_path and leaves it there for write_high_score,
// which must therefore run later. strlen counts from byte 0, so bytes 1 and 2, which are not
// written here, must already be non-zero.
void read_high_score(Program& p) {
  platform::DosFiles& dos = p.machine.dos;
  std::array<char, 78>& path = p.shell.high_score_path;
  if (!platform::dos_get_current_directory(dos, path.data() + 3)) return;
  uint8_t drive = 0;
  platform::dos_get_current_drive(dos, drive);
  path[0] = static_cast<char>('A' + drive);
  size_t end = std::strlen(path.data());
  // In the root directory the text already ends in a backslash, so no second one is added.
  if (path[end - 1] != '\\') path[end++] = '\\';
  std::memcpy(path.data() + end, program_file_name, sizeof program_file_name);
  // program_file_name carries no terminator, so the zero has to be added here.
  path[end + sizeof program_file_name] = '\0';

  uint16_t handle = 0;
  if (!platform::dos_open(dos, path.data(), 0, handle)) return;
  if (seek_to_word(dos, handle)) {
    uint8_t word[2] = {};
    uint16_t done = 0;
    // A short read keeps the old score. The low byte comes first: 0x10, 0x27 gives 0x2710, or
    // 10000.
    if (platform::dos_read(dos, handle, word, 2, done) && done == 2)
      p.game.high_score = static_cast<int16_t>(word[0] | word[1] << 8);
  }
  platform::dos_close(dos, handle);
}

void write_high_score(Program& p) {
  platform::DosFiles& dos = p.machine.dos;
  uint16_t handle = 0;
  if (!platform::dos_open(dos, p.shell.high_score_path.data(), 1, handle)) return;
  if (seek_to_word(dos, handle)) {
    const uint16_t value = static_cast<uint16_t>(p.game.high_score);
    const uint8_t word[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    uint16_t done = 0;
    platform::dos_write(dos, handle, word, 2, done);
  }
  platform::dos_close(dos, handle);
}

}  // namespace vormix
