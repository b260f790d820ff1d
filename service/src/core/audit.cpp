/*
 * Writes audit log rows: the request form fills an AuditOrigin from the principal, peer address
 * and headers, then the other form inserts one row on the connection it is given.
 */
#include "core/audit.h"

#include "core/app.h"
#include "core/auth.h"
#include "core/crypto.h"

namespace orvane {

namespace {

// A device string is whatever the client sent; keep the row small.
constexpr std::size_t kMaxDeviceChars = 256;
constexpr std::size_t kMaxRequestIdChars = 64;

// Absent or null JSON is stored as SQL NULL, anything else as its compact text.
std::optional<std::string> json_text(const std::optional<nlohmann::json>& value) {
  if (!value || value->is_null()) return std::nullopt;
  return value->dump();
}

// Nothing for a missing or empty header; a longer value is cut to at most limit bytes, backing off
// over UTF-8 continuation bytes so a character straddling the limit is dropped whole.
std::optional<std::string> clipped_header(const RequestContext& ctx, const char* name, std::size_t limit) {
  auto value = ctx.header(name);
  if (!value || value->empty()) return std::nullopt;
  if (value->size() > limit) {
    // Cut at a character boundary so the stored text stays valid UTF-8.
    while (limit > 0 && (static_cast<unsigned char>((*value)[limit]) & 0xC0) == 0x80) --limit;
    value->resize(limit);
  }
  return value;
}

}  // namespace

void record_audit(Connection& conn, std::int64_t at_ms, const AuditOrigin& origin, const AuditEntry& entry) {
  conn.run(
      "INSERT INTO audit_log(id, created_at, action, actor_name, actor_channel, ip_address, device, "
      "target_type, target_id, decision, error_code, outcome, request_id, before_json, after_json) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      new_id(), at_ms, entry.action, origin.actor_name, origin.channel, origin.ip_address, origin.device,
      entry.target_type, entry.target_id, std::string(entry.allowed ? "allowed" : "denied"), entry.error_code,
      entry.outcome, origin.request_id, json_text(entry.before), json_text(entry.after));
}

void record_audit(Connection& conn, const RequestContext& ctx, const AuditEntry& entry) {
  AuditOrigin origin;
  // A caller without a principal, or whose user row is gone, is recorded under the anonymous name.
  origin.actor_name = ctx.principal ? user_display_name(conn, ctx.principal->user_id) : "";
  if (origin.actor_name.empty()) origin.actor_name = "匿名";
  origin.channel = entry.channel;
  if (!ctx.remote_addr.empty()) origin.ip_address = ctx.remote_addr;
  origin.device = clipped_header(ctx, "user-agent", kMaxDeviceChars);
  origin.request_id = clipped_header(ctx, "x-request-id", kMaxRequestIdChars);
  // Without a client request id, a generated one keeps the column filled.
  if (!origin.request_id) origin.request_id = "req_" + new_id();
  record_audit(conn, ctx.app.now_ms(), origin, entry);
}

}  // namespace orvane
