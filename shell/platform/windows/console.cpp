#include "console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace orvane::windows {

void prepare_standard_output() {
    // A console shows the bytes in its output code page; a pipe or file takes them as
    // they are. Text mode would turn every LF into CRLF on the way.
    SetConsoleOutputCP(CP_UTF8);
    if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace orvane::windows
