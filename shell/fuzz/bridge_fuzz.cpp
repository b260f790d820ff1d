// Page messages as the bridge receives them, one per line of the input. A line
// that starts the way the page's script writes a call ({"id":N,...) gets the
// bridge's key stamped in after the id, as the script does; any other line goes in
// as it is, as a frame without the key would send it.
// Properties: a stamped call gets exactly one answer for its id (a rejection when it
// cannot be read or runs too deep), unless its own text replaces the key; an
// unstamped message is never answered; every answer carries valid JSON (a plain
// string when it is a rejection).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.h"
#include "check.h"
#include "temp_folder.h"
#include "log.h"

namespace {

using namespace orvane;

struct Host : BridgeHost {
    std::vector<std::string> scripts;
    void eval_script(const std::string& script) override { scripts.push_back(script); }
    void post(std::function<void()> fn) override { fn(); }
    void start_dragging() override {}
    void toggle_maximize() override {}
    std::optional<std::string> open_url(const std::string&) override { return std::nullopt; }
    // Never hands out a path: a real write would need a thread and the disk.
    void choose_save_path(const std::string& file_name,
                          std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) override {
        if (file_name.empty()) done(Outcome::failure("对话框不可用"), std::nullopt);
        else done(std::nullopt, std::nullopt);
    }
};

struct MemoryStore : SecretStore {
    std::optional<std::vector<unsigned char>> bytes;
    Read read() override { return bytes ? Read{true, *bytes, std::nullopt} : Read{}; }
    std::optional<std::string> write(const std::vector<unsigned char>& b) override {
        bytes = b;
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        bytes.reset();
        return std::nullopt;
    }
};

// Every file exists, the port already listens and the executor cannot start, so a
// publish runs its whole worker inline and ends at once.
struct System : ExecutorSystem {
    std::optional<std::string> getenv(const char*) override { return std::nullopt; }
    bool is_regular_file(const std::string&) override { return true; }
    std::string absolute_path(const std::string& path) override { return path; }
    bool probe_port(std::uint16_t, int) override { return true; }
    void pause_ms(int) override {}
    bool running_as_root() override { return false; }
    std::optional<std::string> start_detached(const LaunchSpec&) override { return std::nullopt; }
    std::unique_ptr<ChildProcess> start_piped(const LaunchSpec&, std::string& error) override {
        error = "不可用";
        return nullptr;
    }
    bool spawn_thread(std::function<void()> work) override {
        work();
        return true;
    }
};

// Counts the answers for `id` among the scripts and checks each one's payload.
int answers_for(const std::vector<std::string>& scripts, std::size_t from, const std::string& id) {
    static const std::string prefix = "window.__ORVANE_IPC__.__resolve(";
    int count = 0;
    for (std::size_t i = from; i < scripts.size(); ++i) {
        const std::string& s = scripts[i];
        if (s.rfind(prefix, 0) != 0) continue;
        std::string_view rest(s);
        rest.remove_prefix(prefix.size());
        const std::string head = id + ", ";
        if (rest.substr(0, head.size()) != head) continue;
        ++count;
        rest.remove_prefix(head.size());
        const bool ok = rest.rfind("true, ", 0) == 0;
        FUZZ_CHECK(ok || rest.rfind("false, ", 0) == 0, "answer states success or failure");
        rest.remove_prefix(ok ? 6 : 7);
        FUZZ_CHECK(rest.size() >= 2 && rest.substr(rest.size() - 2) == ");", "answer script is complete");
        rest.remove_suffix(2);
        Json value = Json::parse(rest, nullptr, false);
        FUZZ_CHECK(!value.is_discarded(), "answer value is JSON");
        FUZZ_CHECK(ok || value.is_string(), "a rejection is a plain string");
    }
    return count;
}

// Inserts the key after the id of a line shaped like the script's calls; returns
// the number of id digits, or 0 when the line is not shaped so.
std::size_t stamp_key(std::string& line, const std::string& key) {
    constexpr std::string_view head = "{\"id\":";
    if (line.rfind(head, 0) != 0) return 0;
    std::size_t i = head.size();
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    const std::size_t digits = i - head.size();
    if (digits == 0 || i >= line.size() || line[i] != ',') return 0;
    line.insert(i + 1, "\"key\":\"" + key + "\",");
    return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        shell_log().set_stdout(false);
        return true;
    }();
    (void)quiet;

    Host host;
    MemoryStore secrets;
    TokenVault vault(secrets);
    ExecutorState state;
    System system;
    PreferenceStores prefs(fuzz_temp_folder());
    Bridge* bridge_ptr = nullptr;
    ExecutorLauncher launcher(
        state, system, [&vault] { return vault.load(); },
        [&bridge_ptr](std::string_view event, OrderedJson payload) { bridge_ptr->emit(event, std::move(payload)); },
        "/agent");
    Bridge bridge(host, vault, &launcher, prefs);
    bridge_ptr = &bridge;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        auto nl = input.find('\n');
        const std::string line(input.substr(0, nl));
        input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);

        std::string message = line;
        const std::size_t id_digits = stamp_key(message, bridge.page_key());

        // What the page may expect: -1 stands for "at most one answer".
        int expected = 0;
        std::string id;
        if (id_digits > 0) {
            id = message.substr(6, id_digits);
            Json doc(Json::value_t::discarded);
            if (json_nesting_depth(message) <= kMaxMessageDepth) {
                doc = Json::parse(message, nullptr, false);
                if (doc.is_discarded()) doc = Json::parse(replace_lone_surrogate_escapes(message), nullptr, false);
            }
            if (doc.is_discarded() || !doc.is_object()) {
                // Longer ids are not read from text that does not parse.
                expected = id_digits <= 15 ? 1 : -1;
                if (expected == 1) id = std::to_string(std::stoll(id));
            } else if (!doc.contains("key") || doc["key"] != bridge.page_key()) {
                expected = 0;  // a later "key" in the message's own text replaced the stamp
            } else if (doc["id"].is_number_integer()) {
                expected = 1;
                id = std::to_string(doc["id"].get<long long>());
            } else {
                expected = -1;
            }
        }

        const std::size_t before = host.scripts.size();
        bridge.on_message(message);
        std::size_t resolves = 0;
        for (std::size_t i = before; i < host.scripts.size(); ++i)
            resolves += host.scripts[i].rfind("window.__ORVANE_IPC__.__resolve(", 0) == 0;
        if (expected == 1)
            FUZZ_CHECK(answers_for(host.scripts, before, id) == 1, "a call from the page gets exactly one answer");
        else if (expected == 0)
            FUZZ_CHECK(resolves == 0, "a message without the page's key is not answered");
        else
            FUZZ_CHECK(resolves <= 1, "a message is answered at most once");
    }
    FUZZ_CHECK(state.snapshot().empty(), "a publish that could not start leaves the running set empty");

    // Saved stores must not pile up across inputs.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz_temp_folder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
