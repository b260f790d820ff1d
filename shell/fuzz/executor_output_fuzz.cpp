// The local executor's standard error as the output pump reads it, in reads of
// varying sizes. The first two bytes choose the read sizes; the rest is output.
// Properties: the lines sent to the page are exactly the output split at line
// feeds (a carriage return before a feed removed, a last unterminated line
// included when not empty), up to the first line that is not UTF-8; the last
// error line kept is the last line sent.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "executor.h"
#include "utf16.h"

using namespace orvane;

namespace {

class ChunkedSource : public ByteSource {
public:
    ChunkedSource(std::string_view bytes, unsigned step, bool fail_at_end)
        : bytes_(bytes), step_(step), fail_at_end_(fail_at_end) {}
    long read(char* buffer, std::size_t size) override {
        FUZZ_CHECK(!closed_, "no read after close");
        if (bytes_.empty()) return fail_at_end_ ? -1 : 0;
        // Sizes cycle through 1..step, so lines straddle reads in many ways.
        std::size_t n = std::min({size, bytes_.size(), static_cast<std::size_t>(1 + turn_++ % step_)});
        std::copy_n(bytes_.data(), n, buffer);
        bytes_.remove_prefix(n);
        return static_cast<long>(n);
    }
    void close() override { closed_ = true; }
    bool closed() const { return closed_; }

private:
    std::string_view bytes_;
    unsigned step_;
    bool fail_at_end_;
    unsigned turn_ = 0;
    bool closed_ = false;
};

// The lines the page should see, by the rule the pump follows.
std::vector<std::string> expected_lines(std::string_view out, bool read_error_at_end) {
    std::vector<std::string> lines;
    while (!out.empty()) {
        auto nl = out.find('\n');
        if (nl == std::string_view::npos && read_error_at_end) break;  // a read error drops the partial line
        std::string line(out.substr(0, nl));
        out.remove_prefix(nl == std::string_view::npos ? out.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!utf16::is_valid_utf8(line.data(), line.size())) break;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned step = 1 + data[0] % 64 * (data[0] >= 128 ? 200 : 1);
    const bool fail_at_end = data[1] & 1;
    const std::string_view out(reinterpret_cast<const char*>(data + 2), size - 2);

    ChunkedSource source(out, step, fail_at_end);
    std::vector<std::string> lines;
    EventSink sink = [&](std::string_view event, OrderedJson payload) {
        FUZZ_CHECK(event == event::kExecutorLog, "the pump sends only log lines");
        FUZZ_CHECK(payload.size() == 3 && payload["record_id"] == "r1" && payload["stream"] == "stderr",
                   "a log line names its record and stream");
        lines.push_back(payload["line"].get<std::string>());
    };
    std::string last = "(none)";
    std::mutex last_lock;
    pump_output(source, "r1", "stderr", sink, &last, &last_lock);

    FUZZ_CHECK(source.closed(), "the pipe is closed at the end");
    FUZZ_CHECK(lines == expected_lines(out, fail_at_end), "lines are the output split at line feeds");
    FUZZ_CHECK(last == (lines.empty() ? "(none)" : lines.back()), "the last error line is the last line sent");
    return 0;
}
