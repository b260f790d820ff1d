#include "single_instance.h"

namespace orvane::windows {

namespace {
// A private message: only a process that knows the class name sends it.
constexpr UINT kActivate = WM_APP + 1;
constexpr UINT kSignalTimeoutMs = 5000;
}  // namespace

SingleInstance::SingleInstance(std::wstring key)
    // Local\: one instance per logon session, as each user has their own window.
    : mutex_name_(L"Local\\" + key), class_name_(key + L".instance") {}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::acquire() {
    mutex_ = CreateMutexW(nullptr, FALSE, mutex_name_.c_str());
    // No mutex possible: run rather than refuse to start.
    if (!mutex_) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        return false;
    }
    return true;
}

bool SingleInstance::signal_primary() {
    // The first process may still be starting: its window comes a moment after its mutex.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND primary = FindWindowExW(HWND_MESSAGE, nullptr, class_name_.c_str(), nullptr);
        if (primary) {
            DWORD pid = 0;
            GetWindowThreadProcessId(primary, &pid);
            // Only the process the user just started may hand the focus on.
            AllowSetForegroundWindow(pid);
            DWORD_PTR answer = 0;
            return SendMessageTimeoutW(primary, kActivate, 0, 0, SMTO_ABORTIFHUNG, kSignalTimeoutMs, &answer) != 0;
        }
        Sleep(100);
    }
    return false;
}

bool SingleInstance::listen(std::function<void()> on_activate) {
    on_activate_ = std::move(on_activate);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name_.c_str();
    class_atom_ = RegisterClassExW(&wc);
    if (!class_atom_) return false;
    window_ = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    return window_ != nullptr;
}

LRESULT CALLBACK SingleInstance::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kActivate) {
        auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->on_activate_) self->on_activate_();
        return 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void SingleInstance::release() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (class_atom_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    class_atom_ = 0;
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
}

void bring_to_front(HWND window) {
    if (!window) return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    else ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

}  // namespace orvane::windows
