/*
 * Reads a whole regular file into memory, up to a size limit, and sorts every failure into missing
 * or refused, with a reason in words. The path's kind is settled from its status before anything
 * is opened; the bytes then come in blocks. A failure while reading empties the text again, so no
 * partial content is handed back.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/os.h"
#include "common/user_file.h"

namespace vormix::frontend {

UserFileRead read_user_file(const std::string& path, size_t limit, std::string& text, std::string& why,
                            UserFileInfo* info) {
  namespace fs = std::filesystem;
  text.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(host_path(path), ec);
  // Tested before `ec`, which can be set for a missing path too; the other order would report it
  // as refused.
  if (status.type() == fs::file_type::not_found) {
    why = "No such file or directory";
    return UserFileRead::missing;
  }
  if (ec) {
    why = ec.message();
    return UserFileRead::refused;
  }
  if (status.type() == fs::file_type::directory) {
    why = "a directory, not a file";
    return UserFileRead::refused;
  }
  if (status.type() != fs::file_type::regular) {
    why = "not a regular file";
    return UserFileRead::refused;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(host_fopen(path, "rb"), std::fclose);
  if (!in) {
    why = std::strerror(errno);
    return UserFileRead::refused;
  }
  char buffer[16384];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    // Checked before appending, so `text` stays within `limit`; a file of exactly `limit` bytes
    // passes.
    if (text.size() + n > limit) {
      text.clear();
      why = "larger than " + std::to_string(limit / 1024) + " KB";
      return UserFileRead::refused;
    }
    text.append(buffer, n);
  }
  if (std::ferror(in.get())) {
    text.clear();
    why = std::strerror(errno);
    return UserFileRead::refused;
  }
  if (info != nullptr) {
    info->owned = true;
    info->writable = (status.permissions() & fs::perms::owner_write) != fs::perms::none;
  }
  return UserFileRead::ok;
}

}  // namespace vormix::frontend
