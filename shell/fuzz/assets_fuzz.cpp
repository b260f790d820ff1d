// Addresses the page's web view asks the asset scheme for.
// Properties: the answer is always one of the embedded assets (the index page at
// worst), never anything outside the table; the path it was looked up under is
// one of the four candidates, tried in order; the request path is absolute.
#include <string>
#include <string_view>

#include "assets.h"
#include "check.h"

namespace {

using namespace orvane;

// The shape of the page's production build.
const EmbeddedAsset kItems[] = {
    {"/index.html", nullptr, 0},
    {"/assets/index-B0kT5V-C.js", nullptr, 0},
    {"/assets/index-CnV63wOS.css", nullptr, 0},
    {"/logo.png", nullptr, 0},
    {"/guide.html", nullptr, 0},
    {"/help/index.html", nullptr, 0},
};
const AssetTable kTable{kItems, sizeof kItems / sizeof kItems[0]};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view uri(reinterpret_cast<const char*>(data), size);

    const std::string path = request_path(uri);
    FUZZ_CHECK(!path.empty() && path[0] == '/', "the request path is absolute");

    const Resolved r = resolve_asset(kTable, uri);
    FUZZ_CHECK(r.asset != nullptr, "the index page answers every miss");
    FUZZ_CHECK(r.asset >= kItems && r.asset < kItems + kTable.count, "the answer is an embedded asset");
    FUZZ_CHECK(r.fallbacks.size() <= 3, "at most three lookups miss before the index page");
    if (r.fallbacks.empty()) {
        FUZZ_CHECK(path == r.asset->path, "a direct hit is the request path itself");
    } else {
        FUZZ_CHECK(r.fallbacks[0] == path, "the request path is tried first");
        for (const auto& miss : r.fallbacks) FUZZ_CHECK(kTable.find(miss) == nullptr, "a recorded miss has no asset");
    }

    const std::string type = mime_type_for(path);
    FUZZ_CHECK(!type.empty(), "every path has a content type");
    return 0;
}
