#include "save_dialog.h"

#include <objbase.h>
#include <shobjidl.h>

#include "wide.h"

namespace orvane::windows {

namespace {

// Releases a COM interface when the dialog call ends, whichever way it ends.
template <typename T>
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// COM stays initialised for exactly as long as the dialog needs it, and is left
// alone when the thread already belongs to another kind of apartment: uninitialising
// there would tear down the caller's own COM.
class ApartmentForCall {
public:
    ApartmentForCall() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ApartmentForCall(const ApartmentForCall&) = delete;
    ApartmentForCall& operator=(const ApartmentForCall&) = delete;
    ~ApartmentForCall() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

SaveChoice failed(SaveChoice::Kind kind, std::string reason) {
    SaveChoice choice;
    choice.kind = kind;
    choice.reason = std::move(reason);
    return choice;
}

}  // namespace

SaveChoice show_save_dialog(HWND owner, const std::string& proposed_name) {
    // A thread already in the multithreaded apartment cannot host a modal shell
    // dialog safely; the caller learns why instead of getting a half-working one.
    ApartmentForCall apartment;
    if (FAILED(apartment.result())) return failed(SaveChoice::Kind::DialogFailed, hresult_text(apartment.result()));

    Held<IFileSaveDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                  dialog.put_void());
    if (FAILED(hr)) return failed(SaveChoice::Kind::DialogFailed, hresult_text(hr));

    const COMDLG_FILTERSPEC html{L"HTML 文件", L"*.html"};
    hr = dialog->SetFileTypes(1, &html);
    if (FAILED(hr)) return failed(SaveChoice::Kind::DialogFailed, hresult_text(hr));
    const std::wstring name = widen(proposed_name);
    hr = dialog->SetFileName(name.c_str());
    if (FAILED(hr)) return failed(SaveChoice::Kind::DialogFailed, hresult_text(hr));

    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return SaveChoice{};
    if (FAILED(hr)) return failed(SaveChoice::Kind::DialogFailed, hresult_text(hr));

    Held<IShellItem> item;
    hr = dialog->GetResult(item.put());
    if (FAILED(hr)) return failed(SaveChoice::Kind::NotAFilePath, hresult_text(hr));
    wchar_t* path = nullptr;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr)) return failed(SaveChoice::Kind::NotAFilePath, hresult_text(hr));
    std::optional<std::string> utf8 = narrow(path);
    CoTaskMemFree(path);
    // A file name the file system accepts but UTF-8 cannot carry (an unpaired
    // surrogate) would come back as some other path; refuse it instead.
    if (!utf8) return failed(SaveChoice::Kind::NotAFilePath, "路径含有无法转换为 UTF-8 的字符");

    SaveChoice choice;
    choice.kind = SaveChoice::Kind::Chosen;
    choice.path = std::move(*utf8);
    return choice;
}

}  // namespace orvane::windows
