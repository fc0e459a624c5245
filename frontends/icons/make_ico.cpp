// Writes the Windows program's icon: vormix_make_ico FILE, the hero at 16, 32, 64 and 256 pixels
// (PNG entries, as Windows has read them since Vista) in one .ico file.
#include <cstdio>
#include <vector>

#include "icons/hero_icon.h"
#include "icons/hero_icon_png.h"

namespace {

using namespace vormix::frontend;

void put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, size_t v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>(v >> 16));
}

// ICONDIR, one ICONDIRENTRY per picture, then the pictures.
bool encode_ico(std::vector<unsigned char>& out) {
  const int scales[] = {1, 2, 4, 16};
  std::vector<std::vector<unsigned char>> pictures;
  for (int scale : scales) {
    pictures.emplace_back();
    if (!hero_icon_png(scale, pictures.back())) return false;
  }
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(pictures.size()));
  size_t offset = 6 + 16 * pictures.size();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int side = ICON_SIZE * scales[i];
    out.push_back(static_cast<unsigned char>(side >= 256 ? 0 : side));  // 0 stands for 256
    out.push_back(static_cast<unsigned char>(side >= 256 ? 0 : side));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // colour planes
    put16(out, 32);  // bits per pixel
    put32(out, pictures[i].size());
    put32(out, offset);
    offset += pictures[i].size();
  }
  for (const auto& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vormix_make_ico FILE\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  bool ok = encode_ico(bytes);
  std::FILE* file = ok ? std::fopen(argv[1], "wb") : nullptr;
  ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "vormix_make_ico: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
