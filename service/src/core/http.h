#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

using json = nlohmann::json;

class App;

// A refusal to be sent as the envelope {code, message, data} with an HTTP status.
// The message is shown to users as it stands, so it is always Chinese.
struct ApiError : std::exception {
  ApiError(int status, std::string message, json data = nullptr)
      : status(status), code(status), message(std::move(message)), data(std::move(data)) {}
  const char* what() const noexcept override { return message.c_str(); }

  int status;
  int code;
  std::string message;
  json data;
};

// The default text for an HTTP status when nothing more specific is known.
std::string status_text(int status);

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string content_type;
  std::string content;
};

// The signed-in caller, loaded once per request.
struct Principal {
  std::string user_id;
  std::string phone;
  std::string token_hash;
  std::vector<std::string> roles;
  std::set<std::string> permissions;

  bool has(const std::string& code) const { return permissions.count(code) > 0; }
};

struct RequestContext {
  App& app;
  std::string method;
  std::string path;  // raw (still percent-encoded) path without the query
  std::map<std::string, std::string> path_params;  // decoded segments
  std::multimap<std::string, std::string> query;    // decoded
  std::map<std::string, std::string> headers;       // lower-case names
  std::string body;
  std::vector<UploadedFile> files;
  std::optional<Principal> principal;
  std::string remote_addr;  // the peer's address, for the audit trail

  const std::string& param(const std::string& name) const;
  std::optional<std::string> query_value(const std::string& name) const;
  std::optional<std::string> header(const std::string& lower_name) const;
  const UploadedFile* file(const std::string& field) const;
  // The caller; throws 401 when the route was public and nobody signed in.
  const Principal& user() const;
};

// The open connection of a streamed answer. `write` sends bytes at once and returns
// false when they could not be sent (the client has gone or stopped reading);
// `alive` asks, without writing, whether the client is still connected.
struct StreamWriter {
  std::function<bool(std::string_view)> write;
  std::function<bool()> alive;
};

// What a handler answers: envelope data (the usual case), a raw body (files), or a
// body written while the request stays open (the chat's reply stream).
struct Reply {
  Reply() = default;
  Reply(json d) : data(std::move(d)) {}  // NOLINT: handlers return plain json

  static Reply raw_body(std::string body, std::string content_type) {
    Reply r;
    r.raw = true;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
  }
  // The body is produced after the handler returns, on the request's own thread;
  // the status is 200 and nothing is buffered.
  static Reply streamed(std::string content_type, std::function<void(StreamWriter&)> body) {
    Reply r;
    r.content_type = std::move(content_type);
    r.stream = std::move(body);
    return r;
  }
  Reply& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  int status = 200;
  std::string message;
  json data;
  bool raw = false;
  std::string body;
  std::string content_type;
  std::function<void(StreamWriter&)> stream;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serialises the envelope; invalid UTF-8 from storage is replaced, never thrown on.
std::string envelope_text(int code, const std::string& message, const json& data);

// Decodes one path segment. Returns nothing for malformed escapes or a NUL byte.
std::optional<std::string> percent_decode_segment(std::string_view segment);

}  // namespace orvane
