#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Cryptographically strong random bytes (OpenSSL); throws when the generator fails.
std::string random_bytes(std::size_t count);
std::string random_hex(std::size_t byte_count);
// Six decimal digits, uniformly drawn.
std::string random_digits(std::size_t count);
std::string sha256_hex(const std::string& data);
std::string hmac_sha256_hex(const std::string& key, const std::string& data);
// Standard base64 with its padding; nothing for any other character or a bad length.
std::optional<std::string> base64_decode(std::string_view text);
// The length base64_decode would give, from the length and padding alone; nothing when
// the length is not a multiple of four.
std::optional<std::size_t> base64_decoded_size(std::string_view text);

// Compares two texts in time independent of where they differ (signatures).
bool equal_constant_time(const std::string& a, const std::string& b);

// MD5 fed piece by piece (object ETags over streamed bodies).
class Md5Stream {
public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void update(const char* data, std::size_t n);
  std::string hex();  // ends the stream

private:
  void* ctx_;
};

// Identifiers handed out in paths: 128 random bits, hex.
std::string new_id();
// A random UUID in its usual 8-4-4-4-12 form: media assets are named by one, since
// article HTML refers to them as asset://{uuid}.
std::string new_uuid();

}  // namespace orvane
