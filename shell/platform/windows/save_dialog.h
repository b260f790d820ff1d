// The native save dialog (IFileSaveDialog) for report files: proposed name as
// given, one filter "HTML 文件" (*.html), no title and no starting folder of ours.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace orvane::windows {

struct SaveChoice {
    enum class Kind { Chosen, Cancelled, DialogFailed, NotAFilePath };
    Kind kind = Kind::Cancelled;
    std::string path;    // Chosen: the file-system path, UTF-8
    std::string reason;  // DialogFailed / NotAFilePath: the system's description
};

// Shows the dialog modal to `owner` (may be null) and waits for the user. Runs on
// the calling thread, which it initialises for COM (single-threaded apartment)
// for the dialog's lifetime.
SaveChoice show_save_dialog(HWND owner, const std::string& proposed_name);

}  // namespace orvane::windows
