// The access token kept in the system credential store. The store itself is
// platform code (SecretStore); the encoding and length rules live here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Raw access to the one credential (service com.tallow.desktop, user access_token).
class SecretStore {
public:
    struct Read {
        bool found = false;
        std::vector<unsigned char> bytes;
        std::optional<std::string> error;  // the store's own description
    };
    virtual ~SecretStore() = default;
    virtual Read read() = 0;
    virtual std::optional<std::string> write(const std::vector<unsigned char>& bytes) = 0;
    virtual std::optional<std::string> remove() = 0;  // absent counts as success
};

class TokenVault {
public:
    explicit TokenVault(SecretStore& store) : store_(store) {}

    struct Loaded {
        std::optional<std::string> token;  // nothing when none is stored
        std::optional<std::string> error;
    };

    Loaded load();
    std::optional<std::string> save(const std::string& token);
    std::optional<std::string> clear() { return store_.remove(); }

private:
    SecretStore& store_;
};

}  // namespace orvane
