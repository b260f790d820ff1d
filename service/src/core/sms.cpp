/*
 * Issues and checks six-digit one-time codes per phone and purpose, keeping only a SHA-256 hash of
 * purpose, phone and code in sms_codes. send_sms_code works inside one transaction. It enforces a
 * resend interval and a cap over a rolling kDayMs window, retires earlier unconsumed codes,
 * inserts the new one, and only then writes the code to the service log. verify_sms_code checks
 * the newest unconsumed code for expiry, then attempt count, then hash. It commits the raised
 * attempt count before throwing, so wrong guesses are kept.
 */
#include "core/sms.h"

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"

namespace orvane {

namespace {
std::string code_hash(const std::string& phone, const std::string& purpose,
                      const std::string& code) {
  // Purpose and phone are hashed with the code, so a code sent for one purpose never matches for
  // another.
  return sha256_hex(purpose + "|" + phone + "|" + code);
}

// Rounds up, so a 1 ms wait reports 1 second rather than 0, and 1500 ms reports 2.
std::int64_t ceil_seconds(std::int64_t ms) { return (ms + 999) / 1000; }
}  // namespace

void send_sms_code(App& app, Connection& conn, const std::string& phone,
                   const std::string& purpose) {
  const SmsPolicy& policy = app.config().sms;
  const std::int64_t now = app.now_ms();
  // Drawn up front, but stored and logged only if both limits pass.
  std::string code = random_digits(6);
  {
    Transaction tx(conn);
    auto last = conn.query(
        "SELECT created_at FROM sms_codes WHERE phone = ? AND purpose = ? "
        "ORDER BY created_at DESC, id DESC LIMIT 1",
        phone, purpose);
    if (last.step()) {
      // Example: last send at 100000, interval 60000 and now 130000 give wait 30000, so
      // retry_after is 30.
      std::int64_t wait = last.int64(0) + policy.resend_interval_ms - now;
      if (wait > 0) {
        std::int64_t secs = ceil_seconds(wait);
        throw ApiError(429, "验证码发送过于频繁，请 " + std::to_string(secs) + " 秒后再试",
                       json{{"retry_after", secs}});
      }
    }
    auto day = conn.query(
        "SELECT COUNT(*), MIN(created_at) FROM sms_codes WHERE phone = ? AND purpose = ? "
        "AND created_at > ?",
        phone, purpose, now - kDayMs);
    day.step();
    if (day.int64(0) >= policy.daily_limit) {
      // At the cap, retry_after runs until the oldest send in the window leaves it.
      std::int64_t secs = ceil_seconds(day.int64(1) + kDayMs - now);
      throw ApiError(429, "今日验证码发送次数已达上限，请明天再试", json{{"retry_after", secs}});
    }
    // A new code replaces any earlier one for the same purpose.
    conn.run("UPDATE sms_codes SET consumed_at = ? WHERE phone = ? AND purpose = ? "
             "AND consumed_at IS NULL",
             now, phone, purpose);
    conn.run("INSERT INTO sms_codes(phone, purpose, code_hash, created_at, expires_at) "
             "VALUES (?, ?, ?, ?, ?)",
             phone, purpose, code_hash(phone, purpose, code), now, now + policy.code_ttl_ms);
    tx.commit();
  }
  // Logged only after the commit, so a reported code is always one that was stored.
  app.log().raw("[sms] code for " + phone + ": " + code);
}

void verify_sms_code(App& app, Connection& conn, const std::string& phone,
                     const std::string& purpose, const std::string& code) {
  const SmsPolicy& policy = app.config().sms;
  const std::int64_t now = app.now_ms();
  Transaction tx(conn);
  auto st = conn.query(
      "SELECT id, code_hash, expires_at, attempts FROM sms_codes WHERE phone = ? AND purpose = ? "
      "AND consumed_at IS NULL ORDER BY created_at DESC, id DESC LIMIT 1",
      phone, purpose);
  // Codes already consumed are never picked here, whether they were used, replaced by a later send
  // or burned by guesses.
  if (!st.step()) throw ApiError(400, "验证码无效或已使用，请重新获取");
  std::int64_t id = st.int64(0);
  std::string stored = st.text(1);
  std::int64_t expires_at = st.int64(2);
  std::int64_t attempts = st.int64(3);
  if (expires_at <= now) throw ApiError(400, "验证码已过期，请重新获取");
  // Checked before the hash, so a code at the limit refuses even the right guess.
  if (attempts >= policy.max_attempts) throw ApiError(400, "验证码错误次数过多，请重新获取");
  if (stored != code_hash(phone, purpose, code)) {
    ++attempts;
    if (attempts >= policy.max_attempts) {
      // The guess that reaches the limit also consumes the code, so later calls get the
      // missing-code error.
      conn.run("UPDATE sms_codes SET attempts = ?, consumed_at = ? WHERE id = ?", attempts, now, id);
      // Committed before throwing, so the raised count is kept.
      tx.commit();
      throw ApiError(400, "验证码错误次数过多，请重新获取");
    }
    conn.run("UPDATE sms_codes SET attempts = ? WHERE id = ?", attempts, id);
    tx.commit();
    // Example: with max_attempts 5, a first wrong guess sets attempts to 1 and reports 4 tries
    // left.
    throw ApiError(400, "验证码错误，还可尝试 " + std::to_string(policy.max_attempts - attempts) +
                            " 次");
  }
  // A correct code is consumed at once, so it verifies only once.
  conn.run("UPDATE sms_codes SET consumed_at = ? WHERE id = ?", now, id);
  tx.commit();
}

}  // namespace orvane
