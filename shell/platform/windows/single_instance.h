// One running shell per user session: a named mutex keyed by the application
// identifier, and a message-only window of a class named after it through which a
// second start asks the first to bring its window forward.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace orvane::windows {

class SingleInstance {
public:
    // `key` names the mutex and the window class; the shell uses its identifier.
    explicit SingleInstance(std::wstring key);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first; false when another one runs.
    bool acquire();
    // Tells the running process to bring its window forward; false when none answered.
    bool signal_primary();
    // Starts taking activation requests on this thread's message loop.
    bool listen(std::function<void()> on_activate);
    // Gives up the mutex and the window (also done on destruction).
    void release();

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    std::wstring mutex_name_;
    std::wstring class_name_;
    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    ATOM class_atom_ = 0;
    std::function<void()> on_activate_;
};

// Shows `window` restored if it was minimised and gives it the input focus.
void bring_to_front(HWND window);

}  // namespace orvane::windows
