// The credential in the Secret Service (libsecret): service com.tallow.desktop,
// user name access_token, secret = the token's UTF-16LE bytes.
#pragma once

#include "token_vault.h"

namespace orvane::linux_platform {

class SecretServiceStore : public SecretStore {
public:
    Read read() override;
    std::optional<std::string> write(const std::vector<unsigned char>& bytes) override;
    std::optional<std::string> remove() override;
};

}  // namespace orvane::linux_platform
