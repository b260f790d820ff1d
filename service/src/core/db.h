#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct DbError : std::runtime_error {
  DbError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  int code;
};

// A prepared statement. Values only ever reach SQL through bind(); the SQL text is
// always a literal of this program.
class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, const char* value) { return bind(index, std::string(value)); }
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int i = 1;
    (bind(i++, args), ...);
    return *this;
  }

  // Advances one row; false when the statement is done.
  bool step();
  // Runs to completion, ignoring rows.
  void run();

  bool is_null(int col) const;
  std::int64_t int64(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<std::int64_t> opt_int64(int col) const;

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // For fixed, parameterless SQL only (schema, pragmas, transactions).
  void exec(const std::string& sql);

  template <typename... Args>
  Statement query(std::string_view sql, const Args&... args) {
    Statement st(db_, sql);
    st.bind_all(args...);
    return st;
  }

  template <typename... Args>
  int run(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
    return sqlite3_changes(db_);
  }

  // Single integer from the first row, or fallback when there is no row.
  template <typename... Args>
  std::int64_t scalar(std::string_view sql, const Args&... args) {
    auto st = query(sql, args...);
    return st.step() ? st.int64(0) : 0;
  }

  sqlite3* raw() { return db_; }

private:
  sqlite3* db_ = nullptr;
};

// Scoped write transaction. BEGIN IMMEDIATE takes the write lock up front, so two
// request threads never deadlock upgrading a read lock.
class Transaction {
public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  void commit();

private:
  Connection& conn_;
  bool done_ = false;
};

// A small pool: each request thread borrows one connection; WAL lets readers and
// the single writer proceed side by side.
class Database {
public:
  explicit Database(std::string path);

  class Handle {
  public:
    Handle(Database& db, std::unique_ptr<Connection> conn) : db_(&db), conn_(std::move(conn)) {}
    Handle(Handle&&) = default;
    ~Handle();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

  private:
    Database* db_;
    std::unique_ptr<Connection> conn_;
  };

  Handle acquire();
  const std::string& path() const { return path_; }

private:
  friend class Handle;
  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace orvane
