// A thin layer over one SQLite connection: statements with bound values
// only (never text pasted into SQL). Not thread-safe; the owner serialises.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::cloud {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // True while a row is ready; false once done.
  Result<bool> Step();
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // Opens or creates the file (mode 0600) with foreign keys on.
  static Result<std::unique_ptr<Database>> Open(const std::string& path);
  ~Database();

  Status Exec(std::string_view sql);
  Result<Statement> Query(std::string_view sql, const std::vector<SqlValue>& args = {});
  // Runs a statement that returns no rows; the number of rows changed.
  Result<int> Run(std::string_view sql, const std::vector<SqlValue>& args = {});

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  Error Failure(std::string_view what) const;
  sqlite3* db_;
};

}  // namespace nuvra::cloud
