// The shell's own files under a hostile disk: failing writes, looping folders,
// and descriptors that must not leak into children.
#include <gtest/gtest.h>

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "downloads.h"
#include "file_io.h"
#include "log.h"
#include "native.h"
#include "preferences.h"
#include "window_state.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode so comparisons see the exact bytes; a file that cannot be
// opened yields an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class StateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Unlike the preferences fixture, this one creates the folder, because the tests write
        // files into it before calling the code under test.
        dir = fs::temp_directory_path() / ("orvane-state-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Fails one step of the write with the given error.
class FailingOps : public FileOps {
public:
    // Each step names which call fails: every write, the second write after a one-byte first
    // write, fsync, or close.
    enum class Step { Write, ShortThenFail, Fsync, Close };
    FailingOps(Step step, int err) : step_(step), err_(err) {}
    ssize_t write(int fd, const void* data, std::size_t size) override {
        // The comma expression sets errno before returning -1, as a failing system call would.
        if (step_ == Step::Write) return errno = err_, -1;
        // The first call writes a single byte, so replace_file sees a short write and must call
        // write again; that second call then fails.
        if (step_ == Step::ShortThenFail) {
            if (wrote_) return errno = err_, -1;
            wrote_ = true;
            return FileOps::write(fd, data, 1);
        }
        return FileOps::write(fd, data, size);
    }
    int fsync(int fd) override {
        if (step_ == Step::Fsync) return errno = err_, -1;
        return FileOps::fsync(fd);
    }
    int close(int fd) override {
        // The real close runs first, so the descriptor is still released, and only then is the
        // error reported, as when close meets a delayed write failure.
        int r = FileOps::close(fd);
        if (step_ == Step::Close) return errno = err_, -1;
        return r;
    }

private:
    Step step_;
    int err_;
    bool wrote_ = false;
};

#ifdef EDQUOT
// EDQUOT is a quota error that can surface only at close; where it is not defined, EIO is used
// instead.
constexpr int kDelayedWriteError = EDQUOT;
#else
constexpr int kDelayedWriteError = EIO;
#endif

TEST_F(StateFiles, AFailedWriteNeverReplacesTheGoodFile) {
    const fs::path path = dir / "preferences.json";
    const std::string good = R"({"account.balance_alert":{"threshold":"50.00"}})";
    struct Case {
        const char* what;
        FailingOps::Step step;
        int err;
    };
    for (const Case& c : {Case{"write", FailingOps::Step::Write, ENOSPC},
                          Case{"second write", FailingOps::Step::ShortThenFail, EIO},
                          Case{"fsync", FailingOps::Step::Fsync, EIO},
                          Case{"close (delayed write error)", FailingOps::Step::Close, kDelayedWriteError}}) {
        // Each case starts from the good file again, so one case's result cannot hide another's.
        std::ofstream(path, std::ios::binary) << good;
        FailingOps ops(c.step, c.err);
        // The payload is large and differs from the good text, so any partial replacement would
        // show in the comparison below.
        auto err = replace_file(path.string(), std::string(100000, 'x'), ops);
        ASSERT_TRUE(err) << c.what;
        // The message must be the system text for the injected errno, so the errno of the failing
        // call has to reach the caller unchanged.
        EXPECT_EQ(*err, native::error_text(c.err)) << c.what;
        EXPECT_EQ(slurp(path), good) << c.what;
        // The temporary file beside the target, path plus .tmp, must be gone after every failure.
        EXPECT_FALSE(fs::exists(path.string() + ".tmp")) << c.what;
    }
    // With the default operations the same call succeeds: it returns no error and the file holds
    // the new text.
    EXPECT_FALSE(replace_file(path.string(), "{}"));
    EXPECT_EQ(slurp(path), "{}");
}

#ifndef _WIN32
// Devices, symbolic links and /proc: what these disks do is POSIX's.

// The file written beside the target lands on a full device: a write error
// that a buffered stream only meets when it is closed.
TEST_F(StateFiles, FullDeviceKeepsPreferencesAndWindowState) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path prefs = dir / "preferences.json";
    const fs::path state = dir / ".window-state.json";
    std::ofstream(prefs) << R"({"kept":true})";
    std::map<std::string, WindowGeometry> windows{{"main", WindowGeometry{}}};
    windows["main"].x = 10;
    windows["main"].y = 20;
    // A saved window state gives a known file whose bytes must survive the failed save below.
    ASSERT_TRUE(save_window_states(state.string(), windows));
    const std::string saved_state = slurp(state);
    // Pointing each .tmp name at /dev/full makes the write beside the target fail with ENOSPC,
    // while the target itself is left alone.
    fs::create_symlink("/dev/full", prefs.string() + ".tmp");
    fs::create_symlink("/dev/full", state.string() + ".tmp");

    PreferenceStores stores(dir.string());
    Outcome rid = stores.call("store|load", {{"path", "preferences.json"}});
    ASSERT_TRUE(rid.ok);
    // The value changes, so a save that wrongly reported failure after writing would show in the
    // file.
    stores.call("store|set", {{"rid", rid.value}, {"key", "kept"}, {"value", false}});
    Outcome saved = stores.call("store|save", {{"rid", rid.value}});
    ASSERT_FALSE(saved.ok);
    // rfind from position 0 checks only that the message starts with the shown prefix.
    EXPECT_EQ(saved.value.get<std::string>().rfind("保存偏好设置失败：", 0), 0u);
    // Checked first: reading a link to /dev/full would never end.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(prefs)));
    EXPECT_EQ(slurp(prefs), R"({"kept":true})");

    windows["main"].x = 99;
    // save_window_states reports the failure as false, and the earlier file must stay exactly as
    // it was.
    EXPECT_FALSE(save_window_states(state.string(), windows));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(state)));
    EXPECT_EQ(slurp(state), saved_state);
}

// A data folder that loops back on itself answers every look with ELOOP.
TEST_F(StateFiles, LoopingFolderIsAnErrorNotACrash) {
    const fs::path loop = dir / "loop";
    // A symbolic link that points to itself, so every path through it fails with ELOOP.
    fs::create_symlink(loop, loop);

    // The store's folder is the loop, so load cannot even learn whether the file exists.
    PreferenceStores stores(loop.string());
    Outcome load = stores.call("store|load", {{"path", "preferences.json"}});
    ASSERT_FALSE(load.ok);
    EXPECT_EQ(load.value.get<std::string>().rfind("无法读取偏好设置文件：", 0), 0u) << load.value.dump();

    // Unlike a missing file, an unreadable one sets error, still with no windows.
    WindowStates states = load_window_states((loop / ".window-state.json").string());
    EXPECT_TRUE(states.windows.empty());
    EXPECT_TRUE(states.error);
    EXPECT_FALSE(save_window_states((loop / ".window-state.json").string(), {{"main", WindowGeometry{}}}));

    // With no name seen as taken through the loop, the plain name comes back joined to the folder.
    EXPECT_EQ(unique_download_path(loop.string(), "a.pdf", 1), (loop / "a.pdf").string());
}

#endif

TEST_F(StateFiles, DownloadsNeverReplaceAnExistingFile) {
    const std::string folder = path_utf8(dir);
    // A name that is not taken comes back unchanged.
    EXPECT_EQ(unique_download_path(folder, "报告.pdf", 7), path_utf8(dir / utf8_path("报告.pdf")));
    std::ofstream(dir / utf8_path("报告.pdf")) << "1";
    std::ofstream(dir / utf8_path("报告 (1).pdf")) << "2";
    // With the name and its (1) variant both taken, the counter goes on to (2), placed before the
    // extension.
    EXPECT_EQ(unique_download_path(folder, "报告.pdf", 7), path_utf8(dir / utf8_path("报告 (2).pdf")));
    // safe_file_name keeps only the part after the last slash or backslash and drops the newline.
    // A null name or .. becomes download.
    for (auto [suggested, plain] : std::vector<std::pair<const char*, const char*>>{
             {"../../etc/passwd", "passwd"}, {"a\\b.txt", "b.txt"}, {"..", "download"}, {nullptr, "download"},
             {"x\ny.txt", "xy.txt"}})
        EXPECT_EQ(safe_file_name(suggested), plain) << (suggested ? suggested : "(null)");
}

#ifndef _WIN32
// Every descriptor of this process that names `path`.
std::vector<int> descriptors_of(const fs::path& path) {
    // Lists /proc/self/fd, where each entry is a link to what the descriptor has open. The error
    // codes keep unreadable entries from throwing, and a missing /proc gives an empty list.
    std::vector<int> fds;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        // The entry's file name is the descriptor number.
        if (fs::read_symlink(entry.path(), link_ec) == path) fds.push_back(std::stoi(entry.path().filename()));
    }
    return fds;
}

TEST_F(StateFiles, TheLogFileIsClosedOnExec) {
    const fs::path file = dir / "logs" / "Orvane.log";
    Logger log;
    log.set_stdout(false);
    log.open_file(file.string());
    log.write(Level::Info, "t", "x");
    auto fds = descriptors_of(file);
    // Exactly one descriptor, so the logger holds the file open only once.
    ASSERT_EQ(fds.size(), 1u);
    // With FD_CLOEXEC set, a child the shell starts does not inherit the log file.
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    // Also after the file was started afresh at its size limit.
    for (int i = 0; i < 2000; ++i) log.write(Level::Info, "t", std::string(100, 'y'));
    fds = descriptors_of(file);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
}

#endif

}  // namespace
