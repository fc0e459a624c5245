/*
 * Turns the EGA picture, or RGB rows from a caller, into a PNG held in a string, and saves it to a
 * file on request. screen_png renders and enlarges the picture, then rgb_png runs libpng over it.
 * A failed encoding travels as an empty string, which the two write functions report as false.
 */
#include "common/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/os.h"

namespace vormix::frontend {
namespace {

// libpng hands over its output in pieces; the io pointer is the string that encode registered.
extern "C" void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Given no flush function, libpng would use its own, which takes the io pointer for a FILE.
extern "C" void flush_nothing(png_structp) {}

std::vector<unsigned char> screen_rgb(const platform::Ega& ega, int scale) {
  constexpr int W = platform::SCREEN_WIDTH;
  constexpr int H = platform::SCREEN_HEIGHT;
  std::vector<unsigned char> rgb(W * H * 3);
  platform::ega_render_rgb(ega, rgb.data());
  if (scale <= 1) return rgb;
  std::vector<unsigned char> big(static_cast<size_t>(W * scale) * H * scale * 3);
  // Each pixel becomes a scale by scale block: at scale 3, output column 7 reads source column 7 /
  // 3 = 2.
  for (int y = 0; y < H * scale; ++y)
    for (int x = 0; x < W * scale; ++x)
      for (int c = 0; c < 3; ++c)
        big[(static_cast<size_t>(y) * W * scale + x) * 3 + c] = rgb[((y / scale) * W + x / scale) * 3 + c];
  return big;
}

}  // namespace

namespace {

// libpng's errors come back here by longjmp: nothing is changed after the setjmp but the output.
bool encode(png_structp png, png_infop info, std::string* out, const unsigned char* rgb, int width, int height) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, append_bytes, flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string rgb_png(const unsigned char* rgb, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && encode(png, info, &out, rgb, width, height);
  // Reached on failure too; libpng accepts the null pointers a failed creation leaves.
  png_destroy_write_struct(&png, &info);
  // An encoding that broke off may have left part of a PNG in `out`, so that is dropped.
  return ok ? out : std::string();
}

std::string screen_png(const platform::Ega& ega, int scale) {
  constexpr int W = platform::SCREEN_WIDTH;
  constexpr int H = platform::SCREEN_HEIGHT;
  const std::vector<unsigned char> rgb = screen_rgb(ega, scale);
  // Matches screen_rgb, which returns the picture unenlarged for a scale of 0 or less.
  return rgb_png(rgb.data(), W * std::max(scale, 1), H * std::max(scale, 1));
}

bool write_rgb_png(const std::string& path, const unsigned char* rgb, int width, int height) {
  const std::string bytes = rgb_png(rgb, width, height);
  std::FILE* file = host_fopen(path, "wb");
  if (!file) return false;
  const bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may only fail to reach the disk here.
  return std::fclose(file) == 0 && ok;
}

bool write_screen_png(const platform::Ega& ega, const std::string& path, int scale) {
  const std::string bytes = screen_png(ega, scale);
  std::FILE* file = host_fopen(path, "wb");
  if (!file) return false;
  const bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace vormix::frontend
