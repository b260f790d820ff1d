#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class App;

// A small stand-in for remote object storage, on its own port so the page's
// uploads cross origins the way they do against real storage: bare PUTs to
// addresses the service signed, answered with an ETag the page must read
// through CORS. Objects and parts are files under {data}/files/objects.
class ObjectStore {
public:
  explicit ObjectStore(App& app);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Loads (or makes, on first start) the signing key of this data folder.
  void prepare();
  int start();  // returns the bound port
  void stop();
  int port() const { return port_; }

  // An address for one PUT of at most max_bytes: part 0 is a whole object.
  std::string presign_put(const std::string& object_key, int part, std::int64_t max_bytes,
                          std::int64_t expires_ms) const;

  // Object keys are ours: 32 hex digits, a dot and a short lower-case extension.
  static bool valid_key(const std::string& object_key);
  std::filesystem::path object_path(const std::string& object_key) const;
  std::filesystem::path part_path(const std::string& object_key, int part) const;
  // The quoted ETag stored beside an object or part; nothing when it was never put.
  std::optional<std::string> etag_of(const std::filesystem::path& file) const;
  void remove_object(const std::string& object_key) const;
  void remove_parts(const std::string& object_key) const;

  struct Impl;

private:
  App& app_;
  std::string signing_key_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;

  std::filesystem::path root() const;
  std::string signature(const std::string& object_key, int part, std::int64_t max_bytes,
                        std::int64_t expires_ms) const;
};

}  // namespace orvane
