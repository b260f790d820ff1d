#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// Cryptographically strong random bytes (OpenSSL); throws when the generator fails.
std::string random_bytes(std::size_t count);
std::string random_hex(std::size_t byte_count);
// Six decimal digits, uniformly drawn.
std::string random_digits(std::size_t count);
std::string sha256_hex(const std::string& data);
// Identifiers handed out in paths: 128 random bits, hex.
std::string new_id();

}  // namespace orvane
