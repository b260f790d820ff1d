// Seams for the executor state machine: scripted processes, ports and threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "executor.h"

namespace orvane::testing {

// Hands out its bytes in chunks of at most `chunk`.
class ScriptedSource : public ByteSource {
public:
    // chunk caps every read, so a small value forces lines and line endings to be split across
    // reads.
    explicit ScriptedSource(std::string bytes, std::size_t chunk = 8192) : bytes_(std::move(bytes)), chunk_(chunk) {}
    long read(char* buffer, std::size_t size) override {
        // Once pos_ reaches fail_after_, every read returns -1. Example: "a\nb\nc\n" with chunk 2
        // and fail_after_ 3 yields "a\n" (pos 2), then "b\n" (pos 4), then -1 because 4 >= 3.
        if (fail_after_ && pos_ >= *fail_after_) return -1;
        // At the end of bytes_ n is 0, so read returns 0, which the reader takes as end of stream.
        std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
        std::copy_n(bytes_.data() + pos_, n, buffer);
        pos_ += n;
        return static_cast<long>(n);
    }
    // Lets tests check that the consumer closed the source after draining it.
    void close() override { closed = true; }
    std::size_t consumed() const { return pos_; }
    std::optional<std::size_t> fail_after_;
    bool closed = false;

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

// Serves fixed stdout and stderr bytes and a fixed exit; wait blocks until gate_open is true.
class ScriptedChild : public ChildProcess {
public:
    ScriptedChild(std::string out, std::string err, Exit exit) : out_(std::move(out)), err_(std::move(err)), exit_(exit) {}
    ByteSource& stdout_source() override { return out_; }
    ByteSource& stderr_source() override { return err_; }
    Exit wait() override {
        std::unique_lock lock(*gate_mutex);
        // The predicate guards against spurious wakeups; with the gate already open wait returns
        // at once.
        gate_cv->wait(lock, [&] { return *gate_open; });
        return exit_;
    }
    // The gate lives behind shared pointers so a test can keep copies after the child is moved
    // into the launcher and open the gate later.
    std::shared_ptr<std::mutex> gate_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable> gate_cv = std::make_shared<std::condition_variable>();
    std::shared_ptr<bool> gate_open = std::make_shared<bool>(true);

private:
    ScriptedSource out_;
    ScriptedSource err_;
    Exit exit_;
};

// Stands in for the operating system: it records every launch spec, answers file and environment
// lookups from its maps, scripts port probes, and runs spawned work on real threads that join_all
// later collects.
class FakeSystem : public ExecutorSystem {
public:
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::deque<bool> probe_answers;  // consumed in order; false when empty
    int probes = 0;
    int pauses = 0;
    bool root = false;
    std::vector<LaunchSpec> detached;
    std::optional<std::string> detached_error;
    std::vector<LaunchSpec> piped;
    std::string piped_error;
    // Next child to hand out; null means the start fails with piped_error.
    std::unique_ptr<ScriptedChild> next_child;
    int threads_refused_after = -1;  // -1: never refuse

    std::optional<std::string> getenv(const char* name) override {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    bool is_regular_file(const std::string& path) override { return files.count(path) > 0; }
    // Paths in these tests are absolute on both systems' terms or plainly relative.
    std::string absolute_path(const std::string& path) override {
        // A path is absolute if it starts with '/' or has a colon at index 1 and more than two
        // characters; e.g. "C:\\x" stays as given, while "py" becomes "/work/py".
        const bool absolute = path.rfind("/", 0) == 0 || (path.size() > 2 && path[1] == ':');
        return absolute ? path : working_dir + path;
    }
    std::string working_dir = "/work/";
    bool probe_port(std::uint16_t, int timeout_ms) override {
        // These EXPECTs fail any test in which the launcher probes with a timeout other than 300
        // ms or pauses for other than 500 ms; pause_ms itself returns at once, so waiting costs no
        // time.
        EXPECT_EQ(timeout_ms, 300);
        ++probes;
        if (probe_answers.empty()) return false;
        bool a = probe_answers.front();
        probe_answers.pop_front();
        return a;
    }
    void pause_ms(int ms) override {
        EXPECT_EQ(ms, 500);
        ++pauses;
    }
    bool running_as_root() override { return root; }
    std::optional<std::string> start_detached(const LaunchSpec& spec) override {
        detached.push_back(spec);
        // Returning nullopt means the detached start succeeded; a set detached_error is reported
        // as the failure reason.
        return detached_error;
    }
    // The spec is recorded even when the start fails; moving next_child out means a second start
    // fails unless the test supplies another child.
    std::unique_ptr<ChildProcess> start_piped(const LaunchSpec& spec, std::string& error) override {
        piped.push_back(spec);
        if (!next_child) {
            error = piped_error;
            return nullptr;
        }
        return std::move(next_child);
    }
    bool spawn_thread(std::function<void()> work) override {
        std::lock_guard lock(threads_mutex);
        // Refuses once the count of threads already spawned reaches the limit, so 0 refuses the
        // very first thread.
        if (threads_refused_after >= 0 && static_cast<int>(threads.size()) >= threads_refused_after) return false;
        threads.emplace_back(std::move(work));
        return true;
    }
    // Takes one joinable thread under the lock but joins it outside, because the joined work may
    // itself call spawn_thread, which needs the same mutex; the loop ends once no joinable thread
    // is left.
    void join_all() {
        for (;;) {
            std::thread t;
            {
                std::lock_guard lock(threads_mutex);
                for (auto& th : threads)
                    if (th.joinable()) {
                        t = std::move(th);
                        break;
                    }
            }
            if (!t.joinable()) return;
            t.join();
        }
    }
    // Joining here keeps any std::thread from being destroyed while joinable, which would call
    // std::terminate.
    ~FakeSystem() override { join_all(); }

    std::mutex threads_mutex;
    std::deque<std::thread> threads;
};

struct RecordedEvent {
    std::string name;
    OrderedJson payload;
};

class EventLog {
public:
    // The sink captures this, so the EventLog must outlive every thread that may still call it.
    EventSink sink() {
        return [this](std::string_view name, OrderedJson payload) {
            std::lock_guard lock(mutex);
            events.push_back({std::string(name), std::move(payload)});
        };
    }
    // Returns a copy taken under the lock, so callers read a consistent list while workers may
    // still append.
    std::vector<RecordedEvent> take() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<RecordedEvent> events;
};

}  // namespace orvane::testing
