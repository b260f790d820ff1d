/*
 * Exercises the media-asset upload flow end to end against a TestService and its separate object
 * store. MediaFixture signs in as kAdmin once and wraps the client calls in their required order.
 * A client presigns an upload, fetches per-part addresses if it is multipart, PUTs the bytes
 * straight to the store at a signed URL, then completes to turn the stored object into an asset.
 * Tests that need multipart with tiny payloads pass small_parts to shrink the limits. Later tests
 * check ownership, scopes, CORS on the store, forged or expired addresses, the persisted signing
 * key and the related command-line flags.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

#include "core/cli.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Small sizes so a few bytes already take the multipart road: parts of 8 bytes above 10.
void small_parts(ServiceConfig& c) {
  // With these values a 22-byte upload goes multipart as 8+8+6. A max_upload_bytes of 1000 makes a
  // 1001-byte presign answer 413.
  c.upload_multipart_threshold = 10;
  c.upload_part_size = 8;
  c.max_upload_bytes = 1000;
}

// "http://127.0.0.1:{port}/objects/...?..." -> "/objects/...?..."
std::string path_of(const std::string& url, int port) {
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  // Only a non-fatal check: if the URL points elsewhere the failure is recorded, but origin.size()
  // characters are still stripped and the test goes on.
  EXPECT_EQ(url.rfind(origin + "/objects/", 0), 0u) << url;
  return url.substr(origin.size());
}

// Swaps the value after the first "name=" and keeps everything from the next '&' onward. For
// example, replace_param("/o?part=1&max=8", "part", "2") gives "/o?part=2&max=8". A value that
// ends the query is replaced up to the end of the string.
std::string replace_param(std::string path, const std::string& name, const std::string& value) {
  auto at = path.find(name + "=");
  auto end = path.find('&', at);
  return path.substr(0, at + name.size() + 1) + value + (end == std::string::npos ? "" : path.substr(end));
}

// Members are initialized in declaration order, so svc must stay first: admin signs in through it
// and store reads the object store port from its app.
struct MediaFixture {
  TestService svc;
  std::string admin;
  int store;

  // configure is handed to TestService as its third argument, which is how small_parts reaches the
  // service configuration.
  explicit MediaFixture(std::function<void(ServiceConfig&)> configure = {})
      : svc({}, {}, std::move(configure)), admin(svc.sign_in(kAdmin)), store(svc.app().object_store_port()) {}

  Resp presign(const std::string& filename, std::int64_t size, const std::string& kind = "image",
               const std::string& token = "") {
    // An empty token falls back to the admin's, so most presigns run as kAdmin. size_bytes is what
    // the service uses to choose single or multipart and the part size.
    return svc.post("/api/v1/media-assets/uploads/presign",
                    {{"kind", kind}, {"filename", filename}, {"size_bytes", size}}, token.empty() ? admin : token);
  }
  Resp put(const std::string& url, const std::string& bytes) {
    // Goes directly to the object store port, not through svc. The URL must carry the store's
    // origin, and the Origin header lets tests check CORS headers on the reply.
    return http_to(store, "PUT", path_of(url, store), bytes, {{"Origin", "orvane://app"}});
  }
  // Returns one entry per requested number, each with part_number and upload_url, in the requested
  // order. The multipart test asks for 3,1,2 and gets part 3 first.
  json parts(const json& presigned, const json& numbers) {
    Resp r = svc.post("/api/v1/media-assets/uploads/parts",
                      {{"object_key", presigned["object_key"]}, {"upload_token", presigned["upload_token"]},
                       {"upload_id", presigned["upload_id"]}, {"part_numbers", numbers}},
                      admin);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data()["parts"];
  }
  // kind and filename are fixed here, yet the first test expects the asset's filename from the
  // presign call, so the name sent here does not override it. extra is merged last, adding
  // upload_id and parts for multipart or replacing any field.
  Resp complete(const json& presigned, const std::string& scope, json extra = json::object()) {
    json body{{"object_key", presigned["object_key"]}, {"upload_token", presigned["upload_token"]},
              {"kind", "image"}, {"filename", "图.png"}, {"scope", scope}};
    body.update(extra);
    return svc.post("/api/v1/media-assets/uploads/complete", body, admin);
  }
  // A whole single upload; the new asset record.
  json upload_single(const std::string& bytes, const std::string& scope = "library") {
    Resp p = presign("图.png", static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(p.status, 200) << p.text;
    EXPECT_EQ(put(p.data()["upload_url"], bytes).status, 200);
    Resp c = complete(p.data(), scope);
    EXPECT_EQ(c.status, 200) << c.text;
    return c.data();
  }
  // Reads only the first page of 100 items. Callers rely on front() being the asset just uploaded
  // or saved.
  std::vector<std::string> library_ids(const std::string& token) {
    Resp r = svc.get("/api/v1/media-assets?page=1&page_size=100", token);
    std::vector<std::string> ids;
    for (const auto& a : r.data()["items"]) ids.push_back(a["id"]);
    return ids;
  }
};

TEST(Media, SingleUploadReturnsETagAndBecomesALibraryAsset) {
  MediaFixture f;
  std::string bytes = png_bytes();
  Resp p = f.presign("海报.PNG", static_cast<std::int64_t>(bytes.size()));
  ASSERT_EQ(p.status, 200) << p.text;
  EXPECT_EQ(p.data()["mode"], "single");
  // A single upload has no upload_id and no part_size, only the one upload_url.
  EXPECT_TRUE(p.data()["upload_id"].is_null());
  EXPECT_TRUE(p.data()["part_size"].is_null());

  Resp put = f.put(p.data()["upload_url"], bytes);
  ASSERT_EQ(put.status, 200) << put.text;
  std::string etag = put.header("ETag");
  // 32 hex digits plus the two quote marks.
  EXPECT_EQ(etag.size(), 34u);  // a quoted MD5
  EXPECT_EQ(etag.front(), '"');
  // The store echoes the Origin that put sent and exposes ETag; without that exposure a browser
  // page could not read the header that multipart completion needs.
  EXPECT_EQ(put.header("Access-Control-Allow-Origin"), "orvane://app");
  EXPECT_NE(put.header("Access-Control-Expose-Headers").find("ETag"), std::string::npos);

  Resp c = f.complete(p.data(), "library");
  ASSERT_EQ(c.status, 200) << c.text;
  json asset = c.data();
  EXPECT_EQ(asset["kind"], "image");
  EXPECT_EQ(asset["provider"], "user_upload");
  EXPECT_EQ(asset["mime_type"], "image/png");
  EXPECT_EQ(asset["size_bytes"], bytes.size());
  // The name keeps its original case and comes from the presign, even though complete sent a
  // different filename.
  EXPECT_EQ(asset["params"]["filename"], "海报.PNG");
  EXPECT_TRUE(asset["prompt"].is_null());
  EXPECT_EQ(f.library_ids(f.admin).front(), asset["id"]);
  // Articles refer to assets as asset://{uuid}, so the id is written as one.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(asset["id"].get<std::string>(), uuid)) << asset["id"];

  // The content comes back with the type derived from the .PNG extension, byte for byte as
  // uploaded.
  Resp content = f.svc.get("/api/v1/media-assets/" + asset["id"].get<std::string>() + "/content", f.admin);
  EXPECT_EQ(content.status, 200);
  EXPECT_EQ(content.header("Content-Type"), "image/png");
  EXPECT_EQ(content.text, bytes);
  // The upload cannot be completed twice.
  EXPECT_EQ(f.complete(p.data(), "library").status, 404);
}

TEST(Media, MultipartAssemblesPartsInOrderWhateverTheirArrival) {
  MediaFixture f(small_parts);
  std::string bytes = "0123456789abcdefghijkl";  // 22 bytes: parts of 8, 8 and 6
  Resp p = f.presign("长图.png", static_cast<std::int64_t>(bytes.size()));
  ASSERT_EQ(p.status, 200) << p.text;
  json up = p.data();
  EXPECT_EQ(up["mode"], "multipart");
  EXPECT_EQ(up["part_size"], 8);
  EXPECT_EQ(up["total_parts"], 3);
  EXPECT_TRUE(up["upload_url"].is_null());

  // Asking for 3,1,2 out of order checks that addresses return in request order and that assembly
  // later goes by part_number, not by arrival.
  json addresses = f.parts(up, {3, 1, 2});
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[0]["part_number"], 3);
  std::map<int, std::string> etags;
  for (const auto& a : addresses) {
    int n = a["part_number"];
    // Part n covers 8 bytes from offset (n-1)*8. For n=3 that is offset 16, where substr clips to
    // the 6 remaining bytes.
    Resp r = f.put(a["upload_url"], bytes.substr((n - 1) * 8, 8));
    ASSERT_EQ(r.status, 200) << r.text;
    etags[n] = r.header("ETag");
  }
  json parts = json::array();
  // std::map iterates by key, so parts lists 1,2,3 whatever order the PUTs happened in.
  for (auto& [n, e] : etags) parts.push_back({{"part_number", n}, {"etag", e}});

  // Refused: a missing part, a wrong ETag; each names the part.
  json missing = parts;
  // Index 1 is part 2, so the refusal message must name part 2.
  missing.erase(1);
  Resp r = f.complete(up, "library", {{"upload_id", up["upload_id"]}, {"parts", missing}});
  EXPECT_EQ(r.status, 422);
  EXPECT_NE(r.body["message"].get<std::string>().find("分片 2 缺失"), std::string::npos);
  json wrong = parts;
  // Replaces part 2's ETag with a made-up quoted value the store did not return.
  wrong[1]["etag"] = "\"00000000000000000000000000000000\"";
  r = f.complete(up, "library", {{"upload_id", up["upload_id"]}, {"parts", wrong}});
  EXPECT_EQ(r.status, 422);
  EXPECT_NE(r.body["message"].get<std::string>().find("ETag"), std::string::npos);
  // An upload_id other than the one issued makes the upload unknown, answered 404 rather than 422.
  r = f.complete(up, "library", {{"upload_id", "other"}, {"parts", parts}});
  EXPECT_EQ(r.status, 404);

  // The refused attempts above did not use up the upload; the correct list still completes it.
  r = f.complete(up, "library", {{"upload_id", up["upload_id"]}, {"parts", parts}});
  ASSERT_EQ(r.status, 200) << r.text;
  Resp content = f.svc.get("/api/v1/media-assets/" + r.data()["id"].get<std::string>() + "/content", f.admin);
  EXPECT_EQ(content.text, bytes);
}

TEST(Media, LargeFilesGetLargerPartsSoTheyNeedAtMostSixteen) {
  MediaFixture f(small_parts);
  // {size, part size, parts}: multiples of the configured 8 bytes, never more than 16 parts.
  for (auto [size, part_size, total] : {std::tuple{128, 8, 16}, {129, 16, 9}, {320, 24, 14}, {1000, 64, 16}}) {
    SCOPED_TRACE(size);
    json up = f.presign("大图.png", size).data();
    // Worked through: 128 bytes at 8 makes exactly 16 parts, but 129 would need 17, so the part
    // grows to 16 and ceil(129/16)=9. For 320, 16-byte parts would need 20, while 24-byte parts
    // give 14. For 1000, 56-byte parts need 18 and 64-byte parts exactly 16. The table thus
    // expects the smallest multiple of 8 that keeps the count at 16 or fewer.
    EXPECT_EQ(up["part_size"], part_size);
    EXPECT_EQ(up["total_parts"], total);
  }

  // Grown parts still join in order, the short last one included.
  std::string bytes;
  // The letters repeat every 26 bytes, so 16-byte parts at different offsets hold different
  // content and a misordered join would show.
  for (int i = 0; i < 129; ++i) bytes += static_cast<char>('a' + i % 26);
  json up = f.presign("大图.png", 129).data();
  json addresses = f.parts(up, {9, 1, 2, 3, 4, 5, 6, 7, 8});
  json parts = json::array();
  for (const auto& a : addresses) {
    int n = a["part_number"];
    // Part 9 starts at offset 128, where substr yields the single final byte.
    Resp r = f.put(a["upload_url"], bytes.substr((n - 1) * 16, 16));
    ASSERT_EQ(r.status, 200) << r.text;
    parts.push_back({{"part_number", n}, {"etag", r.header("ETag")}});
  }
  Resp r = f.complete(up, "library", {{"upload_id", up["upload_id"]}, {"parts", parts}});
  ASSERT_EQ(r.status, 200) << r.text;
  Resp content = f.svc.get("/api/v1/media-assets/" + r.data()["id"].get<std::string>() + "/content", f.admin);
  EXPECT_EQ(content.text, bytes);
}

TEST(Media, PartAddressesComeOnlyForTheUploadsOwnParts) {
  MediaFixture f(small_parts);
  // 22 bytes gives parts 1 to 3. So 0 and 4 lie outside, the empty list asks for nothing, and a
  // string is not an array; all four are refused with 422.
  json up = f.presign("a.png", 22).data();
  for (const json& numbers : {json::array({0}), json::array({4}), json::array(), json("1")}) {
    SCOPED_TRACE(numbers.dump());
    Resp r = f.svc.post("/api/v1/media-assets/uploads/parts",
                        {{"object_key", up["object_key"]}, {"upload_token", up["upload_token"]},
                         {"upload_id", up["upload_id"]}, {"part_numbers", numbers}},
                        f.admin);
    EXPECT_EQ(r.status, 422);
  }
  // Another user cannot ask for addresses of this upload, nor with a made-up token.
  std::string op = f.svc.sign_in(kOperator);
  Resp theirs = f.svc.post("/api/v1/media-assets/uploads/parts",
                           {{"object_key", up["object_key"]}, {"upload_token", up["upload_token"]},
                            {"upload_id", up["upload_id"]}, {"part_numbers", {1}}},
                           op);
  // Another user holding the genuine token and upload_id still gets 404, so the upload is tied to
  // its owner as well as to the token.
  EXPECT_EQ(theirs.status, 404);
  Resp bad_token = f.svc.post("/api/v1/media-assets/uploads/parts",
                              {{"object_key", up["object_key"]}, {"upload_token", "x"},
                               {"upload_id", up["upload_id"]}, {"part_numbers", {1}}},
                              f.admin);
  EXPECT_EQ(bad_token.status, 404);
}

TEST(Media, ObjectStoreRefusesAddressesItDidNotIssue) {
  MediaFixture f(small_parts);
  json up = f.presign("a.png", 22).data();
  std::string url = f.parts(up, {1})[0]["upload_url"];
  std::string path = path_of(url, f.store);
  std::string key = up["object_key"];
  // A key of 32 characters plus .png that this upload was never issued.
  std::string other_key = std::string(32, 'a') + ".png";
  // Takes everything after "signature=" as its value, so this relies on signature being the last
  // query parameter.
  std::string sig = path.substr(path.find("signature=") + 10);
  // Flipping the first character between '0' and '1' guarantees the signature differs from the
  // original.
  sig[0] = sig[0] == '0' ? '1' : '0';
  // Each entry changes one signed field (part, max cap, expiry, key), drops or breaks the
  // signature, or escapes the folder.
  const std::vector<std::pair<const char*, std::string>> forged = {
      {"signature altered", replace_param(path, "signature", sig)},
      {"other part", replace_param(path, "part", "2")},
      {"bigger cap", replace_param(path, "max", "9999")},
      {"later expiry", replace_param(path, "expires", "99999999999999")},
      {"other key", "/objects/" + other_key + path.substr(path.find('?'))},
      {"no signature", path.substr(0, path.find("&signature="))},
      {"path escape", "/objects/..%2F..%2Fx" + path.substr(path.find('?'))},
  };
  for (const auto& [what, p] : forged) {
    SCOPED_TRACE(what);
    // Eight bytes fits the part size, so a refusal here comes from the address and not from the
    // size.
    int status = http_to(f.store, "PUT", p, "12345678").status;
    // A path that leaves the objects folder does not even match a route.
    EXPECT_TRUE(status == 403 || (status == 404 && std::string(what) == "path escape")) << status;
  }
  // More than the part may hold.
  EXPECT_EQ(http_to(f.store, "PUT", path, "123456789").status, 413);
  // The genuine address works until it expires on the service clock.
  EXPECT_EQ(http_to(f.store, "PUT", path, "12345678").status, 200);
  // Moving the service clock 1 ms past upload_url_ttl_ms expires the address without sleeping, so
  // the store must read that same clock.
  f.svc.clock().advance_ms(f.svc.app().config().upload_url_ttl_ms + 1);
  // Origin is sent here so the refusal can be checked for its CORS header.
  Resp expired = http_to(f.store, "PUT", path, "12345678", {{"Origin", "orvane://app"}});
  EXPECT_EQ(expired.status, 403);
  // A refusal carries the CORS headers once, so the page can read its status.
  EXPECT_EQ(expired.headers.count("Access-Control-Allow-Origin"), 1u);
}

TEST(Media, CorsPreflightOnTheStoreExposesETagForOurOriginsOnly) {
  MediaFixture f;
  // Each allowed origin is echoed back exactly, not as a wildcard.
  for (const std::string origin : {"orvane://app", "http://127.0.0.1:5173", kTestOrigin}) {
    SCOPED_TRACE(origin);
    Resp r = http_to(f.store, "OPTIONS", "/objects/x", "",
                     {{"Origin", origin}, {"Access-Control-Request-Method", "PUT"},
                      {"Access-Control-Request-Headers", "content-type"}});
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "PUT");
    EXPECT_NE(r.header("Access-Control-Allow-Headers").find("content-type"), std::string::npos);
    // ETag must be exposed, since completing a multipart upload needs each part's ETag read in the
    // browser.
    EXPECT_EQ(r.header("Access-Control-Expose-Headers"), "ETag");
  }
  Resp evil = http_to(f.store, "OPTIONS", "/objects/x", "",
                      {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "PUT"}});
  // An origin outside the list gets no Allow-Origin header at all, so a browser blocks the PUT.
  EXPECT_FALSE(evil.has_header("Access-Control-Allow-Origin"));
}

TEST(Media, PresignRefusesWhatCannotBeUploaded) {
  MediaFixture f(small_parts);
  struct Case {
    const char* filename;
    std::int64_t size;
    const char* kind;
    int status;
    const char* message;
  };
  // The sizes are judged under small_parts: 1001 exceeds max_upload_bytes of 1000 and gives 413.
  // The other cases fail on extension, zero size or a kind that does not match the extension, each
  // with 422.
  const Case cases[] = {
      {"说明.exe", 10, "image", 422, "不支持的文件格式：exe"},
      {"无扩展名", 10, "image", 422, "不支持的文件格式：未知"},
      {"空.png", 0, "image", 422, "文件为空，无法上传"},
      {"大.mp4", 1001, "video", 413, "文件过大"},
      {"视频.mov", 10, "image", 422, "文件格式与素材类型不符"},
      {"图.png", 10, "audio", 422, "文件格式与素材类型不符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    Resp r = f.presign(c.filename, c.size, c.kind);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_NE(r.body["message"].get<std::string>().find(c.message), std::string::npos) << r.text;
  }
  // Extensions match regardless of case, so .MOV is accepted as video.
  Resp mov = f.presign("片段.MOV", 5, "video");
  EXPECT_EQ(mov.status, 200) << mov.text;
}

TEST(Media, CompleteRefusesAnObjectThatWasNotPutWhole) {
  MediaFixture f;
  // Completion checks the stored object against the size declared at presign, so an absent object
  // is refused.
  json up = f.presign("图.png", 10).data();
  EXPECT_EQ(f.complete(up, "library").status, 422);  // nothing put yet
  EXPECT_EQ(f.put(up["upload_url"], "12345").status, 200);
  // Only 5 of the 10 declared bytes were put, so completion is still refused.
  Resp short_one = f.complete(up, "library");
  EXPECT_EQ(short_one.status, 422);
  // An unknown scope is refused as well; the object is still short here, so either check may
  // answer.
  EXPECT_EQ(f.complete(up, "everywhere").status, 422);
}

TEST(Media, AssetsArePrivateToTheirOwner) {
  MediaFixture f;
  std::string id = f.upload_single(png_bytes())["id"];
  std::string op = f.svc.sign_in(kOperator);
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/content"}, {"GET", "/thumbnail"}, {"POST", "/save"}, {"DELETE", ""}}) {
    SCOPED_TRACE(method + path);
    // Each route answers another user with a 404 envelope, the same status a missing id gets.
    Resp r = f.svc.request(method, "/api/v1/media-assets/" + id + path, "", "", op);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.is_envelope());
  }
  auto theirs = f.library_ids(op);
  EXPECT_EQ(std::find(theirs.begin(), theirs.end(), id), theirs.end());
  // Without media:read nobody gets in.
  std::string newcomer = f.svc.sign_in(kNewcomer);
  // 403 is a permission refusal on the whole list, unlike the per-asset 404s above.
  EXPECT_EQ(f.svc.get("/api/v1/media-assets", newcomer).status, 403);
}

TEST(Media, ConversationUploadJoinsTheLibraryWhenSavedAndDeleteRemovesIt) {
  MediaFixture f;
  json asset = f.upload_single(jpeg_bytes(), "conversation");
  std::string id = asset["id"];
  auto ids = f.library_ids(f.admin);
  // A conversation-scope asset stays out of the library listing, yet its owner can still read its
  // content.
  EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());
  EXPECT_EQ(f.svc.get("/api/v1/media-assets/" + id + "/content", f.admin).status, 200);

  EXPECT_EQ(f.svc.post("/api/v1/media-assets/" + id + "/save", json::object(), f.admin).status, 200);
  // After save the asset appears first in the library listing.
  EXPECT_EQ(f.library_ids(f.admin).front(), id);

  Resp del = f.svc.del("/api/v1/media-assets/" + id, f.admin);
  EXPECT_EQ(del.status, 200);
  ids = f.library_ids(f.admin);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());
  EXPECT_EQ(f.svc.get("/api/v1/media-assets/" + id + "/content", f.admin).status, 404);
  // A second delete finds nothing and also gets 404.
  EXPECT_EQ(f.svc.del("/api/v1/media-assets/" + id, f.admin).status, 404);
}

TEST(Media, DemoLibraryPagesFiltersAndScalesThumbnails) {
  MediaFixture f;
  // Page 2 of size 20 holding items shows the demo library has more than 20 images.
  Resp images = f.svc.get("/api/v1/media-assets?kind=image&page=2&page_size=20", f.admin);
  ASSERT_EQ(images.status, 200);
  EXPECT_GT(images.data()["total"].get<int>(), 20);
  EXPECT_FALSE(images.data()["items"].empty());
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& a : images.data()["items"]) {
    EXPECT_EQ(a["kind"], "image");
    EXPECT_TRUE(std::regex_match(a["id"].get<std::string>(), uuid)) << a["id"];
  }
  Resp videos = f.svc.get("/api/v1/media-assets?kind=video", f.admin);
  EXPECT_GE(videos.data()["total"].get<int>(), 2);
  // audio is not an accepted kind filter and is refused with 400 rather than returning an empty
  // list.
  EXPECT_EQ(f.svc.get("/api/v1/media-assets?kind=audio", f.admin).status, 400);

  json generated;
  Resp all_images = f.svc.get("/api/v1/media-assets?kind=image&page_size=100", f.admin);
  for (const auto& a : all_images.data()["items"]) {
    // Keeps the last image not uploaded by a user: a demo asset that carries a prompt and
    // generation params.
    if (a["provider"] != "user_upload") generated = a;
  }
  ASSERT_TRUE(generated.is_object());
  EXPECT_TRUE(generated["prompt"].is_string());
  EXPECT_TRUE(generated["params"].contains("ratio"));
  std::string base = "/api/v1/media-assets/" + generated["id"].get<std::string>();
  Resp full = f.svc.get(base + "/content", f.admin);
  Resp thumb = f.svc.get(base + "/thumbnail?width=64", f.admin);
  ASSERT_EQ(thumb.status, 200);
  EXPECT_EQ(thumb.header("Content-Type"), generated["mime_type"]);
  // The width=64 thumbnail keeps the original type but is smaller than the full content.
  EXPECT_LT(thumb.text.size(), full.text.size());
  // A non-numeric width is refused with 400.
  EXPECT_EQ(f.svc.get(base + "/thumbnail?width=abc", f.admin).status, 400);
}

TEST(Media, SigningKeyIsKeptInTheDataFolderAndNeverLogged) {
  std::string dir = make_temp_dir();
  std::string key;
  {
    TestService svc({}, dir);
    // The key file sits in the data folder given to the service, and its first line holds the
    // 64-character key.
    std::ifstream in(std::filesystem::path(dir) / "object_store.key");
    std::getline(in, key);
    ASSERT_EQ(key.size(), 64u);
    // Every log line of this run is searched for the key text.
    for (const auto& line : svc.log_lines()) EXPECT_EQ(line.find(key), std::string::npos);
  }
  {
    // A restart signs with the same key, so addresses handed out before stay valid.
    TestService again({}, dir);
    std::ifstream in(std::filesystem::path(dir) / "object_store.key");
    std::string same;
    std::getline(in, same);
    EXPECT_EQ(same, key);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvane::testing

namespace orvane::testing {
namespace {

TEST(MediaCli, StorePortAndPartSizeFlags) {
  EXPECT_EQ(parse_command_line({}).config.object_store_port, 8791);
  // Letting the service pick its port lets it pick the store's too, so instances never collide.
  EXPECT_EQ(parse_command_line({"--port", "0"}).config.object_store_port, 0);
  // An explicit --object-store-port wins over the 0 that --port 0 would give.
  EXPECT_EQ(parse_command_line({"--port", "0", "--object-store-port", "9000"}).config.object_store_port, 9000);
  CliResult parts = parse_command_line({"--upload-part-size=4096"});
  EXPECT_EQ(parts.config.upload_part_size, 4096);
  // Setting only the part size moves the multipart threshold to the same value.
  EXPECT_EQ(parts.config.upload_multipart_threshold, 4096);
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--object-store-port", "70000"}, {"--upload-part-size", "10"}, {"--upload-part-size", "x"}}) {
    // 70000 is out of port range, 10 is refused as a part size and x is not a number; each yields
    // an error.
    EXPECT_TRUE(parse_command_line(bad).error.has_value()) << bad[0] << " " << bad[1];
  }
}

}  // namespace
}  // namespace orvane::testing
