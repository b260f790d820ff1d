/*
 * Fills the media library of two fixed demo phone accounts in one transaction, once, and only
 * after the 'demo_seeded' marker exists. For each account found, a Writer binds the connection,
 * user id and time and passes each item to add_media_asset. Generated images cycle through ratios,
 * prompts, models and resolutions by loop index. Uploads and videos are slotted in at fixed index
 * positions. Each item saved to the library moves a shared timestamp further back, so later items
 * carry older times. Image bytes come from render_demo_image with a seed that advances for every
 * image.
 */
#include "seed/media_demo.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/crypto.h"
#include "core/http.h"
#include "media/image.h"
#include "media/media_files.h"

namespace orvane {

namespace {

struct Ratio {
  const char* ratio;
  const char* size;  // what the model was asked for
  int width;         // what the demo file holds (small, so seeding stays quick)
  int height;
};

const Ratio kRatios[] = {
    {"1:1", "2048x2048", 480, 480},
    {"16:9", "2560x1440", 640, 360},
    {"3:4", "1728x2304", 384, 512},
    {"4:3", "2304x1728", 512, 384},
    {"9:16", "1440x2560", 288, 512},
};

const char* kImagePrompts[] = {
    "夏日海边的冰镇柠檬茶产品图，清新薄荷绿背景，自然光",
    "极简风格的护肤精华瓶，柔和渐变背景，高级质感",
    "咖啡馆窗边的手冲咖啡，暖色调，午后阳光",
    "新品蓝牙耳机悬浮展示，科技感蓝紫色光效",
    "秋季新款羊毛围巾平铺图，米白与燕麦色搭配",
    "露营场景中的便携咖啡机，山野晨雾，胶片质感",
    "618 大促主视觉，橙红色渐变，几何元素装饰",
    "宠物猫粮包装正面图，纯色背景，干净明亮",
    "国潮风格的中秋月饼礼盒，金色与朱红",
    "健身房里的运动水杯特写，动感线条背景",
    "春季新茶上市海报，青绿山水意境，留白构图",
    "儿童益智积木俯拍，明快糖果色，柔光",
    "智能手表表盘特写，深色背景，金属光泽",
    "办公桌上的机械键盘，莫兰迪色系，浅景深",
    "早餐场景的燕麦酸奶杯，木质桌面，清晨光线",
    "跨境电商主图：不锈钢保温杯，白底，45 度角",
    "小红书封面风格的居家香薰，奶油色调",
    "冬季羽绒服模特街拍氛围，雪景，冷色调",
    "新能源汽车充电桩场景，城市夜景，霓虹反光",
    "手作陶瓷餐具组合，侘寂风，自然材质",
    "口红色号对比图，丝绒质感，玫瑰粉背景",
    "户外跑鞋侧面展示，动态模糊的跑道背景",
};

const char* kImageModels[] = {"seedream-4.0", "wanx-2.1-image", "qwen-image", "flux-1.1-pro"};
const char* kResolutions[] = {"2K", "1K", "4K"};

const char* kUploadNames[] = {"品牌LOGO-透明底.png", "产品实拍-正面.jpg", "门店环境照.jpg",
                              "活动现场合影.png", "包装设计终稿.png"};

struct DemoUser {
  const char* phone;
  int generated;
  int uploaded;
  int videos;
  int unsaved;  // chat results not yet in the library
};

// A phone with no matching user row is skipped.
const DemoUser kUsers[] = {{"13800000001", 22, 4, 2, 2}, {"13800000002", 9, 2, 1, 1}};

struct Writer {
  App& app;
  Connection& conn;
  std::string user_id;
  std::int64_t now;

  void add(const std::string& kind, const std::optional<std::string>& prompt, const json& params,
           const std::string& provider, const std::string& model, const std::string& ext,
           const std::string& mime, const std::string& bytes, bool in_library, std::int64_t at) {
    add_media_asset(app, conn, {user_id, kind, prompt, params, provider, model, ext, mime, in_library, at}, bytes);
  }
};

}  // namespace

// No encoder for real clips is available here, so the stock clip is a short
// placeholder; an uploaded MP4 is kept and played as it is.
std::string demo_stock_clip() {
  // The explicit lengths keep the embedded NUL bytes, which a plain C-string constructor would
  // stop at; the result is 32 bytes.
  std::string b("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);
  b += std::string("\0\0\0\x08" "free", 8);
  return b;
}

void seed_media_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'media_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  // The seed grows by 7919 for each generated image and by 104729 for each upload, so every run
  // produces the same sequence of distinct seeds.
  std::uint32_t seed = 7;
  for (const auto& u : kUsers) {
    auto st = conn->query("SELECT id FROM users WHERE phone = ?", std::string(u.phone));
    if (!st.step()) continue;
    Writer w{app, *conn, st.text(0), now};
    std::int64_t at = now - 2 * kHourMs;
    // Each saved item pushes the shared timestamp back 9 hours 17 minutes.
    auto step_back = [&at] { at -= 9 * kHourMs + 17 * kMinuteMs; };
    // The first account runs 24 iterations: indices 0–21 are saved to the library and 22–23 are
    // chat results left unsaved.
    for (int i = 0; i < u.generated + u.unsaved; ++i) {
      const Ratio& r = kRatios[i % std::size(kRatios)];
      bool jpeg = i % 3 != 0;
      // The i % 4 test wins: i = 1 or 17 gives 4, i = 2 or 7 gives 2, and i = 0 gives 1.
      int count = i % 4 == 1 ? 4 : (i % 5 == 2 ? 2 : 1);
      json params{{"size", r.size}, {"ratio", r.ratio}, {"resolution", kResolutions[i % 3]}, {"count", count}};
      // The phone's last digit shifts the prompts: the first account starts at prompt 5, the
      // second at prompt 10.
      const char* prompt = kImagePrompts[(i + (u.phone[10] - '0') * 5) % std::size(kImagePrompts)];
      bool saved = i < u.generated;
      w.add("image", std::string(prompt), params, "volcengine", kImageModels[i % std::size(kImageModels)],
            jpeg ? "jpg" : "png", jpeg ? "image/jpeg" : "image/png",
            render_demo_image(r.width, r.height, seed += 7919, jpeg), saved, saved ? at : now - kMinuteMs * (i + 1));
      if (saved) step_back();
      // Uploads come at i = 3, 9, 15, 21, so the first account's 24 iterations give exactly 4
      // uploads and the second's 10 give 2.
      if (i % 6 == 3 && i / 6 < u.uploaded) {
        const char* name = kUploadNames[(i / 6) % std::size(kUploadNames)];
        bool png = std::string(name).ends_with(".png");
        w.add("image", std::nullopt, json{{"filename", name}}, "user_upload", "", png ? "png" : "jpg",
              png ? "image/png" : "image/jpeg", render_demo_image(640, 480, seed += 104729, !png), true, at);
        step_back();
      }
      // Videos come at i = 5, 13, 21, capped by the account's video count.
      if (i % 8 == 5 && i / 8 < u.videos) {
        w.add("video", std::string(i / 8 == 0 ? "新品开箱短视频，手持镜头缓慢推进，桌面俯拍" : "城市夜景延时摄影，车流光轨，品牌片尾"),
              json{{"ratio", "16:9"}, {"resolution", "1080p"}, {"duration", i / 8 == 0 ? 5 : 10}},
              "kling", "kling-v2.1", "mp4", "video/mp4", demo_stock_clip(), true, at);
        step_back();
      }
    }
  }
  conn->run("INSERT INTO service_meta(key, value) VALUES ('media_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
