/*
 * Wraps OpenSSL for the service's random values, digests, HMAC signatures and streamed MD5, and
 * adds a strict base64 decoder and UUID formatting. Every random helper draws through
 * random_bytes, so a generator failure surfaces as the same runtime_error wherever it is used, and
 * every digest comes back as lowercase hex through to_hex. Md5Stream holds an OpenSSL digest
 * context from construction to destruction; hex() finalises it, so it is read once after all
 * update calls.
 */
#include "core/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

namespace orvane {

namespace {
// Each byte becomes two lowercase hex characters, high nibble first: 0xa7 gives "a7", so the
// output is exactly twice the input length.
std::string to_hex(const unsigned char* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}
}  // namespace

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // For zero bytes OpenSSL is not called and the empty string is returned.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("random generator failed");
  }
  return out;
}

std::string random_hex(std::size_t byte_count) {
  std::string raw = random_bytes(byte_count);
  return to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string random_digits(std::size_t count) {
  std::string out;
  // Each digit costs one fresh byte; 0..249 holds exactly 25 bytes for every residue mod 10, so a
  // byte of 253 is redrawn rather than letting 250..255 favour digits 0..5.
  while (out.size() < count) {
    unsigned char b = static_cast<unsigned char>(random_bytes(1)[0]);
    if (b >= 250) continue;  // keep the draw uniform over 0..9
    out.push_back(static_cast<char>('0' + b % 10));
  }
  return out;
}

std::string sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  return to_hex(digest, len);
}

std::string hmac_sha256_hex(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &len)) {
    throw std::runtime_error("hmac failed");
  }
  return to_hex(digest, len);
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) {
  // Example: "TWE=" has length 4 and one padding sign, giving 4 / 4 * 3 - 1 = 2 bytes; a length of
  // 5 is rejected before padding is looked at.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  return text.size() / 4 * 3 - padding;
}

std::optional<std::string> base64_decode(std::string_view text) {
  auto size = base64_decoded_size(text);
  if (!size) return std::nullopt;
  // Maps the standard alphabet to 0..63; '=' and every other character give -1, which rejects the
  // input unless the padding rule below let it through.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(*size);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // Padding only closes the last group, and only in its last one or two places.
      if (text[i + k] == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        v[k] = 0;
        continue;
      }
      v[k] = value(text[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values pack into 24 bits, emitted as up to three bytes; a padded place
    // contributes 0 and its byte is skipped, so "TWE=" yields "Ma".
    std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>(n >> 16));
    if (!(last && text[i + 2] == '=')) out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (!(last && text[i + 3] == '=')) out.push_back(static_cast<char>(n & 0xff));
  }
  return out;
}

bool equal_constant_time(const std::string& a, const std::string& b) {
  // Sizes are compared first, so texts of different length are unequal without a byte comparison;
  // CRYPTO_memcmp then reads every byte wherever they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
  // A failed allocation or init throws, so a constructed Md5Stream always holds an initialised
  // context.
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("md5 init failed");
  }
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5Stream::update(const char* data, std::size_t n) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

std::string Md5Stream::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &len);
  return to_hex(digest, len);
}

std::string new_id() { return random_hex(16); }

std::string new_uuid() {
  // Starts from 32 random hex digits, then forces the version and variant nibbles before inserting
  // dashes after 8, 12, 16 and 20 characters.
  std::string hex = random_hex(16);
  hex[12] = '4';                                            // version 4
  // Keeping the low two bits of the drawn nibble picks one of 8, 9, a, b: a drawn 'e' (14) keeps 2
  // and becomes 'a'.
  hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];  // RFC 4122 variant
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace orvane
