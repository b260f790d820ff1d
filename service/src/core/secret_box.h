#pragma once

#include <optional>
#include <string>

namespace orvane {

// Seals stored secrets (model keys, platform credentials) with AES-256-GCM. The key
// lives in a file of the data folder, made on first start and readable by its owner
// only, so a copied database alone reveals nothing.
class SecretBox {
public:
  // Reads `{data_dir}/secrets.key`, or makes it on first start.
  void load(const std::string& data_dir);
  // For tests: a box over a given 32-byte key.
  void use_key(std::string key);
  bool ready() const { return key_.size() == 32; }

  // base64 of nonce | ciphertext | tag. `context` is bound into the tag, so a sealed
  // value moved to another record or field no longer opens.
  std::string seal(const std::string& plaintext, const std::string& context) const;
  // Nothing when the text was not sealed by this key for this context.
  std::optional<std::string> open(const std::string& sealed, const std::string& context) const;

private:
  std::string key_;
};

}  // namespace orvane
