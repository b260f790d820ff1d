// One service instance per fuzzing process: data folder in memory where the
// system offers it, database seeded once, requests answered without a socket.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/app.h"

#define FUZZ_CHECK(cond, what)                                                   \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "property violated: %s (%s)\n", what, #cond);   \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

namespace orvane::fuzz {

class Fixture {
public:
    static Fixture& get();

    App& app() { return *app_; }
    // A valid bearer token of a seeded user: "admin", "operator", "reader", "newcomer".
    const std::string& token(const std::string& who);
    // Tokens a request may have revoked are issued again.
    void refresh_tokens();

    // Answers one request; checks what every answer must satisfy.
    httplib::Response handle(httplib::Request& req);

private:
    Fixture();
    std::unique_ptr<App> app_;
    std::map<std::string, std::string> phones_;
    std::map<std::string, std::string> tokens_;
    unsigned long requests_ = 0;
};

// "a=1&b=%E4" -> decoded pairs, as the listener fills Request::params.
void parse_query(const std::string& query, httplib::Params& out);

}  // namespace orvane::fuzz
