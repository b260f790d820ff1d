/*
 * Stores, reads and removes one binary secret in the Secret Service through libsecret's
 * synchronous calls, and all three address it by the same service and username attribute pair
 * under one schema. read has three outcomes: an error text, no item (found stays false), or the
 * stored bytes copied out. write and remove return an error text, or nothing on success. Each
 * GError passes through describe, which turns it into text and frees it.
 */
#include "secret_store.h"

#include <libsecret/secret.h>

namespace orvane::linux_platform {

namespace {

// One schema is shared by all three calls. The entry with a null name ends the attribute list, and
// the trailing zeros and nulls fill the reserved fields.
const SecretSchema* schema() {
    // Matched by attributes only, so a credential written by another tool
    // (for example secret-tool) under the same attributes is the same credential.
    static const SecretSchema s = {
        "com.tallow.desktop.AccessToken",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

constexpr const char* kService = "com.tallow.desktop";
constexpr const char* kUser = "access_token";

// Takes ownership of the error and frees it. A null error, or one without a message, yields the
// generic text instead.
std::string describe(GError* error) {
    std::string text = error && error->message ? error->message : "凭据存储出错";
    if (error) g_error_free(error);
    return "凭据存储出错：" + text;
}

}  // namespace

SecretStore::Read SecretServiceStore::read() {
    Read r;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", kService,
                                                            "username", kUser, nullptr);
    if (error) {
        r.error = describe(error);
        return r;
    }
    // With no matching item and no error, found stays false, so callers can tell an absent
    // credential from a failed lookup.
    if (!value) return r;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    r.found = true;
    // The bytes are copied out before the value is released, so r never points into memory that
    // libsecret frees.
    r.bytes.assign(reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + length);
    secret_value_unref(value);
    return r;
}

std::optional<std::string> SecretServiceStore::write(const std::vector<unsigned char>& bytes) {
    GError* error = nullptr;
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(bytes.data()),
                                          static_cast<gssize>(bytes.size()), "application/octet-stream");
    gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                    "access_token.com.tallow.desktop", value, nullptr, &error,
                                                    "service", kService, "username", kUser, nullptr);
    secret_value_unref(value);
    // A store that fails without setting a GError is still reported, with describe's generic text.
    if (!ok || error) return describe(error);
    return std::nullopt;
}

std::optional<std::string> SecretServiceStore::remove() {
    GError* error = nullptr;
    // Only a GError counts as failure. The boolean result is ignored, so clearing when nothing is
    // stored reports success.
    secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "username", kUser, nullptr);
    if (error) return describe(error);
    return std::nullopt;
}

}  // namespace orvane::linux_platform
