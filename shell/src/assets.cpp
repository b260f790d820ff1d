/*
 * Maps request URIs onto the assets compiled into the executable and picks a MIME type from the
 * file extension. When built with Brotli, it also expands the stored streams. request_path reduces
 * a URI to a percent-decoded path. resolve_asset then tries that path and several route fallbacks
 * against the table, and the caller decodes the asset it finds.
 */
#include "assets.h"

#if ORVANE_WITH_BROTLI
#include <brotli/decode.h>
#endif

#include <cstring>
#include <map>

namespace orvane {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
    // Linear scan in table order; the first exact match wins.
    for (std::size_t i = 0; i < count; ++i)
        if (path == items[i].path) return &items[i];
    return nullptr;
}

std::string request_path(std::string_view uri) {
    std::string_view rest = uri;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest = rest.substr(scheme + 3);
        auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "/a%20b" becomes "/a b". A "%" without two hex digits after it is copied literally.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    // Makes sure the path starts with a slash, so table lookups always compare against rooted
    // paths.
    if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
    return out;
}

Resolved resolve_asset(const AssetTable& table, std::string_view uri) {
    Resolved r;
    const std::string path = request_path(uri);
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // For "/docs/" the candidates are "/docs/", "/docs.html", "/docs/index.html" and
    // "/index.html". For "/" they are "/", "/.html", "/index.html" and "/index.html".
    const std::string candidates[] = {path, base + ".html", (base == "/" ? "" : base) + "/index.html", "/index.html"};
    for (const auto& c : candidates) {
        if (const auto* a = table.find(c)) {
            r.asset = a;
            return r;
        }
        // Misses are recorded in the order they were tried.
        r.fallbacks.push_back(c);
    }
    return r;
}

std::string mime_type_for(std::string_view path) {
    static const std::map<std::string, std::string, std::less<>> types = {
        {".html", "text/html"},        {".htm", "text/html"},          {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},           {".json", "application/json"},
        {".map", "application/json"},  {".png", "image/png"},          {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},          {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},      {".webp", "image/webp"},        {".avif", "image/avif"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},       {".ttf", "font/ttf"},
        {".otf", "font/otf"},          {".txt", "text/plain"},         {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},                 {".xml", "application/xml"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},        {".mp3", "audio/mpeg"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/v1.2/app" is served as
    // octet-stream.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot));
    // Extensions are lowercased, so ".PNG" maps like ".png".
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

#if ORVANE_WITH_BROTLI
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    std::size_t avail_in = size;
    const uint8_t* next_in = data;
    uint8_t buf[65536];
    BrotliDecoderResult res;
    // Repeats while the decoder reports that the 64 KiB buffer filled up; each pass appends
    // whatever was written.
    do {
        std::size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        res = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
    } while (res == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(st);
    // A truncated or corrupt stream ends with another result, such as needing more input, and
    // gives nullopt.
    if (res != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}
#endif

}  // namespace orvane
