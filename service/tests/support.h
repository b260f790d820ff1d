#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"

namespace orvane::testing {

using json = nlohmann::json;

// 2026-12-15T04:00:00Z: a fixed start for the injectable clock.
constexpr std::int64_t kStartMs = 1797307200000;

inline const char* kAdmin = "13800000001";
inline const char* kOperator = "13800000002";
inline const char* kFinance = "13800000003";
inline const char* kReader = "13800000004";
inline const char* kNewcomer = "13800000005";

inline const char* kTestOrigin = "http://127.0.0.1:4173";

struct Resp {
  int status = 0;         // 0: no answer at all
  json body;              // parsed body, or discarded when not JSON
  std::string text;       // raw body
  httplib::Headers headers;

  bool is_envelope() const {
    return body.is_object() && body.contains("code") && body["code"].is_number_integer() &&
           body.contains("message") && body["message"].is_string() && body.contains("data");
  }
  const json& data() const { return body.at("data"); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
};

// A service on a free port with its own temporary data folder and a manual clock.
class TestService {
public:
  // `before_start` may add routes (e.g. a test-only family) before the server runs.
  // `configure` may change the configuration (limits, sizes) before the App is made.
  explicit TestService(std::function<void(App&)> before_start = {}, std::string data_dir = {},
                       std::function<void(ServiceConfig&)> configure = {});
  ~TestService();

  App& app() { return *app_; }
  ManualClock& clock() { return *clock_; }
  int port() const { return port_; }
  const std::string& data_dir() const { return dir_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  Resp request(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& content_type = "", const std::string& token = "",
               httplib::Headers extra = {});
  Resp get(const std::string& path, const std::string& token = "", httplib::Headers extra = {}) {
    return request("GET", path, "", "", token, std::move(extra));
  }
  Resp post(const std::string& path, const json& body, const std::string& token = "") {
    return request("POST", path, body.dump(), "application/json", token);
  }
  Resp del(const std::string& path, const std::string& token = "") {
    return request("DELETE", path, "", "", token);
  }
  Resp upload(const std::string& path, const httplib::MultipartFormDataItems& items,
              const std::string& token);

  // Sends bytes as they are over a fresh connection and parses the answer.
  Resp raw_exchange(const std::string& request_text);

  // Log lines seen so far (through the observer; the file gets the same lines).
  std::vector<std::string> log_lines();
  // The code in the last "[sms] code for {phone}: {code}" line for that phone.
  std::optional<std::string> last_sms_code(const std::string& phone);

  // Requests a code, reads it from the log and signs in; returns the access token.
  // Moves the clock past the resend interval afterwards so later requests are allowed.
  std::string sign_in(const std::string& phone);

private:
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<App> app_;
  std::string dir_;
  bool own_dir_ = true;
  int port_ = 0;
  std::mutex log_mutex_;
  std::vector<std::string> lines_;
};

std::string make_temp_dir();
// The id of the demo user with this phone; throws for an unknown phone.
std::string user_id_of(TestService& svc, const std::string& phone);
bool has_cjk(const std::string& text);

// One exchange with any listener on loopback (the object store's own port, say).
Resp http_to(int port, const std::string& method, const std::string& path_and_query,
             const std::string& body = "", httplib::Headers headers = {});

// Minimal valid image headers (enough for the type check).
std::string png_bytes();
std::string jpeg_bytes();

}  // namespace orvane::testing
