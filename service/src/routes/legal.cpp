// /legal: the two public agreement documents.
#include "core/app.h"
#include "core/time_util.h"
#include "routes/families.h"

namespace orvane {

namespace {

Reply get_document(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT code, title, content, updated_at FROM legal_documents WHERE code = ?",
                        ctx.param("code"));
  if (!st.step()) throw ApiError(404, "协议不存在");
  return json{{"code", st.text(0)},
              {"title", st.text(1)},
              {"content", st.text(2)},
              {"updated_at", iso_utc(st.int64(3))}};
}

}  // namespace

void install_legal_routes(App& app) {
  app.routes().get("/legal/documents/{code}", Guard::open(), get_document);
}

}  // namespace orvane
