/*
 * Keeps open preference stores in memory, each an ordered JSON object read once from a file in the
 * data folder. load maps an accepted file name to a resource id and gives back the same id when
 * that path is loaded again. Every other operation finds its store by id in stores_ and works on
 * the values in memory. Only reload and save touch the disk again.
 */
#include "preferences.h"

#include "file_io.h"

namespace orvane {

namespace {
// Only plain file names inside the data folder; the page never names another place.
bool acceptable_name(const std::string& name) {
    // Refusing a leading dot also rules out "." and ".."; together with the allowed characters
    // below, this keeps a name from pointing outside the folder.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    // The ".json" extension must follow at least one more character, so "a.json" passes while
    // "json" fails.
    return name.size() > 5 && name.substr(name.size() - 5) == ".json";
}

// Far deeper than any preference the page keeps, far shallower than what exhausts
// the stack when a value is copied or written out (both recurse per level).
constexpr int kMaxNesting = 1000;
}  // namespace

std::optional<std::string> PreferenceStores::read_file(const std::string& path, OrderedJson& out) const {
    FileRead read = read_whole_file(path);
    if (read.error) return "无法读取偏好设置文件：" + *read.error;
    const std::string text = read.text.value_or("");
    // An empty file, a whitespace-only file or a missing one (read as empty) gives an empty
    // object, so a store loads before anything has been saved.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = OrderedJson::object();
        return std::nullopt;
    }
    bool too_deep = false;
    auto doc = OrderedJson::parse(
        text,
        [&too_deep](int depth, OrderedJson::parse_event_t, OrderedJson&) {
            if (depth > kMaxNesting) too_deep = true;
            return true;
        },
        false);
    if (doc.is_discarded() || !doc.is_object()) return "偏好设置文件不是有效的 JSON 对象";
    if (too_deep) return "偏好设置文件嵌套过深";
    out = std::move(doc);
    return std::nullopt;
}

Outcome PreferenceStores::load(const std::string& name) {
    if (!acceptable_name(name)) return Outcome::failure("不允许的存储文件：" + name);
    const std::string path = folder_ + "/" + name;
    // Loading the same name again returns the existing id with its unsaved values, without
    // rereading the file.
    if (auto it = by_path_.find(path); it != by_path_.end()) return Outcome::success(it->second);
    Store store;
    store.path = path;
    // A file that cannot be read is refused rather than replaced, so a later
    // save never overwrites what the user had.
    if (auto err = read_file(path, store.values)) return Outcome::failure(*err);
    // Ids start at 1 and only grow, so no id is handed out twice.
    long long rid = next_rid_++;
    stores_[rid] = std::move(store);
    by_path_[path] = rid;
    return Outcome::success(rid);
}

Outcome PreferenceStores::call(std::string_view operation, const Json& args) {
    if (operation == "store|load") return load(args.at("path").get<std::string>());
    const long long rid = args.at("rid").get<long long>();
    auto it = stores_.find(rid);
    if (it == stores_.end()) return Outcome::failure("未知的存储资源：" + std::to_string(rid));
    Store& s = it->second;
    auto key = [&] { return args.at("key").get<std::string>(); };

    if (operation == "store|get") {
        auto found = s.values.find(key());
        if (found == s.values.end()) return Outcome::success(Json::array({nullptr, false}));
        // The value is copied from the ordered type into Json by dumping and parsing it again; the
        // pair tells the page whether the key existed.
        return Outcome::success(Json::array({Json::parse(found->dump()), true}));
    }
    if (operation == "store|set") {
        // The same dump-and-parse conversion, here from Json into the ordered type.
        s.values[key()] = OrderedJson::parse(args.at("value").dump());
        return Outcome::success();
    }
    if (operation == "store|has") return Outcome::success(s.values.contains(key()));
    if (operation == "store|delete") return Outcome::success(s.values.erase(key()) > 0);
    // Both operations empty the store only in memory; the file stays as it was until save.
    if (operation == "store|clear" || operation == "store|reset") {
        s.values = OrderedJson::object();
        return Outcome::success();
    }
    if (operation == "store|keys" || operation == "store|values" || operation == "store|entries") {
        Json list = Json::array();
        for (auto& [k, v] : s.values.items()) {
            if (operation == "store|keys") list.push_back(k);
            else if (operation == "store|values") list.push_back(Json::parse(v.dump()));
            else list.push_back(Json::array({k, Json::parse(v.dump())}));
        }
        return Outcome::success(list);
    }
    if (operation == "store|length") return Outcome::success(s.values.size());
    if (operation == "store|reload") {
        OrderedJson fresh;
        // A failed reload leaves the current values in place.
        if (auto err = read_file(s.path, fresh)) return Outcome::failure(*err);
        s.values = std::move(fresh);
        return Outcome::success();
    }
    if (operation == "store|save") {
        // The file is written with two-space indentation through replace_file, so a failed save
        // leaves the earlier file untouched.
        if (auto err = replace_file(s.path, s.values.dump(2))) return Outcome::failure("保存偏好设置失败：" + *err);
        return Outcome::success();
    }
    return Outcome::failure("不允许的操作：" + std::string(operation));
}

}  // namespace orvane
