/*
 * Tests the route that stores an edited picture, sent as a PNG data URL, as a new library asset
 * while the original stays unchanged. base64 and png_url build the request payload from raw bytes.
 * EditFixture signs in the admin once, then finds a seeded asset by provider and kind, posts edits
 * and reads raw content. The tests check the new record, the exact refusal for every malformed
 * payload, the 20 MB limit, and that only the user's own pictures can be edited.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/db.h"
#include "media/image.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Refusals come either as an envelope with a message field or as plain text; this yields the
// message in both cases.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// Standard padded base64: each three bytes become four digits.
std::string base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Packs three bytes big-endian into the low 24 bits; the unsigned char casts keep high bytes
    // from sign-extending.
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    // k takes 18, 12, 6 and 0, extracting four 6-bit digit indexes in order.
    for (int k = 18; k >= 0; k -= 6) out.push_back(kDigits[(n >> k) & 63]);
  }
  // One or two leftover bytes are padded with zero bits; one leftover gives two digits and "==",
  // two give three digits and "=". For example the single byte 0x4D encodes as "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kDigits[(n >> 18) & 63]);
    out.push_back(kDigits[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Builds the data URL form that the edit route expects.
std::string png_url(const std::string& png) { return "data:image/png;base64," + base64(png); }

struct EditFixture {
  TestService svc;
  // Members initialise in declaration order, so svc exists before the admin sign-in runs.
  std::string admin = svc.sign_in(kAdmin);

  // A library asset of the admin's chosen by its provider and kind.
  json asset(const std::string& provider, const std::string& kind = "image") {
    // Only the first 100 library items are searched.
    Resp r = svc.get("/api/v1/media-assets?page=1&page_size=100", admin);
    for (const auto& a : r.data()["items"]) {
      if (a["provider"] == provider && a["kind"] == kind) return a;
    }
    ADD_FAILURE() << "no " << provider << " " << kind;
    return json::object();
  }
  Resp edit(const std::string& id, const json& body, const std::string& token = "") {
    // An empty token means the request is sent as the admin.
    return svc.post("/api/v1/media-assets/" + id + "/edits", body, token.empty() ? admin : token);
  }
  // Returns the body text whatever the status, so a failed read shows up as a byte mismatch.
  std::string content(const std::string& id) { return svc.get("/api/v1/media-assets/" + id + "/content", admin).text; }
};

TEST(MediaEdits, EditedPictureBecomesANewLibraryAssetAndTheOriginalStays) {
  EditFixture f;
  // The stored params later report 40 by 30 for this picture.
  const std::string png = render_demo_image(40, 30, 99, false);
  struct Case {
    std::string provider;
    // Computes the file name the edit is expected to get from the original's record.
    std::function<std::string(const json&)> filename;
  };
  const Case cases[] = {
      // An upload is named after its file, without the old extension.
      {"user_upload",
       [](const json& a) {
         std::string name = a["params"]["filename"];
         return "编辑-" + name.substr(0, name.rfind('.')) + ".png";
       }},
      // A generated picture has no file name: the start of its id stands in.
      {"volcengine", [](const json& a) { return "编辑-" + a["id"].get<std::string>().substr(0, 8) + ".png"; }},
  };
  for (const auto& c : cases) {
    // Advancing the clock gives each edit a later time than anything before it, so it sorts first
    // in the library.
    f.svc.clock().advance_seconds(60);
    const json original = f.asset(c.provider);
    const std::string original_id = original["id"];
    const std::string original_bytes = f.content(original_id);

    Resp r = f.edit(original_id, {{"image_base64", png_url(png)}, {"mime_type", "image/png"}});
    ASSERT_EQ(r.status, 200) << r.text;
    const json edit = r.data();
    EXPECT_NE(edit["id"], original_id);
    EXPECT_EQ(edit["kind"], "image");
    EXPECT_EQ(edit["provider"], "image_edit");
    EXPECT_EQ(edit["model_id"], "图片编辑");
    // The edit inherits the original's prompt.
    EXPECT_EQ(edit["prompt"], original["prompt"]) << c.provider;
    EXPECT_EQ(edit["mime_type"], "image/png");
    EXPECT_EQ(edit["size_bytes"], png.size());
    // params hold exactly the source id, the PNG's own dimensions and the derived file name.
    EXPECT_EQ(edit["params"],
              (json{{"edited_from", original_id}, {"width", 40}, {"height", 30}, {"filename", c.filename(original)}}));
    EXPECT_EQ(f.content(edit["id"]), png);

    // Both are in the library, the edit first; the original is as it was.
    json library = f.svc.get("/api/v1/media-assets?page=1&page_size=100", f.admin).data()["items"];
    EXPECT_EQ(library[0]["id"], edit["id"]);
    bool original_listed = false;
    for (const auto& a : library) {
      if (a["id"] == original_id) {
        original_listed = true;
        // The original's whole record must be equal to what was read before the edit.
        EXPECT_EQ(a, original);
      }
    }
    EXPECT_TRUE(original_listed);
    EXPECT_EQ(f.content(original_id), original_bytes);
  }
}

TEST(MediaEdits, RefusesWhatIsNotAWholePngDataUrl) {
  EditFixture f;
  const std::string id = f.asset("user_upload")["id"];
  const std::string png = render_demo_image(8, 8, 5, false);
  std::string no_ihdr = png;
  // After the 8-byte signature and the 4-byte length, bytes 12 to 15 hold the first chunk's type;
  // writing IDAT there removes the IHDR header chunk.
  no_ihdr.replace(12, 4, "IDAT");
  // Every payload here, including a valid PNG declared as image/jpeg, must give the same 400
  // message.
  const json cases[] = {
      json::object(),
      {{"image_base64", nullptr}},
      {{"image_base64", base64(png)}},                                         // bare base64
      {{"image_base64", "data:image/jpeg;base64," + base64(png)}},             // another type
      {{"image_base64", "data:image/png," + base64(png)}},                     // no base64 marker
      {{"image_base64", png_url(png).substr(0, png_url(png).size() - 1)}},     // cut short
      {{"image_base64", "data:image/png;base64,iVBO*w0KGgo="}},                // not base64
      {{"image_base64", "data:image/png;base64,a=bc"}},                        // padding inside
      {{"image_base64", png_url(jpeg_bytes())}},                               // a JPEG inside
      {{"image_base64", png_url(png.substr(0, 8))}},                           // the signature alone
      {{"image_base64", png_url(no_ihdr)}},                                    // no header chunk
      {{"image_base64", png_url(png)}, {"mime_type", "image/jpeg"}},
  };
  // The row count before the attempts; no refused edit may add a row.
  const std::int64_t before = [&] {
    auto conn = f.svc.app().db().acquire();
    return conn->scalar("SELECT COUNT(*) FROM media_assets");
  }();
  for (const auto& body : cases) {
    Resp r = f.edit(id, body);
    // The dump is cut to 120 characters so large payloads don't flood the output.
    EXPECT_EQ(r.status, 400) << body.dump().substr(0, 120);
    EXPECT_EQ(message_of(r), "编辑结果须为 PNG 图片") << body.dump().substr(0, 120);
  }
  auto conn = f.svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM media_assets"), before);
}

TEST(MediaEdits, RefusesAPictureAbove20MegabytesBeforeDecodingIt) {
  EditFixture f;
  const std::string id = f.asset("user_upload")["id"];
  // 27962028 base64 digits decode to 20 MB and one byte.
  std::string url = "data:image/png;base64," + std::string(27962028, 'A');
  // The oversize payload is refused with 413 on its length alone.
  Resp r = f.edit(id, {{"image_base64", url}, {"mime_type", "image/png"}});
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(message_of(r), "编辑结果过大（上限 20 MB）");
  // Only this route reads such a body; the others keep their limit.
  Resp other = f.svc.post("/api/v1/media-assets/" + id + "/save", {{"pad", std::string(2 << 20, 'a')}}, f.admin);
  EXPECT_EQ(other.status, 413);
}

TEST(MediaEdits, OnlyTheUsersOwnPicturesCanBeEdited) {
  EditFixture f;
  // One valid body serves every case, so only the id and the token change the outcome.
  const json body{{"image_base64", png_url(render_demo_image(8, 8, 1, false))}, {"mime_type", "image/png"}};
  const std::string image = f.asset("user_upload")["id"];
  const std::string video = f.asset("kling", "video")["id"];
  std::string operator_token = f.svc.sign_in(kOperator);
  struct Case {
    std::string id;
    std::string token;
    int status;
  };
  // Another user's picture, a video and an unknown id all give 404; a user without the media
  // permission gets 403.
  const Case cases[] = {
      {image, operator_token, 404},  // someone else's
      {video, f.admin, 404},         // not a picture
      {"no-such-asset", f.admin, 404},
      {image, f.svc.sign_in(kNewcomer), 403},
  };
  for (const auto& c : cases) {
    Resp r = f.edit(c.id, body, c.token);
    EXPECT_EQ(r.status, c.status) << c.id;
    EXPECT_TRUE(r.is_envelope());
  }
}

}  // namespace
}  // namespace orvane::testing
