// Standard output as the log writes it: UTF-8 bytes with LF line ends, as in the
// log file, whatever code page the console or the C runtime's text mode assumes.
#pragma once

namespace orvane::windows {

void prepare_standard_output();

}  // namespace orvane::windows
