#include "common/dos_directory.h"

#include <cstdint>
#include <cstdio>

#include "common/dos_open.h"
#include "common/os.h"

namespace vormix::frontend {

std::string default_data_directory() { return os_data_directory(); }

std::string fresh_program_file(int16_t high_score) {
  // MZ header of two paragraphs, then MOV AX,4C00h / INT 21h: the program just exits.
  const unsigned char code[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};
  const unsigned image = 32 + sizeof code;  // the load image the header declares
  unsigned char header[32] = {'M', 'Z'};
  header[2] = static_cast<unsigned char>(image % 512);
  header[4] = static_cast<unsigned char>((image + 511) / 512);
  header[8] = 2;     // header size in paragraphs
  header[10] = 0x10;  // minimum extra paragraphs
  header[12] = 0xFF;  // maximum extra paragraphs
  header[13] = 0xFF;
  header[16] = 0x00;  // SP
  header[17] = 0x01;
  header[24] = 0x1C;  // relocation table offset
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(code), sizeof code);
  const uint16_t word = static_cast<uint16_t>(high_score);
  bytes.push_back(static_cast<char>(word & 0xFF));
  bytes.push_back(static_cast<char>(word >> 8));
  return bytes;
}

bool prepare_data_directory(DosDrive& d, const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "no home directory to keep scores in (HOME is not set; --dir names a folder)";
    return false;
  }
  if (!os_make_directories(dir)) {
    error = "cannot create " + dir;
    return false;
  }
  std::string why;
  if (!open_dos_drive(d, dir, why)) {
    error = "cannot open " + dir + " (" + why + ")";
    return false;
  }
  // A VORMIX.EXE the game will use is there, in any letter case.
  if (program_file_id(d).known) return true;
  if (create_in_drive(d, "VORMIX.EXE", fresh_program_file(10), why) == NewFile::failed) {
    error = "cannot write " + os_path_in(dir, "VORMIX.EXE") + " (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace vormix::frontend
