// The credential in Windows Credential Manager: a generic credential with the
// target name access_token.com.tallow.desktop, user name access_token, enterprise
// persistence, secret = the token's UTF-16LE bytes.
#pragma once

#include <string>

#include "token_vault.h"

namespace orvane::windows {

inline constexpr const wchar_t* kCredentialTarget = L"access_token.com.tallow.desktop";
inline constexpr const wchar_t* kCredentialUser = L"access_token";

class CredentialManagerStore : public SecretStore {
public:
    Read read() override;
    std::optional<std::string> write(const std::vector<unsigned char>& bytes) override;
    std::optional<std::string> remove() override;
};

}  // namespace orvane::windows
