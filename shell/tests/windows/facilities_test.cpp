// The Win32 facilities of the shell under Wine: the token vault in Credential
// Manager, the per-user folders, the single-instance guard and the log.
#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "credential_store.h"
#include "file_io.h"
#include "known_folders.h"
#include "log.h"
#include "native.h"
#include "paths.h"
#include "single_instance.h"
#include "token_vault.h"
#include "wide.h"

using namespace orvane;

namespace {

std::wstring child_program() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / L"orvane_test_child.exe").wstring();
}

struct ChildRun {
    DWORD exit_code = 0xFFFFFFFF;
    std::string out;
};

// Starts the test child with `args` (no quoting needed by the callers) and its
// standard output on a pipe. While it runs, this thread's messages are handled, so a
// child that talks to one of our windows is answered.
ChildRun run_child(const std::wstring& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + child_program() + L"\" " + args;
    ChildRun run;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "the test child did not start: " << windows::error_text(GetLastError());
        CloseHandle(read_end);
        CloseHandle(write_end);
        return run;
    }
    CloseHandle(write_end);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) run.out.append(buffer, n);
    CloseHandle(read_end);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

class CredentialVault : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(store.remove()); }
    void TearDown() override { store.remove(); }
    windows::CredentialManagerStore store;
    TokenVault vault{store};
};

TEST_F(CredentialVault, KeepsTokensAsUtf16UnderTheTargetName) {
    EXPECT_FALSE(vault.load().token);
    EXPECT_FALSE(vault.load().error);
    for (const std::string& token : {std::string("tok-123"), std::string("令牌 😀 token"), std::string(1280, 'a')}) {
        ASSERT_FALSE(vault.save(token)) << token.size();
        auto loaded = vault.load();
        ASSERT_FALSE(loaded.error) << *loaded.error;
        EXPECT_EQ(loaded.token, token);
    }
    ASSERT_FALSE(vault.save("令牌"));
    PCREDENTIALW cred = nullptr;
    ASSERT_TRUE(CredReadW(L"access_token.com.tallow.desktop", CRED_TYPE_GENERIC, 0, &cred));
    EXPECT_EQ(std::wstring(cred->UserName), L"access_token");
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize),
              std::string("\xE4\x4E\x4C\x72", 4));  // 令 牌 as UTF-16LE code units, no terminator
    CredFree(cred);
}

TEST_F(CredentialVault, RefusesWhatTheStoreCannotHoldAndClearsTwice) {
    ASSERT_FALSE(vault.save("kept"));
    auto refused = vault.save(std::string(1281, 'a'));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("1281"), std::string::npos) << *refused;
    EXPECT_EQ(vault.load().token, "kept");

    // Written by another tool with an odd number of bytes: an error, not a token.
    CREDENTIALW odd{};
    odd.Type = CRED_TYPE_GENERIC;
    odd.TargetName = const_cast<wchar_t*>(L"access_token.com.tallow.desktop");
    odd.Persist = CRED_PERSIST_LOCAL_MACHINE;
    BYTE three[] = {'a', 0, 'b'};
    odd.CredentialBlob = three;
    odd.CredentialBlobSize = sizeof three;
    ASSERT_TRUE(CredWriteW(&odd, 0));
    auto broken = vault.load();
    EXPECT_FALSE(broken.token);
    EXPECT_TRUE(broken.error);

    EXPECT_FALSE(vault.clear());
    EXPECT_FALSE(vault.clear());  // nothing stored is no failure
    EXPECT_FALSE(vault.load().token);
}

TEST(KnownFolders, TheShellsFilesLiveInTheUsersAppDataFolders) {
    const std::string roaming = windows::known_folder(FOLDERID_RoamingAppData);
    const std::string local = windows::known_folder(FOLDERID_LocalAppData);
    ASSERT_FALSE(roaming.empty());
    ASSERT_FALSE(local.empty());
    const AppPaths paths = resolve_app_paths();
    EXPECT_EQ(paths.window_state_file(), roaming + "\\com.tallow.desktop\\.window-state.json");
    EXPECT_EQ(paths.preferences_dir(), roaming + "\\com.tallow.desktop");
    EXPECT_EQ(paths.log_file, local + "\\com.tallow.desktop\\logs\\Orvane.log");
}

TEST(SingleInstanceGuard, ASecondStartTellsTheFirstAndLeaves) {
    const std::wstring key = L"com.tallow.desktop.test-" + std::to_wstring(GetCurrentProcessId());
    {
        windows::SingleInstance first(key);
        ASSERT_TRUE(first.acquire());
        int activations = 0;
        ASSERT_TRUE(first.listen([&] { ++activations; }));
        EXPECT_EQ(run_child(L"instance " + key).exit_code, 0u);
        EXPECT_EQ(activations, 1);
        EXPECT_EQ(run_child(L"instance " + key).exit_code, 0u);
        EXPECT_EQ(activations, 2);
    }
    // Once the first has gone, the next start is the first.
    EXPECT_EQ(run_child(L"instance " + key).exit_code, 1u);
}

// The log reaches standard output as the same UTF-8 bytes and LF endings as its
// file, under a CJK folder.
TEST(LogOutput, StandardOutputAndFileCarryTheSameLine) {
    const auto dir = std::filesystem::temp_directory_path() / L"orvane-日志-test";
    std::filesystem::remove_all(dir);
    const std::string file = path_utf8(dir / L"日志" / L"Orvane.log");
    ChildRun run = run_child(L"log \"" + windows::widen(file) + L"\" 启动完成");
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_GE(run.out.size(), 22u);
    EXPECT_EQ(run.out.substr(22), "[child][INFO] 启动完成\n");
    EXPECT_EQ(read_whole_file(file).text, run.out);
    std::filesystem::remove_all(dir);
}

}  // namespace
