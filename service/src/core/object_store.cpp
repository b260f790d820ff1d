/*
 * Serves signed PUT uploads on a port of its own and keeps each object or part as a file under the
 * objects root, with its quoted MD5 ETag in a ".etag" file beside it. presign_put signs the key,
 * part, size cap and expiry with an HMAC, and the PUT handler rebuilds the same message to check
 * the address. prepare has to run before start and before any address is signed, because both read
 * signing_key_ from it. start binds the port and listens on a background thread, stop joins that
 * thread, and the destructor calls stop.
 */
#include "core/object_store.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/app.h"
#include "core/crypto.h"

namespace orvane {

namespace fs = std::filesystem;

// Keeps the httplib server and its thread out of the header; started makes a second start return
// early and makes stop do nothing when nothing is running.
struct ObjectStore::Impl {
  httplib::Server server;
  std::thread thread;
  bool started = false;
};

namespace {

// Lives in the configured data folder, not under the objects root.
const char* kKeyFile = "object_store.key";

// Accepts ASCII digits only, with no sign or spaces. The 18-digit limit keeps v * 10 + digit
// inside int64, so "0600" gives 600 while "", "-1" and a 19-digit string give nothing.
std::optional<std::int64_t> parse_int(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

void text_answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

ObjectStore::ObjectStore(App& app) : app_(app), impl_(std::make_unique<Impl>()) {}

// Stopping here joins the listening thread before the server it runs is destroyed with impl_.
ObjectStore::~ObjectStore() { stop(); }

fs::path ObjectStore::root() const { return fs::path(app_.files_dir()) / "objects"; }

// Creating parts also creates the objects root above it.
void ObjectStore::prepare() {
  fs::create_directories(root() / "parts");
  fs::path key_path = fs::path(app_.config().data_dir) / kKeyFile;
  std::ifstream in(key_path);
  std::string key;
  if (in) std::getline(in, key);
  // A missing file, or a first line of any length other than 64, gets a new key, and every address
  // signed with the old key stops verifying.
  if (key.size() != 64) {
    // First start of this data folder: a fresh key, readable by its owner only.
    key = random_hex(32);
    // Writing to a temporary file and renaming it means key_path never holds a half-written key.
    fs::path tmp = key_path;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << key << "\n";
      if (!out) throw std::runtime_error("无法写入对象存储签名密钥");
    }
    // The mode is narrowed before the rename, so key_path never exists with wider permissions.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::rename(tmp, key_path);
  }
  signing_key_ = key;
}

// Requires 32 lower-case hex digits, a dot at index 32, then 1 to 5 characters from [0-9a-z]. A
// key with ".mp4" is 36 characters long, and a key joined onto root can never hold a separator or
// a ".." segment.
bool ObjectStore::valid_key(const std::string& k) {
  if (k.size() < 34 || k.size() > 38 || k[32] != '.') return false;
  for (std::size_t i = 0; i < k.size(); ++i) {
    char c = k[i];
    if (i == 32) continue;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    bool ext = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    if (i < 32 ? !hex : !ext) return false;
  }
  return true;
}

fs::path ObjectStore::object_path(const std::string& k) const { return root() / k; }

// Each part sits under parts/<key>/<number>, so remove_parts clears every part of a key in one
// call.
fs::path ObjectStore::part_path(const std::string& k, int part) const {
  return root() / "parts" / k / std::to_string(part);
}

std::optional<std::string> ObjectStore::etag_of(const fs::path& file) const {
  fs::path tag = file;
  tag += ".etag";
  std::ifstream in(tag);
  std::string etag;
  // The side file must have a non-empty first line and the data file must exist. The PUT handler
  // writes the tag before it renames the data into place, so an upload that never finished yields
  // nothing.
  if (!in || !std::getline(in, etag) || etag.empty() || !fs::exists(file)) return std::nullopt;
  return etag;
}

void ObjectStore::remove_object(const std::string& k) const {
  // Errors are collected in ec and ignored, so removing files that are already gone is not a
  // failure.
  std::error_code ec;
  fs::remove(object_path(k), ec);
  fs::path tag = object_path(k);
  tag += ".etag";
  fs::remove(tag, ec);
}

void ObjectStore::remove_parts(const std::string& k) const {
  std::error_code ec;
  fs::remove_all(root() / "parts" / k, ec);
}

std::string ObjectStore::signature(const std::string& k, int part, std::int64_t max_bytes,
                                   std::int64_t expires_ms) const {
  // The fields are joined with newlines, and part 0 stands for a whole object, so an address
  // signed for one part cannot be reused for another part or for the whole object.
  return hmac_sha256_hex(signing_key_, "PUT\n" + k + "\n" + std::to_string(part) + "\n" +
                                           std::to_string(max_bytes) + "\n" +
                                           std::to_string(expires_ms));
}

std::string ObjectStore::presign_put(const std::string& k, int part, std::int64_t max_bytes,
                                     std::int64_t expires_ms) const {
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/objects/" + k + "?";
  // part=0 is left out of the query, and the handler reads a missing part as 0, so both sides sign
  // the same message.
  if (part > 0) url += "part=" + std::to_string(part) + "&";
  url += "max=" + std::to_string(max_bytes) + "&expires=" + std::to_string(expires_ms) +
         "&signature=" + signature(k, part, max_bytes, expires_ms);
  return url;
}

int ObjectStore::start() {
  // Calling start again returns the port already bound.
  if (impl_->started) return port_;
  auto& server = impl_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(8); };
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    // SO_REUSEADDR lets a restart bind a port that still has connections in TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
  });
  // Each address carries its own cap; this only bounds what the library accepts at all.
  server.set_payload_max_length(static_cast<std::size_t>(
      std::max(app_.config().max_upload_bytes, app_.config().upload_part_size)));
  server.set_read_timeout(60, 0);
  server.set_write_timeout(30, 0);

  // Returns whether the request's Origin is allowed. Vary is always set because the answer depends
  // on Origin.
  auto cors = [this](const httplib::Request& req, httplib::Response& res) {
    // Refusals pass through the error handler too: the headers go on once.
    if (res.has_header("Vary")) return res.has_header("Access-Control-Allow-Origin");
    res.set_header("Vary", "Origin");
    std::string origin = req.get_header_value("Origin");
    if (origin.empty() || !app_.origin_allowed(origin)) return false;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Expose-Headers", "ETag");
    return true;
  };

  // Answers 204 to a preflight on any path, but adds the allow headers only for an allowed origin;
  // the browser may cache them for 600 seconds.
  server.Options(".*", [cors](const httplib::Request& req, httplib::Response& res) {
    if (cors(req, res)) {
      res.set_header("Access-Control-Allow-Methods", "PUT");
      res.set_header("Access-Control-Allow-Headers", "content-type");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
  });

  server.Put("/objects/([^/]+)", [this, cors](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& read_body) {
    // CORS goes on before any refusal so that the page can read the error status.
    cors(req, res);
    const std::string k = req.matches[1];
    auto part = req.has_param("part") ? parse_int(req.get_param_value("part"))
                                      : std::optional<std::int64_t>(0);
    auto max_bytes = parse_int(req.get_param_value("max"));
    auto expires = parse_int(req.get_param_value("expires"));
    std::string sig = req.get_param_value("signature");
    // The signature is checked before the expiry, so an edited expiry fails as a bad signature.
    // Capping part at 10000 keeps the int cast in range.
    if (!valid_key(k) || !part || *part > 10000 || !max_bytes || !expires ||
        !equal_constant_time(sig, signature(k, static_cast<int>(*part), *max_bytes, *expires))) {
      return text_answer(res, 403, "签名无效");
    }
    if (*expires < app_.now_ms()) return text_answer(res, 403, "上传地址已过期");
    // A declared length over the cap is refused before anything touches the disk. Bodies sent
    // without a length are bounded by the count in the callback below.
    if (req.has_header("Content-Length")) {
      auto declared = parse_int(req.get_header_value("Content-Length"));
      if (!declared || *declared > *max_bytes) return text_answer(res, 413, "上传内容超过限制");
    }

    fs::path target = *part > 0 ? part_path(k, static_cast<int>(*part)) : object_path(k);
    fs::create_directories(target.parent_path());
    fs::path tmp = target;
    // The random suffix gives concurrent PUTs of the same key separate temporary files; the last
    // rename wins.
    tmp += ".upload-" + random_hex(6);
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) return text_answer(res, 500, "无法写入对象");
    Md5Stream md5;
    std::int64_t received = 0;
    bool too_big = false;
    bool write_failed = false;
    // The body goes to disk as it arrives: a part or a large video never sits in memory.
    bool complete = read_body([&](const char* data, std::size_t n) {
      // The chunk is counted before it is written, so the file never exceeds the cap. With max
      // 100, chunks of 60 and 50 reach 110 and the second chunk is never written.
      received += static_cast<std::int64_t>(n);
      if (received > *max_bytes) {
        too_big = true;
        return false;
      }
      md5.update(data, n);
      if (std::fwrite(data, 1, n, out) != n) {
        write_failed = true;
        return false;
      }
      return true;
    });
    // Buffered data is flushed at close, so a failed fclose is a failed write.
    bool closed = std::fclose(out) == 0;
    std::error_code ec;
    if (!complete || too_big || write_failed || !closed) {
      fs::remove(tmp, ec);
      if (too_big) return text_answer(res, 413, "上传内容超过限制");
      // A disk failure gives 500, and a body that was cut short gives 400.
      return text_answer(res, write_failed || !closed ? 500 : 400, "上传内容不完整");
    }
    std::string etag = "\"" + md5.hex() + "\"";
    fs::path tag = target;
    tag += ".etag";
    {
      std::ofstream t(tag, std::ios::trunc);
      t << etag << "\n";
    }
    fs::rename(tmp, target, ec);
    if (ec) return text_answer(res, 500, "无法写入对象");
    res.set_header("ETag", etag);
    res.status = 200;
  });

  // Also covers refusals raised inside the library, such as a body over the payload limit, so that
  // those carry CORS headers too.
  server.set_error_handler([cors](const httplib::Request& req, httplib::Response& res) {
    cors(req, res);
    if (res.body.empty()) res.set_content("", "text/plain");
  });

  const std::string& host = app_.config().host;
  int port = app_.config().object_store_port;
  // A configured port of 0 means any free port.
  if (port == 0) {
    port = server.bind_to_any_port(host);
    if (port <= 0) throw std::runtime_error("对象存储无法在 " + host + " 上监听");
  } else if (!server.bind_to_port(host, port)) {
    throw std::runtime_error("对象存储无法监听 " + host + ":" + std::to_string(port) +
                             "（端口可能已被占用）");
  }
  port_ = port;
  impl_->started = true;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Waits at most about 5000 one-millisecond sleeps for the server to run, then returns the port
  // either way.
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return port_;
}

void ObjectStore::stop() {
  // The impl_ check keeps a second call, such as the one from the destructor after an explicit
  // stop, from doing anything.
  if (!impl_ || !impl_->started) return;
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->started = false;
}

}  // namespace orvane
