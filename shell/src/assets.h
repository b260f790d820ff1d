// The page's files, compiled into the executable as Brotli streams and served
// under orvane://app with a fallback to the index page for client routes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct EmbeddedAsset {
    const char* path;  // "/index.html", "/assets/index-….js"
    const unsigned char* data;
    std::size_t size;  // compressed size
};

struct AssetTable {
    const EmbeddedAsset* items = nullptr;
    std::size_t count = 0;
    const EmbeddedAsset* find(std::string_view path) const;
};

// The table generated at build time from the page's production build.
AssetTable embedded_assets();

struct Resolved {
    const EmbeddedAsset* asset = nullptr;
    std::vector<std::string> fallbacks;  // lookups that missed, in order
};

// "orvane://app/content?x#y" or "/content" -> the asset that answers it.
Resolved resolve_asset(const AssetTable& table, std::string_view uri_or_path);

// Request path of a URI (query and fragment dropped, percent-decoded).
std::string request_path(std::string_view uri_or_path);

std::string mime_type_for(std::string_view path);

#if ORVANE_WITH_BROTLI
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);
#endif

}  // namespace orvane
