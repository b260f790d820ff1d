// Where a file the page downloads is put: a plain name in the Downloads folder
// that never replaces an existing file.
#pragma once

#include <string>

namespace orvane {

// A plain file name taken from what the page or server suggested.
std::string safe_file_name(const char* suggested);

// `folder`/`name`, or with " (n)" before the extension when that is taken. A
// folder that cannot be examined gives the plain name; the download then fails
// and says so, rather than the shell.
std::string unique_download_path(const std::string& folder, const std::string& name, long long stamp);

}  // namespace orvane
