/*
 * Builds self-contained HTML reply pages. stand_in_page wraps caller-supplied body HTML in a fixed
 * document with an inline style sheet, escaping the title and heading. stand_in_message builds on
 * it to show one escaped outcome line in success or failure colour, followed by a fixed closing
 * note. Every page goes out with headers that forbid caching, scripts and framing, allow only
 * inline styles and same-origin form posts, and send no referrer.
 */
#include "core/stand_in_page.h"

#include "core/html.h"

namespace orvane {

namespace {

// Kept inline, which is why the page policy lets 'unsafe-inline' styles through and loads nothing
// else.
constexpr const char* kStyle = R"CSS(
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;
background:#f4f5f7;color:#1f2329;font:15px/1.6 "Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif}
main{width:min(420px,calc(100% - 32px));background:#fff;border:1px solid #e3e5e8;border-radius:12px;
box-shadow:0 8px 28px rgba(0,0,0,.08);padding:28px}
h1{margin:0 0 4px;font-size:20px}
.note{margin:0 0 20px;color:#5c6370;font-size:13px}
dl{margin:0 0 20px;display:grid;grid-template-columns:auto 1fr;gap:6px 14px}
dt{color:#5c6370}dd{margin:0;font-weight:600}
.amount{margin:8px 0 18px;font-size:30px;font-weight:700}
label{display:block;margin-bottom:6px;color:#5c6370;font-size:13px}
input{box-sizing:border-box;width:100%;height:38px;padding:0 10px;border:1px solid #c9cdd4;border-radius:8px;font:inherit}
input:focus{outline:2px solid #3370ff;outline-offset:1px}
.actions{display:flex;gap:10px;margin-top:22px}
button{flex:1;height:38px;border-radius:8px;font:inherit;font-weight:600;cursor:pointer}
.confirm{background:#1f6feb;border:1px solid #1f6feb;color:#fff}
.reject{background:#fff;border:1px solid #c9cdd4;color:#1f2329}
.done{color:#1a7f37}.failed{color:#c62828}
)CSS";

}  // namespace

Reply stand_in_page(int status, const std::string& title, const std::string& heading, const std::string& body_html) {
  // title and heading are escaped here, but body_html is inserted as given, so any user text in it
  // must be escaped before the call.
  std::string html = "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
                     html_escape(title) + "</title><style>" + kStyle + "</style></head><body><main><h1>" +
                     html_escape(heading) + "</h1>" + body_html + "</main></body></html>";
  Reply r = Reply::raw_body(std::move(html), "text/html; charset=utf-8");
  // Set after construction, overriding whatever status raw_body starts with.
  r.status = status;
  // Keeps the browser from reusing the page from cache on back or reload.
  r.header("Cache-Control", "no-store");
  // default-src 'none' blocks scripts, images and fetches; form-action 'self' lets a form on the
  // page post only to this origin; frame-ancestors 'none' keeps the page out of frames.
  r.header("Content-Security-Policy",
           "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
           "frame-ancestors 'none'; base-uri 'none'");
  r.header("Referrer-Policy", "no-referrer");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

Reply stand_in_message(int status, const std::string& title, const std::string& heading, const std::string& text,
                       bool ok) {
  // ok picks the class done or failed, the green and red text styles in kStyle.
  return stand_in_page(status, title, heading,
                       std::string("<p class=\"") + (ok ? "done" : "failed") + "\">" + html_escape(text) +
                           "</p><p class=\"note\">可以关闭此页面，回到 Orvane。</p>");
}

}  // namespace orvane
