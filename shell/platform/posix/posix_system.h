// ExecutorSystem over POSIX processes, pipes and loopback sockets.
#pragma once

#include "executor.h"
#include "native.h"

namespace orvane {

class PosixExecutorSystem : public ExecutorSystem {
public:
    std::optional<std::string> getenv(const char* name) override;
    bool is_regular_file(const std::string& path) override;
    std::string absolute_path(const std::string& path) override { return absolute_utf8(path); }
    bool probe_port(std::uint16_t port, int timeout_ms) override;
    void pause_ms(int ms) override;
    bool running_as_root() override;
    std::optional<std::string> start_detached(const LaunchSpec& spec) override;
    std::unique_ptr<ChildProcess> start_piped(const LaunchSpec& spec, std::string& error) override;
    bool spawn_thread(std::function<void()> work) override;
};

// The environment of this process with `extra` added (replacing equal names).
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace orvane
