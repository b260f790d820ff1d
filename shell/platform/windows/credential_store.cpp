/*
 * Keeps the secret bytes of a SecretStore in one generic Windows Credential Manager entry: read
 * copies the blob out, write creates or overwrites it, and remove deletes it. Failures come back
 * as describe's text built from the system's error description. An absent entry is not an error,
 * so read yields found false with no error text, and remove succeeds.
 */
#include "credential_store.h"

#include <windows.h>

#include <wincred.h>

#include "wide.h"

namespace orvane::windows {

namespace {
std::string describe(DWORD code) { return "凭据存储出错：" + error_text(code); }
}  // namespace

SecretStore::Read CredentialManagerStore::read() {
    Read r;
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(kCredentialTarget, CRED_TYPE_GENERIC, 0, &cred)) {
        // GetLastError is read at once, before any other call can overwrite the code.
        const DWORD code = GetLastError();
        if (code != ERROR_NOT_FOUND) r.error = describe(code);
        return r;
    }
    r.found = true;
    r.bytes.assign(cred->CredentialBlob, cred->CredentialBlob + cred->CredentialBlobSize);
    // The secret is zeroed in the system's buffer before CredFree, once its bytes have been copied
    // into r.
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return r;
}

std::optional<std::string> CredentialManagerStore::write(const std::vector<unsigned char>& bytes) {
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<wchar_t*>(kCredentialTarget);
    cred.UserName = const_cast<wchar_t*>(kCredentialUser);
    cred.Comment = const_cast<wchar_t*>(L"Orvane 访问令牌");
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    cred.CredentialBlobSize = static_cast<DWORD>(bytes.size());
    cred.CredentialBlob = const_cast<BYTE*>(bytes.data());
    if (!CredWriteW(&cred, 0)) return describe(GetLastError());
    return std::nullopt;
}

std::optional<std::string> CredentialManagerStore::remove() {
    if (CredDeleteW(kCredentialTarget, CRED_TYPE_GENERIC, 0)) return std::nullopt;
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    return describe(code);
}

}  // namespace orvane::windows
