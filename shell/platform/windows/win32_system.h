// ExecutorSystem over Win32 processes (CreateProcessW), anonymous pipes and
// Winsock loopback probes.
#pragma once

#include "executor.h"
#include "native.h"

namespace orvane::windows {

class Win32ExecutorSystem : public ExecutorSystem {
public:
    Win32ExecutorSystem();
    ~Win32ExecutorSystem() override;

    std::optional<std::string> getenv(const char* name) override { return native::env(name); }
    bool is_regular_file(const std::string& path) override;
    std::string absolute_path(const std::string& path) override { return absolute_utf8(path); }
    bool probe_port(std::uint16_t port, int timeout_ms) override;
    void pause_ms(int ms) override;
    // Chrome needs no flag of ours for an administrator.
    bool running_as_root() override { return false; }
    std::optional<std::string> start_detached(const LaunchSpec& spec) override;
    std::unique_ptr<ChildProcess> start_piped(const LaunchSpec& spec, std::string& error) override;
    bool spawn_thread(std::function<void()> work) override;

private:
    bool winsock_ = false;
};

}  // namespace orvane::windows
