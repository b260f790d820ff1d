/*
 * Tests the generation route and the task each accepted request starts. Moving the test clock is
 * what advances a task through its stages. GenFixture signs in the admin and counts that user's
 * assets and tasks with direct SQL. It also submits requests and reads a task after the clock
 * moves on. jpeg_size parses generated pictures to check their pixel size. The tests cover
 * validation and content refusals that start no task, the size rule, image and video runs to
 * success, a timeout, a cancellation and the permission check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/db.h"
#include "media/generation.h"
#include "support.h"

namespace orvane::testing {
namespace {

const std::string kGenerate = "/api/v1/media-assets/generate";

std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// me is the admin's user id, bound into the SQL helpers below.
struct GenFixture {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string me = user_id_of(svc, kAdmin);

  // me is bound as the only parameter, so the SQL must contain exactly one placeholder.
  std::int64_t count(const std::string& sql) {
    auto conn = svc.app().db().acquire();
    return conn->scalar(sql, me);
  }
  std::int64_t assets() { return count("SELECT COUNT(*) FROM media_assets WHERE user_id = ?"); }
  std::int64_t tasks() { return count("SELECT COUNT(*) FROM tasks WHERE user_id = ?"); }
  // Passing in_library false finds generated assets that have not been saved yet.
  std::string asset_of(const std::string& kind, bool in_library = true) {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ? AND kind = ? AND in_library = ? LIMIT 1", me,
                          kind, in_library);
    EXPECT_TRUE(st.step()) << "no " << kind;
    return st.text(0);
  }
  std::string submit(const json& body) {
    Resp r = svc.post(kGenerate, body, admin);
    EXPECT_EQ(r.status, 200) << r.text;
    // A reply without task_id yields an empty string instead of throwing.
    return r.data().value("task_id", "");
  }
  json task(const std::string& id) {
    Resp r = svc.get("/api/v1/tasks/" + id, admin);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data();
  }
  // The task after the clock moved on `seconds` from where it stands.
  json task_after(const std::string& id, int seconds) {
    // Advances are cumulative, so each call moves the task on from wherever the previous one left
    // it.
    svc.clock().advance_seconds(seconds);
    return task(id);
  }
  std::vector<std::string> library_ids() {
    // Only the first 100 library items are listed.
    Resp r = svc.get("/api/v1/media-assets?page=1&page_size=100", admin);
    std::vector<std::string> ids;
    for (const auto& a : r.data()["items"]) ids.push_back(a["id"]);
    return ids;
  }
};

// Width and height from the first start-of-frame segment of a JPEG.
std::optional<std::pair<int, int>> jpeg_size(const std::string& b) {
  // Bytes are read as unsigned so the shifts below don't sign-extend.
  auto byte = [&b](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  // A JPEG must open with the FF D8 start-of-image marker.
  if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
  std::size_t i = 2;
  // The bound keeps offsets up to i + 8 readable, since the frame fields end there.
  while (i + 9 < b.size()) {
    if (byte(i) != 0xFF) return std::nullopt;
    unsigned char marker = byte(i + 1);
    // The big-endian segment length counts itself but not the two marker bytes, so the next
    // segment starts at i + 2 + length.
    std::size_t length = (byte(i + 2) << 8) | byte(i + 3);
    // SOF0 to SOF3: after the length comes one precision byte, then height at i + 5 and width at i
    // + 7; the pair is returned as width, height.
    if (marker >= 0xC0 && marker <= 0xC3) {
      return std::make_pair((byte(i + 7) << 8) | byte(i + 8), (byte(i + 5) << 8) | byte(i + 6));
    }
    i += 2 + length;
  }
  return std::nullopt;
}

TEST(MediaGeneration, RefusesBadRequestsWithTheMessageShownAndStartsNothing) {
  GenFixture f;
  const std::string video = f.asset_of("video");
  const std::string image = f.asset_of("image");
  // Both bases are valid, so each case below breaks exactly one rule.
  const json image_base{{"kind", "image"}, {"prompt", "冬日热饮海报"}, {"count", 1}, {"size", "2K"}, {"aspect_ratio", "1:1"}};
  const json video_base{{"kind", "video"}, {"prompt", "镜头缓慢推进"}, {"resolution", "720p"}, {"ratio", "16:9"},
                        {"duration", 5}};
  // Copies the base and overwrites or adds the given keys.
  auto with = [](json base, const json& patch) {
    base.update(patch);
    return base;
  };
  // Eleven image references is one over the limit of 10; six videos is one over the limit of 5.
  json eleven = json::array();
  for (int i = 0; i < 11; ++i) eleven.push_back(image);
  json six = json::array();
  for (int i = 0; i < 6; ++i) six.push_back("asset://" + video);
  struct Case {
    json body;
    std::string message;
  };
  // A count of "2" is refused because the type matters, not only the value. A video given where an
  // image is wanted is reported as not found. A last frame needs a first frame, and first frames
  // cannot be combined with multimodal references.
  const Case cases[] = {
      {with(image_base, {{"prompt", "  \n "}}), "请填写提示词"},
      {with(image_base, {{"prompt", nullptr}}), "请填写提示词"},
      {with(image_base, {{"prompt", std::string(2001, 'a')}}), "提示词不能超过 2000 个字符"},
      {with(image_base, {{"count", 0}}), "数量须为 1–4"},
      {with(image_base, {{"count", 5}}), "数量须为 1–4"},
      {with(image_base, {{"count", "2"}}), "数量须为 1–4"},
      {with(image_base, {{"size", "8K"}}), "清晰度须为 1.5K、2K 或 4K"},
      {with(image_base, {{"aspect_ratio", "5:4"}}), "不支持的比例：5:4"},
      {with(image_base, {{"reference_asset_ids", eleven}}), "参考图最多 10 张"},
      {with(image_base, {{"reference_asset_ids", {video}}}), "参考素材不存在：" + video},
      {with(image_base, {{"reference_asset_ids", {"nope"}}}), "参考素材不存在：nope"},
      {with(video_base, {{"resolution", "2160p"}}), "不支持的分辨率：2160p"},
      {with(video_base, {{"ratio", "2:3"}}), "不支持的比例：2:3"},
      {with(video_base, {{"duration", 61}}), "时长须为 1–60 秒"},
      {with(video_base, {{"duration", 0}}), "时长须为 1–60 秒"},
      {with(video_base, {{"reference_images", eleven}}), "参考图最多 10 张"},
      {with(video_base, {{"reference_videos", six}}), "参考视频最多 5 段"},
      {with(video_base, {{"last_frame", "asset://" + image}}), "尾帧须与首帧成对选择"},
      {with(video_base, {{"first_frame", "asset://" + image}, {"reference_images", {"asset://" + image}}}),
       "首尾帧与多模态参考不可同时使用"},
      {with(video_base, {{"first_frame", "asset://" + video}}), "参考素材不存在：" + video},
      {with(video_base, {{"reference_videos", {"asset://" + image}}}), "参考素材不存在：" + image},
      {with(image_base, {{"kind", "audio"}}), "素材类型只能是 image 或 video"},
  };
  const std::int64_t tasks_before = f.tasks();
  for (const auto& c : cases) {
    Resp r = f.svc.post(kGenerate, c.body, f.admin);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(message_of(r), c.message) << c.body.dump();
  }
  // No refused request may leave a task behind.
  EXPECT_EQ(f.tasks(), tasks_before);

  // Someone else's picture is not a reference either.
  std::string operator_token = f.svc.sign_in(kOperator);
  // The admin's picture, referenced by the operator, is reported as not found.
  Resp other = f.svc.post(kGenerate, with(image_base, {{"reference_asset_ids", {"asset://" + image}}}), operator_token);
  EXPECT_EQ(other.status, 400);
  EXPECT_EQ(message_of(other), "参考素材不存在：" + image);
  // The user's own, in either form, is.
  EXPECT_EQ(f.svc.post(kGenerate, with(image_base, {{"reference_asset_ids", {image, "asset://" + image}}}), f.admin)
                .status,
            200);
  // A first frame alone, with audio turned off, is accepted.
  EXPECT_EQ(f.svc.post(kGenerate, with(video_base, {{"first_frame", "asset://" + image}, {"generate_audio", false}}),
                       f.admin)
                .status,
            200);
}

TEST(MediaGeneration, RefusedPromptIsA422WithTheWordAndNoTask) {
  GenFixture f;
  const std::int64_t tasks_before = f.tasks();
  // Each refused word gives 422 and is quoted in the message.
  for (const char* word : {"血腥", "暴力", "色情"}) {
    Resp r = f.svc.post(kGenerate, {{"kind", "video"}, {"prompt", std::string("街头") + word + "场面"}}, f.admin);
    EXPECT_EQ(r.status, 422) << r.text;
    EXPECT_EQ(message_of(r), std::string("提示词未通过内容安全审核：包含「") + word + "」，请修改后重试");
  }
  // The first refused word of the prompt is the one named.
  Resp both = f.svc.post(kGenerate, {{"kind", "image"}, {"prompt", "色情与暴力"}}, f.admin);
  // When two refused words occur, the one earlier in the prompt is named.
  EXPECT_EQ(message_of(both), "提示词未通过内容安全审核：包含「色情」，请修改后重试");
  EXPECT_EQ(f.tasks(), tasks_before);
}

TEST(MediaGeneration, PictureSizeFollowsSizeAndRatio) {
  struct Case {
    const char* size;
    const char* ratio;
    int width;
    int height;
  };
  // The long side is 1536, 2048 or 4096 and the short side is that times the ratio, rounded down;
  // 4096 × 9 / 21 is 1755.4, which gives 1755.
  const Case cases[] = {
      {"2K", "1:1", 2048, 2048},   {"1.5K", "16:9", 1536, 864},  {"4K", "9:16", 2304, 4096},
      {"4K", "21:9", 4096, 1755},  {"1.5K", "9:21", 658, 1536},  {"2K", "3:4", 1536, 2048},
      {"2K", "3:2", 2048, 1365},   {"1.5K", "2:3", 1024, 1536},
  };
  for (const auto& c : cases) {
    PixelSize px = generated_image_size(c.size, c.ratio);
    EXPECT_EQ(px.width, c.width) << c.size << " " << c.ratio;
    EXPECT_EQ(px.height, c.height) << c.size << " " << c.ratio;
  }
}

TEST(MediaGeneration, ImageTaskRunsItsPlanThenLeavesPicturesOfTheAskedSizeToSave) {
  GenFixture f;
  const std::int64_t assets_before = f.assets();
  const json request{{"kind", "image"}, {"prompt", "热柠檬茶新品海报"}, {"count", 2}, {"size", "1.5K"},
                     {"aspect_ratio", "16:9"}};
  // The request asks for two 1.5K pictures at 16:9, so each should be 1536 by 864.
  const std::string id = f.submit(request);
  json t = f.task(id);
  EXPECT_EQ(t["task_type"], "media");
  EXPECT_EQ(t["business_key"], "media_generate:image");
  EXPECT_EQ(t["payload"]["prompt"], "热柠檬茶新品海报");
  EXPECT_EQ(t["payload"]["count"], 2);
  // Time drives the task: queued at submission, dispatched after 2 s, running at 4 s, storing at
  // 10 s and finished at 12 s.
  EXPECT_EQ(t["status"], "queued");
  EXPECT_EQ(f.task_after(id, 2)["status"], "dispatched");
  t = f.task_after(id, 2);
  EXPECT_EQ(t["status"], "running");
  EXPECT_EQ(t["stage"], "生成图片");
  EXPECT_EQ(f.task_after(id, 6)["stage"], "转存素材");
  EXPECT_EQ(f.assets(), assets_before) << "nothing exists before the run ends";
  t = f.task_after(id, 2);
  ASSERT_EQ(t["status"], "succeeded") << t.dump();
  const json ids = t["result"]["asset_ids"];
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(f.assets(), assets_before + 2);

  auto library = f.library_ids();
  for (const auto& asset_id : ids) {
    // Generated assets stay out of the library until they are saved.
    EXPECT_EQ(std::count(library.begin(), library.end(), asset_id), 0) << "not in the library before saving";
    Resp content = f.svc.get("/api/v1/media-assets/" + asset_id.get<std::string>() + "/content", f.admin);
    ASSERT_EQ(content.status, 200);
    EXPECT_EQ(content.header("Content-Type"), "image/jpeg");
    auto size = jpeg_size(content.text);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, std::make_pair(1536, 864));
  }
  EXPECT_NE(ids[0], ids[1]);
  // Sixty more seconds must add no assets, so the end of a run is applied once.
  f.task_after(id, 60);
  EXPECT_EQ(f.assets(), assets_before + 2) << "a finished run is not ended twice";

  // Saving each puts them in the library with the generation's record.
  for (const auto& asset_id : ids) {
    Resp saved = f.svc.post("/api/v1/media-assets/" + asset_id.get<std::string>() + "/save", json::object(), f.admin);
    ASSERT_EQ(saved.status, 200) << saved.text;
    const json a = saved.data();
    EXPECT_EQ(a["kind"], "image");
    EXPECT_EQ(a["prompt"], "热柠檬茶新品海报");
    EXPECT_EQ(a["provider"], "seedream");
    EXPECT_EQ(a["model_id"], "seedream-4.0");
    EXPECT_EQ(a["mime_type"], "image/jpeg");
    // The saved record keeps the requested size, ratio and count alongside the computed pixel
    // size.
    EXPECT_EQ(a["params"], (json{{"size", "1.5K"}, {"ratio", "16:9"}, {"count", 2}, {"width", 1536}, {"height", 864}}));
  }
  library = f.library_ids();
  // After saving, each id appears in the library exactly once.
  EXPECT_EQ(std::count(library.begin(), library.end(), ids[0]) + std::count(library.begin(), library.end(), ids[1]), 2);
}

TEST(MediaGeneration, VideoTaskLeavesACopyOfTheStockClip) {
  GenFixture f;
  const std::string id = f.submit({{"kind", "video"}, {"prompt", "门店开业延时摄影"}, {"resolution", "1080p"},
                                   {"ratio", "9:16"}, {"duration", 8}, {"draft", true}});
  EXPECT_EQ(f.task(id)["business_key"], "media_generate:video");
  // Thirteen seconds in, the task is at the video stage; thirteen more and it has succeeded.
  json t = f.task_after(id, 3 + 10);
  EXPECT_EQ(t["stage"], "生成视频");
  t = f.task_after(id, 10 + 3);
  ASSERT_EQ(t["status"], "succeeded") << t.dump();
  const std::string asset_id = t["result"]["asset_id"];
  // A video result gives its single id both alone and as a one-element list.
  EXPECT_EQ(t["result"]["asset_ids"], json::array({asset_id}));
  Resp content = f.svc.get("/api/v1/media-assets/" + asset_id + "/content", f.admin);
  EXPECT_EQ(content.header("Content-Type"), "video/mp4");
  // Bytes 4 to 11 of an MP4 are the ftyp box type followed by its major brand.
  EXPECT_EQ(content.text.substr(4, 8), "ftypmp42");
  Resp saved = f.svc.post("/api/v1/media-assets/" + asset_id + "/save", json::object(), f.admin);
  EXPECT_EQ(saved.data()["provider"], "kling");
  EXPECT_EQ(saved.data()["model_id"], "kling-v2.1");
  // Only resolution, ratio and duration are recorded; the draft flag is not.
  EXPECT_EQ(saved.data()["params"], (json{{"resolution", "1080p"}, {"ratio", "9:16"}, {"duration", 8}}));
}

TEST(MediaGeneration, TimeoutPromptFailsInItsFirstStageAndCreatesNothing) {
  GenFixture f;
  const std::int64_t assets_before = f.assets();
  // This prompt makes the run time out; count and size are omitted and left to their defaults.
  const std::string id = f.submit({{"kind", "image"}, {"prompt", "测试超时的海报"}});
  json t = f.task_after(id, 3 + 3);
  EXPECT_EQ(t["status"], "running");
  EXPECT_EQ(t["stage"], "生成图片");
  // Six seconds in, the task is running at 20%; thirty seconds later it has failed at 40%, still
  // in the same stage.
  EXPECT_EQ(t["progress"], 20);
  t = f.task_after(id, 30);
  EXPECT_EQ(t["status"], "failed");
  EXPECT_EQ(t["stage"], "生成图片");
  EXPECT_EQ(t["progress"], 40);
  EXPECT_EQ(t["error_message"], "上游模型生成超时，请稍后重试");
  EXPECT_TRUE(t["result"].is_null());
  EXPECT_EQ(f.assets(), assets_before);
}

TEST(MediaGeneration, CancelledTaskCreatesNothing) {
  GenFixture f;
  const std::int64_t assets_before = f.assets();
  const std::string id = f.submit({{"kind", "image"}, {"prompt", "取消的海报"}, {"count", 3}, {"size", "1.5K"}});
  // The cancel is sent while the task is in progress; 600 more seconds show that it never goes on
  // to make assets.
  f.task_after(id, 5);
  Resp cancel = f.svc.post("/api/v1/tasks/" + id + "/cancel", json::object(), f.admin);
  ASSERT_EQ(cancel.status, 200) << cancel.text;
  json t = f.task_after(id, 600);
  EXPECT_EQ(t["status"], "canceled");
  EXPECT_TRUE(t["result"].is_null());
  EXPECT_EQ(f.assets(), assets_before);
}

TEST(MediaGeneration, NeedsTheMediaPermission) {
  GenFixture f;
  std::string newcomer = f.svc.sign_in(kNewcomer);
  // A user without the media permission gets a 403 envelope before any validation runs.
  Resp r = f.svc.post(kGenerate, {{"kind", "image"}, {"prompt", "海报"}}, newcomer);
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(r.is_envelope());
}

}  // namespace
}  // namespace orvane::testing
