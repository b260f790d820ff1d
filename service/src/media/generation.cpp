/*
 * Checks image and video generation requests and queues them as scripted demo tasks, then turns
 * each finished task into media assets. submit_generation checks the kind, the tool switch, the
 * prompt and the fields of that kind, writing defaults into the payload. It applies the
 * refused-word check last and creates a "media" task whose timing and outcome come from plan_for.
 * install_generation_hooks registers end_of_generation for that task type. It acts only on
 * business keys with the media_generate: prefix and reads the filled-in payload back. The outputs
 * are demo pictures or a stock clip.
 */
#include "media/generation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "core/app.h"
#include "core/db.h"
#include "core/http.h"
#include "core/task_runner.h"
#include "core/validation.h"
#include "media/image.h"
#include "media/media_files.h"
#include "seed/media_demo.h"
#include "skills/catalog.h"

namespace orvane {

namespace {

// Counted in code points on the untrimmed prompt.
constexpr std::size_t kMaxPromptChars = 2000;
constexpr std::size_t kMaxReferenceImages = 10;
constexpr std::size_t kMaxReferenceVideos = 5;
// Joined with the kind to form the business key. end_of_generation ignores any task whose key
// lacks this prefix.
constexpr const char* kBusinessKeyPrefix = "media_generate:";

// Allowed values. The defaults written by check_fields are 2K, 1:1, 720p and 16:9.
const std::vector<std::string> kImageSizes = {"1.5K", "2K", "4K"};
const std::vector<std::string> kImageRatios = {"1:1", "9:16", "16:9", "3:4", "4:3", "2:3", "3:2", "9:21", "21:9"};
const std::vector<std::string> kVideoResolutions = {"720p", "1080p", "4k"};
const std::vector<std::string> kVideoRatios = {"21:9", "16:9", "4:3", "1:1", "3:4", "9:16"};

// The demo's content-safety check refuses prompts with these words at submission.
const char* const kRefusedWords[] = {"血腥", "暴力", "色情"};
// A prompt with this word makes the demo's upstream model time out.
constexpr const char* kFailingWord = "超时";
constexpr const char* kFailingMessage = "上游模型生成超时，请稍后重试";

bool one_of(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// A value shown inside a refusal: the text itself, or its JSON form.
std::string shown(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A text field from a fixed list, defaulting when absent.
std::string choice(json& req, const char* field, const std::string& fallback, const std::vector<std::string>& allowed,
                   const std::string& refusal_prefix, bool show_value = true) {
  auto it = req.find(field);
  if (it == req.end() || it->is_null()) {
    req[field] = fallback;
    return fallback;
  }
  if (!it->is_string() || !one_of(allowed, it->get<std::string>())) {
    throw ApiError(400, show_value ? refusal_prefix + shown(*it) : refusal_prefix);
  }
  return it->get<std::string>();
}

// An integer field within [lo, hi], defaulting when absent.
int bounded(json& req, const char* field, int fallback, int lo, int hi, const std::string& refusal) {
  auto it = req.find(field);
  if (it == req.end() || it->is_null()) {
    req[field] = fallback;
    return fallback;
  }
  if (!it->is_number_integer() || it->get<std::int64_t>() < lo || it->get<std::int64_t>() > hi) {
    throw ApiError(400, refusal);
  }
  return it->get<int>();
}

// Only checks the type. Unlike choice and bounded, it fills in no default.
void optional_bool(const json& req, const char* field) {
  auto it = req.find(field);
  if (it != req.end() && !it->is_null() && !it->is_boolean()) {
    throw ApiError(400, std::string(field) + " 必须是 true 或 false");
  }
}

// The asset id of a reference, given bare or as asset://{id}.
std::string asset_id_of(const std::string& ref) {
  constexpr std::string_view kScheme = "asset://";
  return ref.starts_with(kScheme) ? ref.substr(kScheme.size()) : ref;
}

// Every reference must be the user's own asset of the kind asked.
void require_own_assets(Connection& conn, const std::string& user_id, const std::vector<std::string>& refs,
                        const char* kind) {
  for (const auto& ref : refs) {
    std::string id = asset_id_of(ref);
    if (conn.scalar("SELECT COUNT(*) FROM media_assets WHERE id = ? AND user_id = ? AND kind = ?", id, user_id,
                    std::string(kind)) == 0) {
      throw ApiError(400, "参考素材不存在：" + id);
    }
  }
}

// A list of references; absent or null is none.
std::vector<std::string> reference_list(const json& req, const char* field, std::size_t limit,
                                        const std::string& too_many) {
  auto it = req.find(field);
  std::vector<std::string> out;
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_array()) throw ApiError(400, std::string(field) + " 必须是素材编号列表");
  for (const auto& v : *it) {
    if (!v.is_string() || v.get<std::string>().empty()) throw ApiError(400, std::string(field) + " 必须是素材编号列表");
    out.push_back(v.get<std::string>());
  }
  if (out.size() > limit) throw ApiError(400, too_many);
  return out;
}

// A first or last frame: absent or null is none, anything else must be a non-empty string.
std::optional<std::string> frame(const json& req, const char* field) {
  auto it = req.find(field);
  if (it == req.end() || it->is_null()) return std::nullopt;
  if (!it->is_string() || it->get<std::string>().empty()) throw ApiError(400, std::string(field) + " 必须是素材编号");
  return it->get<std::string>();
}

// The earliest refused word of the prompt, if any.
std::optional<std::string> refused_word(const std::string& prompt) {
  std::optional<std::string> found;
  std::size_t at = std::string::npos;
  for (const char* word : kRefusedWords) {
    std::size_t pos = prompt.find(word);
    if (pos < at) {
      at = pos;
      found = word;
    }
  }
  return found;
}

// Demo timing: 2 s queued and 1 s dispatch, then generating for 6 s (image) or 20 s (video) and
// transferring for 2 s or 3 s.
TaskPlan plan_for(const std::string& kind, const std::string& prompt) {
  TaskPlan plan;
  plan.queue_ms = 2 * kSecondMs;
  plan.dispatch_ms = kSecondMs;
  bool image = kind == "image";
  TaskStage generate{image ? "生成图片" : "生成视频", (image ? 6 : 20) * kSecondMs};
  TaskStage transfer{"转存素材", (image ? 2 : 3) * kSecondMs};
  if (prompt.find(kFailingWord) != std::string::npos) {
    // The upstream model gives up while generating: the run never reaches the transfer.
    plan.stages = {generate};
    plan.outcome = TaskOutcome::fail(kFailingMessage, 40, generate.name);
  } else {
    plan.stages = {generate, transfer};
  }
  return plan;
}

// Mixes the task id with the picture index, so pictures within one task differ and the same task
// and index always give the same seed.
std::uint32_t picture_seed(const std::string& task_id, int index) {
  return static_cast<std::uint32_t>(std::hash<std::string>{}(task_id + "#" + std::to_string(index)));
}

// Returns nothing for other tasks and for a first attempt planned to fail. A video yields one
// stock-clip asset. An image task yields `count` rendered pictures at the size worked out from its
// size and ratio.
std::optional<TaskOutcome> end_of_generation(App& app, Connection& conn, const Task& task, std::int64_t at) {
  if (!task.business_key.starts_with(kBusinessKeyPrefix)) return std::nullopt;
  // A run scripted to fail fails as planned; a retry of it succeeds.
  if (task.attempt <= 1 && task.plan.outcome.kind != TaskOutcome::Kind::Succeed) return std::nullopt;
  const json& req = task.payload;
  const std::string kind = req.value("kind", "image");
  std::optional<std::string> prompt;
  if (req.contains("prompt") && req["prompt"].is_string()) prompt = req["prompt"].get<std::string>();
  json ids = json::array();
  if (kind == "video") {
    NewMediaAsset a{task.user_id, "video", prompt,
                    json{{"resolution", req.value("resolution", "720p")},
                         {"ratio", req.value("ratio", "16:9")},
                         {"duration", req.value("duration", 5)}},
                    "kling", "kling-v2.1", "mp4", "video/mp4", false, at};
    std::string id = add_media_asset(app, conn, a, demo_stock_clip());
    return TaskOutcome::succeed(json{{"asset_ids", json::array({id})}, {"asset_id", id}});
  }
  const std::string size = req.value("size", "2K");
  const std::string ratio = req.value("aspect_ratio", "1:1");
  // Clamped to 1–4 again, because the value is read from the stored payload.
  const int count = std::clamp(req.value("count", 1), 1, 4);
  PixelSize px = generated_image_size(size, ratio);
  for (int i = 0; i < count; ++i) {
    NewMediaAsset a{task.user_id, "image", prompt,
                    json{{"size", size}, {"ratio", ratio}, {"count", count}, {"width", px.width}, {"height", px.height}},
                    "seedream", "seedream-4.0", "jpg", "image/jpeg", false, at};
    // JPEG keeps a 4K picture quick to write and to send.
    ids.push_back(add_media_asset(app, conn, a, render_demo_image(px.width, px.height, picture_seed(task.id, i), true)));
  }
  return TaskOutcome::succeed(json{{"asset_ids", ids}});
}

// Checks the fields of `kind` and fills the defaults the dialog starts from.
void check_fields(Connection& conn, const std::string& user_id, const std::string& kind, json& req) {
  if (kind == "image") {
    bounded(req, "count", 1, 1, 4, "数量须为 1–4");
    choice(req, "size", "2K", kImageSizes, "清晰度须为 1.5K、2K 或 4K", false);
    choice(req, "aspect_ratio", "1:1", kImageRatios, "不支持的比例：");
    auto refs = reference_list(req, "reference_asset_ids", kMaxReferenceImages, "参考图最多 10 张");
    require_own_assets(conn, user_id, refs, "image");
  } else {
    choice(req, "resolution", "720p", kVideoResolutions, "不支持的分辨率：");
    choice(req, "ratio", "16:9", kVideoRatios, "不支持的比例：");
    bounded(req, "duration", 5, 1, 60, "时长须为 1–60 秒");
    for (const char* flag : {"generate_audio", "return_last_frame", "draft"}) optional_bool(req, flag);
    auto first = frame(req, "first_frame");
    auto last = frame(req, "last_frame");
    auto images = reference_list(req, "reference_images", kMaxReferenceImages, "参考图最多 10 张");
    auto videos = reference_list(req, "reference_videos", kMaxReferenceVideos, "参考视频最多 5 段");
    if (last && !first) throw ApiError(400, "尾帧须与首帧成对选择");
    if (first && (!images.empty() || !videos.empty())) throw ApiError(400, "首尾帧与多模态参考不可同时使用");
    std::vector<std::string> frames;
    if (first) frames.push_back(*first);
    if (last) frames.push_back(*last);
    require_own_assets(conn, user_id, frames, "image");
    require_own_assets(conn, user_id, images, "image");
    require_own_assets(conn, user_id, videos, "video");
  }
}

}  // namespace

// The longer side comes from the size, and the shorter side is rounded to the ratio. For example,
// 2K at 9:16 gives 1152×2048, and 4K at 21:9 gives 4096×1755. A ratio without a colon, or with
// parts that are not numbers, is treated as 1:1.
PixelSize generated_image_size(const std::string& size, const std::string& ratio) {
  int long_side = size == "4K" ? 4096 : size == "1.5K" ? 1536 : 2048;
  auto colon = ratio.find(':');
  int w = 1;
  int h = 1;
  if (colon != std::string::npos) {
    w = std::max(1, std::atoi(ratio.substr(0, colon).c_str()));
    h = std::max(1, std::atoi(ratio.substr(colon + 1).c_str()));
  }
  if (w >= h) return {long_side, static_cast<int>(std::lround(static_cast<double>(long_side) * h / w))};
  return {static_cast<int>(std::lround(static_cast<double>(long_side) * w / h)), long_side};
}

std::string submit_generation(App& app, const std::string& user_id, const json& request) {
  json req = request;
  auto kind_it = req.find("kind");
  if (kind_it == req.end() || !kind_it->is_string() ||
      (kind_it->get<std::string>() != "image" && kind_it->get<std::string>() != "video")) {
    throw ApiError(400, "素材类型只能是 image 或 video");
  }
  const std::string kind = *kind_it;
  // An administrator switched the generation tool off: refuse before any work is queued.
  if (!tool_enabled(*app.db().acquire(), kind == "image" ? "image_generation" : "video_generation")) {
    throw ApiError(409, kind == "image" ? "图片生成已关闭，暂不能提交图片生成任务" : "视频生成已关闭，暂不能提交视频生成任务");
  }
  auto prompt_it = req.find("prompt");
  if (prompt_it != req.end() && !prompt_it->is_null() && !prompt_it->is_string()) {
    throw ApiError(400, "提示词必须是文本");
  }
  const std::string prompt = prompt_it != req.end() && prompt_it->is_string() ? prompt_it->get<std::string>() : "";
  // A prompt of whitespace alone is refused.
  if (trim(prompt).empty()) throw ApiError(400, "请填写提示词");
  if (code_points(prompt) > kMaxPromptChars) throw ApiError(400, "提示词不能超过 2000 个字符");

  check_fields(*app.db().acquire(), user_id, kind, req);
  // Content safety looks at a request that is otherwise well formed.
  if (auto word = refused_word(prompt)) {
    throw ApiError(422, "提示词未通过内容安全审核：包含「" + *word + "」，请修改后重试");
  }

  NewTask task;
  task.user_id = user_id;
  task.task_type = "media";
  task.business_key = kBusinessKeyPrefix + kind;
  // The payload is the request with its defaults filled in, which end_of_generation later reads
  // back.
  task.payload = req;
  task.plan = plan_for(kind, prompt);
  return app.tasks().create(task).id;
}

void install_generation_hooks(App& app) {
  // The hook holds `app` by reference.
  app.tasks().on_outcome("media", [&app](Connection& conn, const Task& task, std::int64_t at) {
    return end_of_generation(app, conn, task, at);
  });
}

}  // namespace orvane
