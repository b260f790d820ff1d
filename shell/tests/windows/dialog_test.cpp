// The native save dialog, driven as a user would drive it, and the URL opener.
// Needs a display: run under Wine inside xvfb-run.
#include <gtest/gtest.h>

#include <windows.h>

#include <dlgs.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "save_dialog.h"
#include "url_opener.h"
#include "wide.h"

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Everything the tests wait for (a window, a child's file) may take a while under
// Wine; the bound only stops a broken run from hanging.
constexpr auto kPatience = 60s;

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Sleep(20);
    }
    return true;
}

std::string window_text(HWND window) {
    if (!window) return {};
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return windows::narrow_lossy(text);
}

// Which apartment a thread is in before it shows the dialog: none, or one it
// entered itself.
enum class Apartment { None, SingleThreaded, MultiThreaded };

// The dialog on a thread of its own, as the shell's blocking worker shows it.
// The test's thread finds the dialog's window among that thread's windows and
// presses its buttons.
class DialogOnThread {
public:
    explicit DialogOnThread(std::string proposed_name, Apartment apartment = Apartment::None) {
        std::promise<DWORD> thread_id;
        auto id = thread_id.get_future();
        result_ = std::async(std::launch::async, [name = std::move(proposed_name), apartment,
                                                  id = std::move(thread_id)]() mutable {
            id.set_value(GetCurrentThreadId());
            if (apartment != Apartment::None)
                CoInitializeEx(nullptr, apartment == Apartment::SingleThreaded ? COINIT_APARTMENTTHREADED
                                                                                : COINIT_MULTITHREADED);
            Outcome outcome;
            outcome.choice = windows::show_save_dialog(nullptr, name);
            APTTYPE type{};
            APTTYPEQUALIFIER qualifier{};
            const HRESULT hr = CoGetApartmentType(&type, &qualifier);
            if (SUCCEEDED(hr) && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA) outcome.apartment_after = type;
            if (apartment != Apartment::None) CoUninitialize();
            return outcome;
        });
        thread_ = id.get();
    }

    DialogOnThread(const DialogOnThread&) = delete;
    DialogOnThread& operator=(const DialogOnThread&) = delete;

    // A failed check must not leave a modal dialog behind for the next test.
    ~DialogOnThread() {
        if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) {
            if (HWND dialog = find_window()) press(dialog, IDCANCEL);
            result_.wait_for(kPatience);
        }
    }

    // The dialog's window once it is on screen, or null when none appeared.
    HWND wait_for_window() {
        HWND found = nullptr;
        eventually([&] { return (found = find_window()) != nullptr; });
        return found;
    }

    static void press(HWND dialog, int button) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    }

    struct Outcome {
        windows::SaveChoice choice;
        std::optional<APTTYPE> apartment_after;  // nothing: the thread had no apartment of its own
    };

    std::optional<Outcome> outcome() {
        if (result_.wait_for(kPatience) != std::future_status::ready) return std::nullopt;
        return result_.get();
    }

private:
    HWND find_window() const {
        HWND found = nullptr;
        EnumThreadWindows(
            thread_,
            [](HWND window, LPARAM out) -> BOOL {
                wchar_t cls[32] = {};
                GetClassNameW(window, cls, std::size(cls));
                if (!IsWindowVisible(window) || std::wstring(cls) != L"#32770") return TRUE;
                *reinterpret_cast<HWND*>(out) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    std::future<Outcome> result_;
    DWORD thread_ = 0;
};

// Wine's dialog keeps the classic common dialog's control ids: the file name in
// edt1, the file types in cmb1. Waits until the name reads what the shell
// proposed rather than assume the dialog filled it in before showing itself.
bool shows_proposed_name(HWND dialog, const std::string& name) {
    return eventually([&] { return window_text(GetDlgItem(dialog, edt1)) == name; });
}

// The name is offered exactly as given, also without the extension (adding one is
// the dialog's business when the user accepts).
TEST(SaveDialog, OffersTheNameAndTheHtmlFilterAndCancelsToNothing) {
    for (const std::string name : {"季度报告.html", "季度报告"}) {
        SCOPED_TRACE(name);
        DialogOnThread run(name);
        HWND dialog = run.wait_for_window();
        ASSERT_TRUE(dialog) << "no save dialog appeared";
        EXPECT_TRUE(shows_proposed_name(dialog, name)) << window_text(GetDlgItem(dialog, edt1));
        HWND types = GetDlgItem(dialog, cmb1);
        ASSERT_TRUE(types);
        // Exactly one file type, under the name the shell gave it.
        EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(window_text(types), "HTML 文件");

        DialogOnThread::press(dialog, IDCANCEL);
        auto outcome = run.outcome();
        ASSERT_TRUE(outcome) << "the dialog did not return after Cancel";
        EXPECT_EQ(outcome->choice.kind, windows::SaveChoice::Kind::Cancelled);
        EXPECT_EQ(outcome->choice.path, "");
        EXPECT_EQ(outcome->choice.reason, "");
    }
}

TEST(SaveDialog, AcceptingTheProposedNameGivesItsFullPath) {
    for (const std::string name : {"report.html", "季度报告.html", "Ünïcode 报告 😀.html"}) {
        SCOPED_TRACE(name);
        DialogOnThread run(name);
        HWND dialog = run.wait_for_window();
        ASSERT_TRUE(dialog) << "no save dialog appeared";
        ASSERT_TRUE(shows_proposed_name(dialog, name)) << window_text(GetDlgItem(dialog, edt1));
        DialogOnThread::press(dialog, IDOK);
        auto outcome = run.outcome();
        ASSERT_TRUE(outcome) << "the dialog did not return after Save";
        const windows::SaveChoice& choice = outcome->choice;
        ASSERT_EQ(choice.kind, windows::SaveChoice::Kind::Chosen) << choice.reason;
        const std::filesystem::path path(windows::widen(choice.path));
        EXPECT_TRUE(path.is_absolute()) << choice.path;
        EXPECT_EQ(path.filename().wstring(), windows::widen(name)) << choice.path;
        // The bytes of the name came back unchanged, not re-encoded or replaced.
        EXPECT_EQ(choice.path.substr(choice.path.size() - std::min(choice.path.size(), name.size())), name);
        EXPECT_TRUE(std::filesystem::is_directory(path.parent_path())) << choice.path;
    }
}

// A worker that already entered an apartment keeps it: a single-threaded one hosts
// the dialog, a multithreaded one cannot and gets the reason instead, with its
// apartment intact. (A thread that had none is not checked afterwards: Wine's
// dialog leaves an OLE initialisation of its own on the thread.)
TEST(SaveDialog, LeavesTheCallingThreadsApartmentAsItWas) {
    struct Case {
        Apartment before;
        windows::SaveChoice::Kind kind;
        APTTYPE after;
    };
    const Case cases[] = {
        {Apartment::SingleThreaded, windows::SaveChoice::Kind::Cancelled, APTTYPE_STA},
        {Apartment::MultiThreaded, windows::SaveChoice::Kind::DialogFailed, APTTYPE_MTA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        DialogOnThread run("report.html", c.before);
        if (c.kind == windows::SaveChoice::Kind::Cancelled) {
            HWND dialog = run.wait_for_window();
            ASSERT_TRUE(dialog) << "no save dialog appeared";
            DialogOnThread::press(dialog, IDCANCEL);
        }
        auto outcome = run.outcome();
        ASSERT_TRUE(outcome) << "the dialog call did not return";
        EXPECT_EQ(outcome->choice.kind, c.kind) << outcome->choice.reason;
        if (c.kind == windows::SaveChoice::Kind::DialogFailed) {
            EXPECT_NE(outcome->choice.reason, "");
        }
        // STA here also stands for the main STA the first such thread becomes.
        std::optional<APTTYPE> after = outcome->apartment_after;
        if (after == APTTYPE_MAINSTA) after = APTTYPE_STA;
        EXPECT_EQ(after, c.after);
    }
}

// A throwaway URL scheme whose handler is the test child: it records the address
// it was given, so the test sees exactly what the handler received.
class UrlOpener : public ::testing::Test {
protected:
    static constexpr const wchar_t* kScheme = L"orvane-test-open";

    void SetUp() override {
        wchar_t self[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        const auto child = std::filesystem::path(self).parent_path() / L"orvane_test_child.exe";
        ASSERT_TRUE(std::filesystem::exists(child));
        folder_ = std::filesystem::temp_directory_path() / L"orvane-打开链接";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        record_ = folder_ / L"收到.txt";

        const std::wstring command = L"\"" + child.wstring() + L"\" record \"" + record_.wstring() + L"\" \"%1\"";
        // Per user, where a program registers itself without rights; Wine's
        // HKEY_CLASSES_ROOT (8.0) does not show per-user classes, so there the
        // scheme goes into the machine's classes as well.
        ASSERT_TRUE(register_scheme(HKEY_CURRENT_USER, L"Software\\Classes\\" + std::wstring(kScheme), command));
        HKEY visible = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kScheme, 0, KEY_READ, &visible) == ERROR_SUCCESS) {
            RegCloseKey(visible);
        } else {
            ASSERT_TRUE(register_scheme(HKEY_CLASSES_ROOT, kScheme, command));
            registered_for_machine_ = true;
        }
    }

    static bool register_scheme(HKEY root, const std::wstring& key, const std::wstring& command) {
        return set(root, key, nullptr, L"URL:Orvane test") && set(root, key, L"URL Protocol", L"") &&
               set(root, key + L"\\shell\\open\\command", nullptr, command);
    }

    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + std::wstring(kScheme)).c_str());
        if (registered_for_machine_) RegDeleteTreeW(HKEY_CLASSES_ROOT, kScheme);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static bool set(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
        HKEY opened = nullptr;
        if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
            return false;
        const LSTATUS status = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(opened);
        return status == ERROR_SUCCESS;
    }

    // What the handler recorded, once it has: one line per argument it received.
    std::optional<std::string> recorded() {
        if (!eventually([&] { return std::filesystem::exists(record_); })) return std::nullopt;
        std::ifstream in(record_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::filesystem::path record_;
    bool registered_for_machine_ = false;
};

TEST_F(UrlOpener, HandsTheWholeAddressToTheRegisteredHandlerAsOneArgument) {
    struct Case {
        std::string url;
        std::string received;
    };
    const Case cases[] = {
        {"orvane-test-open://路径?q=a b", "orvane-test-open://路径?q=a b"},
        // A quote would otherwise close the handler's "%1" and turn the rest of the
        // address into options of the handler's own.
        {"orvane-test-open://x?a=\" --evil \"", "orvane-test-open://x?a=%22 --evil %22"},
        {"orvane-test-open://x?a=1\r\n--evil", "orvane-test-open://x?a=1%0D%0A--evil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::filesystem::remove(record_);
        const auto error = windows::open_with_system(c.url);
        EXPECT_EQ(error, std::nullopt);
        if (!error) {
            EXPECT_EQ(recorded(), c.received + "\n");
        }
    }
}

TEST_F(UrlOpener, UnregisteredSchemeGivesTheSystemsReason) {
    const auto error = windows::open_with_system("orvane-test-unregistered://x");
    ASSERT_TRUE(error);
    const std::string prefix = "无法打开链接：";
    EXPECT_EQ(error->rfind(prefix, 0), 0u) << *error;
    EXPECT_GT(error->size(), prefix.size()) << *error;
    EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
