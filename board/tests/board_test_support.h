// The golden replays and small changes to them, for the board's tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vormix::board::testing {

inline std::string golden(const std::string& name) {
  std::ifstream in(std::string(VORMIX_TEST_DATA) + "/replays/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` with the first line starting with `prefix` replaced by `line` (removed when empty).
inline std::string with_line(std::string text, const std::string& prefix, const std::string& line) {
  size_t at = text.rfind("\n" + prefix) + 1;
  if (text.rfind(prefix, 0) == 0) at = 0;
  const size_t end = text.find('\n', at);
  text.replace(at, end - at + 1, line.empty() ? "" : line + "\n");
  return text;
}

// A folder of its own for one test, removed with it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vormix-board-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace vormix::board::testing

namespace vormix::board::testing {

inline void write_text(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace vormix::board::testing
