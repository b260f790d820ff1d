// One running shell per user session: a lock file and a Unix socket in the
// runtime folder, both named after the application identifier.
#pragma once

#include <functional>
#include <string>

namespace orvane::linux_platform {

class SingleInstance {
public:
    explicit SingleInstance(std::string runtime_dir);
    ~SingleInstance();

    // True when this process is the first; false when another one runs.
    bool acquire();
    // Tells the running process to bring its window forward.
    bool signal_primary();
    // Starts accepting activation requests on the GLib main loop.
    void listen(std::function<void()> on_activate);
    // Gives up the lock and removes the socket (also done on destruction).
    void release();

private:
    std::string lock_path_;
    std::string socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::function<void()> on_activate_;
};

}  // namespace orvane::linux_platform
