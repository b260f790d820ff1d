/*
 * Runs a real App in-process on a port the OS picks, with a manual clock and its own data folder,
 * and talks to it over loopback HTTP. TestService's constructor builds the config, lets the caller
 * adjust it and add routes, then registers a start hook that copies every log line into a
 * mutex-guarded buffer before starting the App. The destructor stops the App before deleting the
 * folder. Requests go through httplib for the usual verbs and through raw_exchange for anything
 * else, and both end in a Resp whose body is parsed JSON or a discarded value. sign_in chains the
 * SMS-code request, the log buffer and the session request, so it depends on the observer being
 * attached at start.
 */
#include "support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace orvane::testing {

// Queries the users table through a pooled connection, bypassing the API and its permission
// checks; only the first matching row is read.
std::string user_id_of(TestService& svc, const std::string& phone) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT id FROM users WHERE phone = ?", phone);
  if (!st.step()) throw std::runtime_error("no user " + phone);
  return st.text(0);
}

std::string make_temp_dir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must sit in a writable,
  // NUL-terminated buffer rather than in the std::string's storage.
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-svc-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  // The returned path has the random suffix filled in; the caller owns the folder and must remove
  // it.
  return buf.data();
}

bool has_cjk(const std::string& text) {
  // UTF-8 lead bytes 0xE4..0xE9 start the common CJK ideograph block.
  for (unsigned char c : text) {
    // The scan stops at the first byte in range, so empty text gives false; UTF-8 continuation
    // bytes lie in 0x80..0xBF and can never match.
    if (c >= 0xE4 && c <= 0xE9) return true;
  }
  return false;
}

std::string png_bytes() {
  // The explicit lengths keep the embedded NUL bytes; the char* constructor alone would stop at
  // the first one.
  std::string b("\x89PNG\r\n\x1a\n", 8);
  b += std::string("\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 21);
  b += std::string(64, '\x11');
  return b;
}

std::string jpeg_bytes() {
  // As in png_bytes, the explicit length keeps the NUL bytes inside the literal.
  std::string b("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
  b += std::string(64, '\x22');
  return b;
}

TestService::TestService(std::function<void(App&)> before_start, std::string data_dir,
                         std::function<void(ServiceConfig&)> configure) {
  // The clock is shared with the App through config.clock, so tests move service time through
  // clock() while the App reads the same object.
  clock_ = std::make_shared<ManualClock>(kStartMs);
  if (data_dir.empty()) {
    dir_ = make_temp_dir();
  } else {
    dir_ = std::move(data_dir);
    // A caller-supplied folder is left in place on destruction, which lets a later TestService
    // reopen the same data.
    own_dir_ = false;
  }
  ServiceConfig config;
  // Port 0 lets the OS choose a free port; the real one comes back from start().
  config.port = 0;
  config.object_store_port = 0;
  config.data_dir = dir_;
  config.echo_stdout = false;
  config.clock = clock_;
  config.extra_origins = {kTestOrigin};
  config.maintenance_interval_ms = 3600 * 1000;  // tests run maintenance themselves
  // configure runs after every default is set, so it can override any of them.
  if (configure) configure(config);
  app_ = std::make_unique<App>(config);
  // before_start runs on the built App before anything is started, which is where tests register
  // hooks and extra routes.
  if (before_start) before_start(*app_);
  // The observer is attached as soon as the log exists: through a start hook.
  app_->on_start([this](App& app) {
    app.log().add_observer([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      lines_.push_back(line);
    });
  });
  port_ = app_->start();
}

TestService::~TestService() {
  // Stopping, then destroying the App, and only then removing the folder means nothing of the App
  // is still running when its data is deleted.
  app_->stop();
  app_.reset();
  if (own_dir_) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
  }
}

namespace {
Resp to_resp(const httplib::Result& res) {
  Resp r;
  // A refused connection or timeout leaves status 0 and an empty body.
  if (!res) return r;
  r.status = res->status;
  r.text = res->body;
  r.headers = res->headers;
  // With exceptions off, a body that is not JSON becomes a discarded value instead of throwing.
  r.body = json::parse(res->body, nullptr, false);
  return r;
}
}  // namespace

Resp http_to(int port, const std::string& method, const std::string& path_and_query,
             const std::string& body, httplib::Headers headers) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5, 0);
  cli.set_read_timeout(10, 0);
  // Only PUT and OPTIONS are told apart; every other method, POST included, is sent as a GET.
  if (method == "PUT") return to_resp(cli.Put(path_and_query, headers, body, ""));
  if (method == "OPTIONS") return to_resp(cli.Options(path_and_query, headers));
  return to_resp(cli.Get(path_and_query, headers));
}

Resp TestService::request(const std::string& method, const std::string& path,
                          const std::string& body, const std::string& content_type,
                          const std::string& token, httplib::Headers extra) {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_connection_timeout(5, 0);
  cli.set_read_timeout(10, 0);
  // Headers is a multimap, so a token adds an Authorization header even when extra already carries
  // one.
  httplib::Headers headers = std::move(extra);
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // The content type defaults to JSON and is only passed to the verbs that send a body.
  std::string type = content_type.empty() ? "application/json" : content_type;
  if (method == "GET") return to_resp(cli.Get(path, headers));
  if (method == "POST") return to_resp(cli.Post(path, headers, body, type));
  if (method == "PUT") return to_resp(cli.Put(path, headers, body, type));
  if (method == "PATCH") return to_resp(cli.Patch(path, headers, body, type));
  if (method == "DELETE") {
    // A DELETE with no body uses the overload that sends none.
    if (body.empty()) return to_resp(cli.Delete(path, headers));
    return to_resp(cli.Delete(path, headers, body, type));
  }
  if (method == "OPTIONS") return to_resp(cli.Options(path, headers));
  // Anything else goes out over a raw socket.
  std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [k, v] : headers) text += k + ": " + v + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return raw_exchange(text);
}

Resp TestService::upload(const std::string& path, const httplib::MultipartFormDataItems& items,
                         const std::string& token) {
  httplib::Client cli("127.0.0.1", port_);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // httplib builds the multipart boundary and content type; unlike request, no timeouts are set,
  // so the client's defaults apply.
  return to_resp(cli.Post(path, headers, items));
}

Resp TestService::raw_exchange(const std::string& request_text) {
  Resp r;
  // Every failure before a response arrives returns status 0.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return r;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  // Each recv waits at most 10 s, so a server that keeps the connection open cannot hang the test.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return r;
  }
  ::send(fd, request_text.data(), request_text.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Stops on close, error or receive timeout.
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    // Stop once a full response with Content-Length has arrived.
    auto end = answer.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::smatch m;
      std::string head = answer.substr(0, end);
      if (std::regex_search(head, m, std::regex("Content-Length: (\\d+)", std::regex::icase)) &&
          answer.size() >= end + 4 + std::stoul(m[1])) {
        break;
      }
    }
  }
  ::close(fd);
  auto end = answer.find("\r\n\r\n");
  // Only HTTP/1.1 status lines are parsed; anything else, or an answer with no blank line, yields
  // status 0.
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
  // The three status digits follow the 9-byte "HTTP/1.1 " prefix.
  r.status = std::stoi(answer.substr(9, 3));
  std::string head = answer.substr(0, end);
  // Starts at the end of the status line, so the loop reads header lines only.
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    std::size_t next = head.find("\r\n", pos + 2);
    std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(v.begin());
      r.headers.emplace(line.substr(0, colon), v);
    }
    pos = next;
  }
  // The body is everything after the blank line, not cut to Content-Length.
  r.text = answer.substr(end + 4);
  r.body = json::parse(r.text, nullptr, false);
  return r;
}

std::vector<std::string> TestService::log_lines() {
  std::lock_guard<std::mutex> lock(log_mutex_);
  // Returns a copy, so callers iterate without holding the lock while the observer keeps
  // appending.
  return lines_;
}

std::optional<std::string> TestService::last_sms_code(const std::string& phone) {
  // The whole line must match and the code must be exactly six digits; lines for other phones
  // never match.
  std::regex line_re("^\\[sms\\] code for " + phone + ": (\\d{6})$");
  std::optional<std::string> code;
  for (const auto& line : log_lines()) {
    std::smatch m;
    // Later matches overwrite earlier ones, so the most recent code wins; no match leaves nullopt.
    if (std::regex_match(line, m, line_re)) code = m[1];
  }
  return code;
}

std::string TestService::sign_in(const std::string& phone) {
  // Each step throws with the server's text on failure, so a test stops at the step that went
  // wrong.
  Resp sent = post("/api/v1/auth/sms-codes", {{"phone", phone}});
  if (sent.status != 200) throw std::runtime_error("code request failed: " + sent.text);
  auto code = last_sms_code(phone);
  if (!code) throw std::runtime_error("no SMS line for " + phone);
  Resp signed_in = post("/api/v1/auth/sessions", {{"phone", phone}, {"code", *code}});
  if (signed_in.status != 200) throw std::runtime_error("sign-in failed: " + signed_in.text);
  clock_->advance_seconds(61);
  return signed_in.data()["access_token"].get<std::string>();
}

}  // namespace orvane::testing
