/*
 * Wraps the SQLite C API in owning types: Database pools Connections, each Connection prepares
 * Statements, and Transaction brackets writes on one Connection. Each failing SQLite call becomes
 * a DbError carrying SQLite's message and result code, thrown from the call that failed. A request
 * borrows a Connection through acquire(), and the Handle hands it back to the idle list on
 * destruction when it is outside a transaction.
 */
#include "core/db.h"

namespace orvane {

namespace {
[[noreturn]] void fail(sqlite3* db, const std::string& what, int rc) {
  // Prefers the connection's detailed message; without a handle only the generic text for the code
  // is available.
  throw DbError(what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), rc);
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, "prepare", rc);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source gives up its statement pointer so only the new object finalizes it.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, "bind", rc);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, "bind", rc);
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone before step
  // runs.
  int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, "bind", rc);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail never returns, so this function has no path that falls off the end.
  fail(db_, "step", rc);
}

void Statement::run() {
  // Each row is stepped past and discarded; an error on any step throws out of the loop.
  while (step()) {
  }
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Statement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  // A NULL column gives a null pointer, read here as an empty string; opt_text is the way to tell
  // NULL from empty.
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
           : std::string();
}

std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::optional<std::int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}

Connection::Connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // SQLite can hand back a handle even when opening fails, so it is closed before throwing.
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("open " + path + ": " + msg, rc);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

void Connection::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError("exec: " + msg, rc);
  }
}

Transaction::Transaction(Connection& conn) : conn_(conn) { conn_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // A destructor must not throw, so a failed rollback is swallowed; this runs when commit was
    // never reached or COMMIT itself threw.
    try {
      conn_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  // done_ is set only after COMMIT succeeds, so a failed commit still rolls back in the
  // destructor.
  done_ = true;
}

Database::Database(std::string path) : path_(std::move(path)) {}

Database::Handle Database::acquire() {
  {
    // The lock covers only the idle list; a new connection is opened outside it so other threads
    // are not held up by the file open.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Handle(*this, std::move(conn));
    }
  }
  return Handle(*this, std::make_unique<Connection>(path_));
}

Database::Handle::~Handle() {
  // A moved-from Handle has no connection and gives nothing back.
  if (!conn_ || !db_) return;
  // A connection left inside a transaction (should not happen) is dropped, not reused.
  if (!sqlite3_get_autocommit(conn_->raw())) return;
  std::lock_guard<std::mutex> lock(db_->mutex_);
  // At most 16 idle connections are kept; a surplus one is closed when conn_ is destroyed with
  // this Handle.
  if (db_->idle_.size() < 16) db_->idle_.push_back(std::move(conn_));
}

}  // namespace orvane
