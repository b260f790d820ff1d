#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace orvane::linux_platform {

SingleInstance::SingleInstance(std::string runtime_dir) {
    ::mkdir(runtime_dir.c_str(), 0700);
    lock_path_ = runtime_dir + "/com.tallow.desktop.lock";
    socket_path_ = runtime_dir + "/com.tallow.desktop.sock";
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
        listen_fd_ = -1;
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

bool SingleInstance::acquire() {
    // Close-on-exec: a browser started by the shell must not keep the lock alive.
    lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return true;  // no lock possible: run rather than refuse to start
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        return false;
    }
    return true;
}

bool SingleInstance::signal_primary() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, socket_path_.c_str());
    // The first process may still be starting; give it a moment to listen.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const char msg[] = "activate\n";
            // The first instance may close its end as soon as it has read the message;
            // MSG_NOSIGNAL keeps that from killing this process with SIGPIPE.
            bool ok = ::send(fd, msg, sizeof msg - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof msg - 1);
            ::close(fd);
            return ok;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void SingleInstance::listen(std::function<void()> on_activate) {
    on_activate_ = std::move(on_activate);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof addr.sun_path) return;
    std::strcpy(addr.sun_path, socket_path_.c_str());
    ::unlink(socket_path_.c_str());  // left over from a crashed run; we hold the lock
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return;
    mode_t old = ::umask(0077);
    int rc = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (rc != 0 || ::listen(listen_fd_, 4) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return;
    }
    g_unix_fd_add(
        listen_fd_, G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SingleInstance*>(data);
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Any connection is a request to come forward; its bytes are not needed.
                ::close(client);
                if (self->on_activate_) self->on_activate_();
            }
            return G_SOURCE_CONTINUE;
        },
        this);
}

}  // namespace orvane::linux_platform
