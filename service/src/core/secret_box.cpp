/*
 * Holds a 32-byte AES-256-GCM key, read from or created in the data folder, and uses it to seal
 * and open short secrets through OpenSSL's EVP interface. load, or use_key, must run before seal
 * or open, since both check ready(). Without a key, seal throws while open returns nothing. Sealed
 * text is base64 of a random 12-byte nonce, the ciphertext and a 16-byte tag. The caller's context
 * is fed in as additional authenticated data, so open must be given the same context that seal was
 * given.
 */
#include "core/secret_box.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/crypto.h"

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFile = "secrets.key";
// GCM nonce length; seal draws a fresh random nonce on each call and stores it in front of the
// ciphertext.
constexpr int kNonceBytes = 12;
// Full-length GCM tag, stored after the ciphertext and checked by open.
constexpr int kTagBytes = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wraps the cipher context so it is freed on every exit path, including the throws in seal.
CipherCtx new_ctx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::runtime_error("cipher context failed");
  return ctx;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Accepts only lowercase hex of even length; "0A" or an odd-length string yields nothing.
std::optional<std::string> from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

void SecretBox::load(const std::string& data_dir) {
  fs::path path = fs::path(data_dir) / kKeyFile;
  std::string hex;
  {
    std::ifstream in(path);
    if (in) std::getline(in, hex);
  }
  // Only a 64-character line, which is 32 bytes in hex, is taken as a key; a missing file leaves
  // hex empty and so also lands in the branch below.
  auto key = hex.size() == 64 ? from_hex(hex) : std::nullopt;
  if (!key) {
    // The branch is reached both for an absent file and for unusable content; only absence goes on
    // to create a key.
    if (fs::exists(path)) {
      // A damaged key file must not be replaced silently: every stored secret would be lost.
      throw std::runtime_error("密钥文件 secrets.key 已损坏，无法解密已保存的密钥");
    }
    // 32 random bytes written as 64 hex characters, the same form load reads back.
    hex = random_hex(32);
    // The key goes to a side file first and is renamed onto the final name, so a write cut short
    // never leaves a partial secrets.key for the next start to reject.
    fs::path tmp = path;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << hex << "\n";
      if (!out) throw std::runtime_error("无法写入密钥文件 secrets.key");
    }
    // Narrowed to owner read/write before the rename, so the final name never appears with wider
    // rights.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::rename(tmp, path);
    // Parses the text just written, so key_ comes from exactly what is on disk.
    key = from_hex(hex);
  }
  key_ = *key;
}

void SecretBox::use_key(std::string key) {
  // Length is the only check made; the bytes are used as given.
  if (key.size() != 32) throw std::invalid_argument("AES-256 needs a 32-byte key");
  key_ = std::move(key);
}

std::string SecretBox::seal(const std::string& plaintext, const std::string& context) const {
  if (!ready()) throw std::runtime_error("secret key not loaded");
  // A new nonce per call means sealing the same plaintext twice gives different output.
  const std::string nonce = random_bytes(kNonceBytes);
  auto ctx = new_ctx();
  std::string out = nonce;
  // Room for the nonce, a ciphertext as long as the plaintext, and the tag; the resize at the end
  // trims to what the cipher actually wrote.
  out.resize(kNonceBytes + plaintext.size() + kTagBytes);
  auto* cipher_out = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
  int len = 0, total = 0;
  // The IV length must be set between choosing the cipher and giving key and nonce; the update
  // with a null output buffer feeds context as authenticated data only, and it must come before
  // any plaintext.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(context), static_cast<int>(context.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cipher_out, &len, bytes(plaintext), static_cast<int>(plaintext.size())) != 1) {
    throw std::runtime_error("encryption failed");
  }
  total = len;
  // Final flushes anything Update held back; the tag can only be read after it.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher_out + total, &len) != 1) throw std::runtime_error("encryption failed");
  total += len;
  // The tag lands straight after the ciphertext, completing the nonce | ciphertext | tag layout.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher_out + total) != 1) {
    throw std::runtime_error("encryption failed");
  }
  out.resize(kNonceBytes + total + kTagBytes);
  return base64_encode(out);
}

std::optional<std::string> SecretBox::open(const std::string& sealed, const std::string& context) const {
  if (!ready()) return std::nullopt;
  auto raw = base64_decode(sealed);
  // Fewer than 28 bytes cannot hold a nonce and a tag; exactly 28 bytes opens to an empty
  // plaintext if the tag checks.
  if (!raw || raw->size() < static_cast<std::size_t>(kNonceBytes + kTagBytes)) return std::nullopt;
  const std::string nonce = raw->substr(0, kNonceBytes);
  // Splits from both ends: the first 12 bytes are the nonce, the last 16 the tag, and everything
  // between is ciphertext.
  const std::string tag = raw->substr(raw->size() - kTagBytes);
  const std::string cipher = raw->substr(kNonceBytes, raw->size() - kNonceBytes - kTagBytes);
  auto ctx = new_ctx();
  std::string plain(cipher.size(), '\0');
  int len = 0, total = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(context), static_cast<int>(context.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes(cipher),
                        static_cast<int>(cipher.size())) != 1) {
    // Setup failures are treated like a bad seal: nothing is returned and nothing is thrown.
    return std::nullopt;
  }
  total = len;
  // A copy, because the control call takes a writable pointer.
  std::string tag_copy = tag;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag_copy.data()) != 1) return std::nullopt;
  // The tag is checked here, so a wrong key, altered bytes or a different context all end in an
  // empty result.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1) {
    return std::nullopt;
  }
  plain.resize(total + len);
  return plain;
}

}  // namespace orvane
