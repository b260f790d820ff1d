// The shell's own windows: these need a desktop, so they run under Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include "single_instance.h"
#include "wide.h"

using namespace orvane;

namespace {

TEST(SingleInstanceGuard, BringingToFrontShowsAndFocusesTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"orvane-test-main";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Orvane", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window) << windows::error_text(GetLastError());
    ASSERT_FALSE(IsWindowVisible(window));
    windows::bring_to_front(window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(window);
}

}  // namespace
