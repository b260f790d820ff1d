/*
 * Scales image files down and draws seeded demo pictures, both through gdk-pixbuf. A scoped holder
 * drops each pixbuf reference when it leaves scope, and one shared encoder turns any pixbuf into
 * PNG or JPEG bytes, so scaling and drawing differ only in how they obtain the pixbuf.
 */
#include "media/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvane {

namespace {

// Owns one pixbuf reference and releases it on destruction, so every early return and throw below
// frees the image.
struct PixbufRef {
  GdkPixbuf* p = nullptr;
  ~PixbufRef() {
    if (p) g_object_unref(p);
  }
};

// The bytes are copied into the returned string before the buffer is freed; on failure the GError
// is freed and nothing is returned.
std::optional<std::string> encode(GdkPixbuf* pixbuf, bool as_jpeg) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  gboolean ok = as_jpeg ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error,
                                                    "quality", "85", nullptr)
                        : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error,
                                                    "compression", "6", nullptr);
  if (!ok) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace

std::optional<std::string> scaled_image(const std::string& path, int width, bool as_jpeg) {
  int src_w = 0;
  int src_h = 0;
  // A source no wider than the target is left alone: asked for width 400, a 320-pixel image
  // returns nothing.
  if (!gdk_pixbuf_get_file_info(path.c_str(), &src_w, &src_h) || src_w <= width) {
    return std::nullopt;
  }
  GError* error = nullptr;
  // Height -1 with aspect kept lets gdk-pixbuf derive it: a 1600x1200 source at width 400 becomes
  // 400x300.
  PixbufRef scaled{gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, -1, TRUE, &error)};
  if (!scaled.p) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  return encode(scaled.p, as_jpeg);
}

std::string render_demo_image(int width, int height, std::uint32_t seed, bool as_jpeg) {
  PixbufRef img{gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height)};
  if (!img.p) throw std::runtime_error("无法创建演示图片");
  // A linear congruential step on the seed, returning 16 bits from the middle of the state, so one
  // seed always gives the same picture.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) & 0xffff;
  };
  // Values fall in 40..239, so neither end of the gradient is pure black or white.
  auto channel = [&] { return static_cast<double>(next() % 200 + 40); };
  double a[3] = {channel(), channel(), channel()};
  double b[3] = {channel(), channel(), channel()};
  struct Blob {
    double x, y, r, color[3], strength;
  };
  Blob blobs[4];
  for (auto& blob : blobs) {
    blob.x = next() % width;
    blob.y = next() % height;
    // The radius is 15% to 54% of the shorter side.
    blob.r = (next() % 40 + 15) / 100.0 * std::min(width, height);
    for (double& c : blob.color) c = channel() + 15;
    blob.strength = (next() % 50 + 35) / 100.0;
  }
  guchar* pixels = gdk_pixbuf_get_pixels(img.p);
  int stride = gdk_pixbuf_get_rowstride(img.p);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // t runs from 0 at the top-left to nearly 1 at the bottom-right, blending a into b along the
      // diagonal.
      double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
      double rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = a[c] + (b[c] - a[c]) * t;
      for (const auto& blob : blobs) {
        // The squared distance is all the falloff needs: no root per pixel, which
        // keeps a 4096-pixel picture quick to draw.
        double dx = x - blob.x;
        double dy = y - blob.y;
        double d2 = (dx * dx + dy * dy) / (blob.r * blob.r);
        if (d2 < 1) {
          // k falls linearly from the full strength at the centre to 0 at the edge: strength 0.6
          // at d2 0.5 gives 0.3.
          double k = blob.strength * (1 - d2);
          for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] * (1 - k) + blob.color[c] * k;
        }
      }
      // Rows are stepped by rowstride because gdk-pixbuf may pad them; with no alpha each pixel is
      // 3 bytes.
      guchar* p = pixels + y * stride + x * 3;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<guchar>(std::clamp(rgb[c], 0.0, 255.0));
    }
  }
  auto out = encode(img.p, as_jpeg);
  if (!out) throw std::runtime_error("无法编码演示图片");
  return *out;
}

}  // namespace orvane
