/*
 * Hashes the bytes in one OpenSSL call and writes each byte as two hex digits, high half first, so
 * 0xa5 becomes "a5"; a failed call throws.
 */
#include "board/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vormix::board {

std::string sha256_hex(std::string_view bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += HEX[sum[i] >> 4];
    out += HEX[sum[i] & 15];
  }
  return out;
}

}  // namespace vormix::board
