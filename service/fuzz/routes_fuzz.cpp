// Any request to the service, as text:
//   line 1  method
//   line 2  target (path and query, still percent-encoded)
//   line 3  caller: admin | operator | reader | newcomer | none, or the raw
//           Authorization header to send
//   line 4  Content-Type (may be empty)
//   rest    body
// Properties (checked by the fixture on every answer): no handler fails with 500,
// every JSON answer is the envelope, code 0 exactly for success, a refusal says why.
#include <string>
#include <string_view>

#include "fixture.h"

using namespace orvane::fuzz;

namespace {
std::string next_line(std::string_view& in) {
    auto nl = in.find('\n');
    std::string line(in.substr(0, nl));
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
    return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fixture = Fixture::get();
    std::string_view in(reinterpret_cast<const char*>(data), size);

    httplib::Request req;
    req.method = next_line(in);
    req.target = next_line(in);
    const std::string caller = next_line(in);
    const std::string content_type = next_line(in);
    req.body = std::string(in);

    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) parse_query(req.target.substr(q + 1), req.params);

    if (caller == "admin" || caller == "operator" || caller == "reader" || caller == "newcomer") {
        req.headers.emplace("Authorization", "Bearer " + fixture.token(caller));
    } else if (caller != "none" && !caller.empty()) {
        req.headers.emplace("Authorization", caller);
    }
    if (!content_type.empty()) req.headers.emplace("Content-Type", content_type);
    req.headers.emplace("Origin", "orvane://app");

    fixture.handle(req);
    return 0;
}
