// A folder of the shell's known-folder database as UTF-8; empty when it has none.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace orvane::windows {

std::string known_folder(REFKNOWNFOLDERID id);

}  // namespace orvane::windows
