/*
 * Builds the single service instance that the fuzz targets share, and runs each request through it
 * in process. The constructor makes a temporary data folder, starts the App with a still clock on
 * port 0, prepares it, and issues a bearer token for each seeded phone number. handle then passes
 * a request to App::handle and aborts through FUZZ_CHECK when the answer breaks a property that
 * every route must keep. A successful DELETE issues every token again, so later inputs still find
 * valid callers. parse_query splits a query string into decoded pairs the way the listener fills
 * Request::params.
 */
#include "fixture.h"

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/auth.h"
#include "core/clock.h"

namespace orvane::fuzz {

namespace {
// Removed at exit; a run that ends in a finding leaves it for a look.
std::string temp_folder() {
    // Static so that the exit handler, a lambda that captures nothing, can still reach the path.
    static std::string folder;
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    folder = base + "/orvane-svc-fuzz-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place; without a folder the service has nowhere to write, so
    // the run stops.
    if (!mkdtemp(folder.data())) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

// Percent-decodes one query component: a '%' not followed by two hex digits is kept as is, and '+'
// becomes a space. For example, "a%2Bb+c" gives "a+b c", while "%4" stays "%4".
std::string decode(const std::string& s) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}
}  // namespace

void parse_query(const std::string& query, httplib::Params& out) {
    std::size_t start = 0;
    // The <= lets the empty piece after a trailing '&' be visited and skipped; an empty query
    // yields no pairs. A pair without '=' maps its key to "", and a repeated key adds another
    // entry.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(start, amp - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            out.emplace(decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        }
        start = amp + 1;
    }
}

// Seeding every demo table takes seconds under the sanitizers: done before the first
// input, so libFuzzer's per-input time limit measures requests only.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fixture::get();
    return 0;
}

Fixture& Fixture::get() {
    // Never deleted, so the App outlives every input and is not destroyed at exit; the data folder
    // is still removed by temp_folder's exit handler.
    static Fixture* fixture = new Fixture();  // lives until exit; never torn down mid-run
    return *fixture;
}

Fixture::Fixture() {
    ServiceConfig config;
    config.port = 0;
    config.data_dir = temp_folder();
    config.echo_stdout = false;
    // 2026-12-15T04:00:00Z; a still clock keeps a crashing input reproducible.
    config.clock = std::make_shared<ManualClock>(1797307200000);
    app_ = std::make_unique<App>(config);
    app_->prepare();
    // Seeded users are looked up by these phone numbers; refresh_tokens aborts if any of them is
    // missing.
    phones_ = {{"admin", "13800000001"}, {"operator", "13800000002"}, {"reader", "13800000004"},
               {"newcomer", "13800000005"}};
    refresh_tokens();
}

void Fixture::refresh_tokens() {
    auto conn = app_->db().acquire();
    for (const auto& [who, phone] : phones_) {
        auto st = conn->query("SELECT id FROM users WHERE phone = ?", phone);
        if (!st.step()) std::abort();
        tokens_[who] = issue_token(*app_, *conn, st.text(0)).token;
    }
}

const std::string& Fixture::token(const std::string& who) { return tokens_.at(who); }

httplib::Response Fixture::handle(httplib::Request& req) {
    // The request log is the only thing that grows per request; keep it short.
    if (++requests_ % 4096 == 0) truncate((app_->config().data_dir + "/service.log").c_str(), 0);

    httplib::Response res;
    app_->handle(req, res);
    FUZZ_CHECK(res.status != 500, "no request makes a handler fail");
    FUZZ_CHECK(res.status >= 200 && res.status < 600, "the status is an HTTP status");
    if (req.method == "OPTIONS") {
        FUZZ_CHECK(res.status == 204 || res.status >= 400, "a preflight is answered");
    }
    const std::string type = res.get_header_value("Content-Type");
    // Only JSON answers that carry a body are checked; rfind at position 0 is a prefix test, so
    // "application/json; charset=utf-8" matches too.
    if (type.rfind("application/json", 0) == 0 && res.status != 204) {
        auto body = nlohmann::json::parse(res.body, nullptr, false);
        FUZZ_CHECK(body.is_object(), "a JSON answer is an object");
        if (!res.has_header("Content-Disposition")) {  // downloads are files, not envelopes
            FUZZ_CHECK(body.contains("code") && body["code"].is_number_integer() && body.contains("message") &&
                           body["message"].is_string() && body.contains("data"),
                       "every answer is an envelope");
            FUZZ_CHECK((body["code"] == 0) == (res.status < 300), "code 0 exactly for success");
            FUZZ_CHECK(res.status < 300 || !body["message"].get<std::string>().empty(), "a refusal says why");
        }
    }
    // A successful DELETE may have removed a session or user behind a token, so every token is
    // issued again.
    if (req.method == "DELETE" && res.status < 300) refresh_tokens();
    return res;
}

}  // namespace orvane::fuzz
