// An avatar upload by a signed-in user: line 1 is the declared content type, the
// rest the file's bytes.
// Properties: an accepted upload's bytes start with the signature of the declared
// kind, and the stored file is served back byte for byte with that type; an
// upload whose bytes carry the declared kind's signature is never refused as a
// mismatch.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fixture.h"

using namespace orvane::fuzz;

namespace {

std::string canonical(std::string type) {
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type == "image/jpg") return "image/jpeg";
    if (type == "image/heif") return "image/heic";
    return type;
}

// ISO base media: the ftyp box's major brand and its compatible brands.
bool has_brand(std::string_view b, std::initializer_list<std::string_view> wanted) {
    if (b.size() < 16 || b.substr(4, 4) != "ftyp") return false;
    std::size_t box = (std::size_t(std::uint8_t(b[0])) << 24) | (std::size_t(std::uint8_t(b[1])) << 16) |
                      (std::size_t(std::uint8_t(b[2])) << 8) | std::size_t(std::uint8_t(b[3]));
    if (box > b.size()) box = b.size();
    if (box < 16) return false;
    for (auto w : wanted) {
        if (b.substr(8, 4) == w) return true;
        for (std::size_t i = 16; i + 4 <= box; i += 4)
            if (b.substr(i, 4) == w) return true;
    }
    return false;
}

bool signature_matches(const std::string& type, std::string_view b) {
    if (type == "image/jpeg") return b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF";
    if (type == "image/png") return b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
    if (type == "image/webp") return b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP";
    if (type == "image/avif") return has_brand(b, {"avif", "avis"});
    if (type == "image/heic") return has_brand(b, {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"});
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fixture = Fixture::get();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto nl = in.find('\n');
    const std::string declared(in.substr(0, nl));
    const std::string bytes(nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1));

    httplib::Request req;
    req.method = "POST";
    req.target = req.path = "/api/v1/auth/profile/avatar";
    req.headers.emplace("Authorization", "Bearer " + fixture.token("operator"));
    req.headers.emplace("Content-Type", "multipart/form-data; boundary=fuzz");
    req.files.emplace("file", httplib::MultipartFormData{"file", bytes, "a.img", declared});
    httplib::Response res = fixture.handle(req);

    const std::string kind = canonical(declared);
    if (res.status == 200) {
        FUZZ_CHECK(signature_matches(kind, bytes), "an accepted avatar has its declared kind's signature");
        auto body = nlohmann::json::parse(res.body);
        const std::string url = body["data"]["avatar_url"].get<std::string>();

        httplib::Request get;
        get.method = "GET";
        get.target = get.path = "/" + url;
        httplib::Response served = fixture.handle(get);
        FUZZ_CHECK(served.status == 200 && served.body == bytes, "the stored avatar is served unchanged");
        FUZZ_CHECK(served.get_header_value("Content-Type") == kind, "the avatar is served as its kind");
    } else if (!bytes.empty() && signature_matches(kind, bytes)) {
        FUZZ_CHECK(res.status != 415, "a matching signature is not refused as the wrong kind");
    }
    return 0;
}
