// The Win32 layer's file, environment and text calls, under Wine.
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <filesystem>

#include "native.h"
#include "wide.h"

using namespace orvane;

namespace {

// Round-trips text with a character outside the Basic Multilingual Plane, which takes a surrogate
// pair in UTF-16. A high surrogate 0xD800 followed by the terminator has no partner, so the strict
// narrow returns nothing. narrow_lossy keeps the valid "a" and writes the UTF-8 replacement
// character EF BF BD in place of the broken unit.
TEST(WideText, Utf8AndUtf16BothWays) {
    EXPECT_EQ(windows::widen("用户 😀"), L"用户 \U0001F600");
    EXPECT_EQ(windows::narrow(L"用户 \U0001F600"), "用户 😀");
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_FALSE(windows::narrow(lone));
    EXPECT_EQ(windows::narrow_lossy(lone), "a\xEF\xBF\xBD");
}

// The value is set through the wide API, so env must convert UTF-16 to UTF-8 to match. Passing
// nullptr deletes the variable, which env reports as an empty optional.
TEST(NativeEnvironment, ReadsWideValuesAsUtf8) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVANE_TEST_HOME", L"C:\\用户\\张三"));
    EXPECT_EQ(native::env("ORVANE_TEST_HOME"), "C:\\用户\\张三");
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVANE_TEST_HOME", nullptr));
    EXPECT_FALSE(native::env("ORVANE_TEST_HOME"));
    // Not Unicode: counts as unset.
    const wchar_t lone[] = {L'x', static_cast<wchar_t>(0xDC00), 0};
    // A lone low surrogate (0xDC00) cannot be converted, so env returns nothing instead of lossy
    // text.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVANE_TEST_HOME", lone));
    EXPECT_FALSE(native::env("ORVANE_TEST_HOME"));
    SetEnvironmentVariableW(L"ORVANE_TEST_HOME", nullptr);
}

// A child started with inherited handles must get none of the shell's files.
TEST(NativeFiles, DescriptorsAreNotInherited) {
    const auto path = std::filesystem::temp_directory_path() / L"orvane-继承.txt";
    // The three openers share one path, and open_truncate runs first so the file exists for
    // open_append and open_read.
    for (int (*open)(const std::filesystem::path&) : {native::open_truncate, native::open_append, native::open_read}) {
        int fd = open(path);
        ASSERT_GE(fd, 0);
        DWORD flags = 0;
        // _get_osfhandle maps the C runtime descriptor to the Win32 handle whose inherit flag is
        // checked.
        ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &flags));
        EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
        native::close(fd);
    }
    std::filesystem::remove(path);
}

TEST(NativeFiles, ReplaceOverwritesAnExistingFile) {
    const auto dir = std::filesystem::temp_directory_path() / L"orvane-替换";
    std::filesystem::create_directories(dir);
    // Each file gets the first two bytes of its name's UTF-16 text. That is why the surviving
    // target is expected to be 2 bytes long.
    for (const auto* name : {L"新.tmp", L"旧.json"}) {
        int fd = native::open_truncate(dir / name);
        ASSERT_GE(fd, 0);
        native::write(fd, name, 2);
        native::close(fd);
    }
    EXPECT_EQ(native::replace(dir / L"新.tmp", dir / L"旧.json"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / L"新.tmp"));
    EXPECT_EQ(std::filesystem::file_size(dir / L"旧.json"), 2u);
    // With a missing source, replace follows the POSIX convention of returning -1 and setting
    // errno.
    EXPECT_EQ(native::replace(dir / L"无.tmp", dir / L"旧.json"), -1);
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::remove_all(dir);
}

}  // namespace
