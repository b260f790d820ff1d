// The page's key-value store: JSON files in the data folder, opened by name and
// addressed by a resource id afterwards. Saving happens only when asked.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "commands.h"

namespace orvane {

class PreferenceStores {
public:
    explicit PreferenceStores(std::string folder) : folder_(std::move(folder)) {}

    // Runs one `store|…` operation whose arguments have already been checked.
    Outcome call(std::string_view operation, const Json& args);

private:
    struct Store {
        std::string path;
        OrderedJson values = OrderedJson::object();
    };
    Outcome load(const std::string& name);
    std::optional<std::string> read_file(const std::string& path, OrderedJson& out) const;

    std::string folder_;
    std::map<long long, Store> stores_;
    std::map<std::string, long long> by_path_;
    long long next_rid_ = 1;
};

}  // namespace orvane
