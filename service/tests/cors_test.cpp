/*
 * Checks the service's CORS handling through TestService requests. Preflight OPTIONS requests from
 * a fixed set of origins get a 204 that echoes the exact origin and lists the requested headers
 * and methods. Origins that miss by a port, a suffix or a trailing slash get no CORS headers,
 * though plain GETs from them are still served. For allowed origins, ordinary answers carry the
 * origin header, including 401 and 404 envelopes, and a preflight to an unknown route is answered
 * as a 404 envelope.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace orvane::testing {
namespace {

// Builds the headers a browser sends before a cross-origin call; asking for both authorization and
// content-type lets one request check both entries of the allow list.
httplib::Headers preflight(const std::string& origin, const std::string& method) {
  return {{"Origin", origin},
          {"Access-Control-Request-Method", method},
          {"Access-Control-Request-Headers", "authorization,content-type"}};
}

TEST(Cors, PreflightAnswersOurOriginsOnly) {
  TestService svc;
  // Each allowed origin must come back byte for byte, and SCOPED_TRACE tags any failure with the
  // origin under test.
  for (const std::string origin : {"orvane://app", "http://localhost:5173", "http://127.0.0.1:5173",
                                   kTestOrigin}) {
    SCOPED_TRACE(origin);
    Resp r = svc.request("OPTIONS", "/api/v1/auth/profile", "", "", "", preflight(origin, "GET"));
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), origin);
    std::string headers = r.header("Access-Control-Allow-Headers");
    EXPECT_NE(headers.find("authorization"), std::string::npos);
    EXPECT_NE(headers.find("content-type"), std::string::npos);
    std::string methods = r.header("Access-Control-Allow-Methods");
    // All five verbs are looked for as substrings of one comma-joined header value.
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      EXPECT_NE(methods.find(m), std::string::npos) << m;
    }
  }
  // Near misses must fail exact matching: another host, another port, the literal "null" origin, a
  // longer scheme host and a trailing slash.
  for (const std::string origin : {"http://evil.example", "http://localhost:5174", "null",
                                   "orvane://app.evil", "http://127.0.0.1:5173/"}) {
    SCOPED_TRACE(origin);
    Resp r = svc.request("OPTIONS", "/api/v1/auth/profile", "", "", "", preflight(origin, "GET"));
    EXPECT_FALSE(r.has_header("Access-Control-Allow-Origin"));
    EXPECT_FALSE(r.has_header("Access-Control-Allow-Methods"));
    // A refused origin still gets its data, only without the CORS header, so the block happens in
    // the browser rather than as a server error.
    Resp g = svc.get("/api/v1/legal/documents/user_agreement", "", {{"Origin", origin}});
    EXPECT_EQ(g.status, 200);
    EXPECT_FALSE(g.has_header("Access-Control-Allow-Origin"));
  }
}

TEST(Cors, AnswersAndRefusalsCarryTheHeadersForOurOrigins) {
  TestService svc;
  httplib::Headers from_page = {{"Origin", "orvane://app"}};
  Resp ok = svc.get("/api/v1/legal/documents/user_agreement", "", from_page);
  EXPECT_EQ(ok.header("Access-Control-Allow-Origin"), "orvane://app");
  // ETag must be listed in the exposed headers, or page script could not read it.
  EXPECT_NE(ok.header("Access-Control-Expose-Headers").find("ETag"), std::string::npos);
  // The page must be able to read the envelope of a refusal too.
  Resp unauth = svc.get("/api/v1/auth/profile", "", from_page);
  EXPECT_EQ(unauth.status, 401);
  EXPECT_EQ(unauth.header("Access-Control-Allow-Origin"), "orvane://app");
  Resp missing = svc.get("/api/v1/nothing-here", "", from_page);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.header("Access-Control-Allow-Origin"), "orvane://app");
}

TEST(Cors, PreflightForUnknownPathIsNotFound) {
  TestService svc;
  // An allowed origin does not turn an unknown path into a grant; the route lookup still answers
  // 404.
  Resp r = svc.request("OPTIONS", "/api/v1/unknown", "", "", "", preflight("orvane://app", "POST"));
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.is_envelope());
}

}  // namespace
}  // namespace orvane::testing
