/*
 * Opens one SQLite connection and runs SQL on it. Open hands back an owned Database; Query
 * compiles a statement and binds its values, and the returned Statement is then advanced with Step
 * before its columns are read. Run does both for statements without rows, while Exec takes plain
 * SQL without values. A Statement keeps the raw connection pointer, so it must be gone before its
 * Database is destroyed.
 */
#include "cloud/sqlite.h"

#include "nuvra-shared/base/fs.h"

namespace nuvra::cloud {

Result<bool> Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Fail(Errorf("sqlite: {}", sqlite3_errmsg(db_)));
}

std::string Statement::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  // SQL NULL comes back as a null pointer and reads as an empty string here.
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

Result<std::unique_ptr<Database>> Database::Open(const std::string& path) {
  // Create the file ourselves so it never exists with wider permissions.
  NUVRA_CHECK(fs::Local().OpenAppend(path, 0600));
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE, SQLite relies on the file made above.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close below.
    Error err = Errorf("open {}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return Fail(err);
  }
  std::unique_ptr<Database> out(new Database(db));
  sqlite3_busy_timeout(db, 5000);
  NUVRA_CHECK(out->Exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;"));
  return out;
}

Database::~Database() { sqlite3_close(db_); }

Error Database::Failure(std::string_view what) const { return Errorf("sqlite {}: {}", what, sqlite3_errmsg(db_)); }

Status Database::Exec(std::string_view sql) {
  std::string s(sql);
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(Failure("exec"));
  return Ok();
}

Result<Statement> Database::Query(std::string_view sql, const std::vector<SqlValue>& args) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return Fail(Failure("prepare"));
  // Wrapped before binding so that a failed bind still finalizes the statement.
  Statement out(db_, stmt);
  for (size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i + 1), rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(args[i])) rc = sqlite3_bind_null(stmt, idx);
    else if (auto* n = std::get_if<int64_t>(&args[i])) rc = sqlite3_bind_int64(stmt, idx, *n);
    else {
      const auto& t = std::get<std::string>(args[i]);
      // SQLITE_TRANSIENT makes SQLite copy the text, since args may be gone before the first Step.
      rc = sqlite3_bind_text(stmt, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return Fail(Failure("bind"));
  }
  return out;
}

Result<int> Database::Run(std::string_view sql, const std::vector<SqlValue>& args) {
  NUVRA_TRY(Statement st, Query(sql, args));
  NUVRA_TRY(bool row, st.Step());
  (void)row;
  return sqlite3_changes(db_);
}

}  // namespace nuvra::cloud
