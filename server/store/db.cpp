#include "store/db.hpp"

#include "store/migrations.hpp"
#include "util/disk_full.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <stdexcept>

namespace vaelo::server {

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
// SQLite says SQLITE_FULL when the disk is full while writing pages, and an I/O error whose
// system error is ENOSPC when it runs out while growing the journal or the shared memory.
bool outOfSpace(sqlite3* db, int rc) {
  return (rc & 0xff) == SQLITE_FULL || ((rc & 0xff) == SQLITE_IOERR && isOutOfSpace(sqlite3_system_errno(db)));
}
}  // namespace

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errstr(rc));
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
  bool full = outOfSpace(sqlite3_db_handle(stmt_), rc);
  sqlite3_reset(stmt_);
  if (full) throw DiskFull();
  throw std::runtime_error("sqlite: " + message);
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::string_view Statement::view(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}
std::string Statement::text(int col) const { return std::string(view(col)); }
std::optional<std::string> Statement::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}
int64_t Statement::i64(int col) const { return sqlite3_column_int64(stmt_, col); }
std::optional<int64_t> Statement::optI64(int col) const {
  if (isNull(col)) return std::nullopt;
  return i64(col);
}
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::optional<double> Statement::optReal(int col) const {
  if (isNull(col)) return std::nullopt;
  return real(col);
}

void Statement::bindOne(int index, std::nullptr_t) { check(sqlite3_bind_null(stmt_, index)); }
void Statement::bindOne(int index, int value) { check(sqlite3_bind_int64(stmt_, index, value)); }
void Statement::bindOne(int index, int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }
void Statement::bindOne(int index, size_t value) {
  check(sqlite3_bind_int64(stmt_, index, static_cast<int64_t>(value)));
}
void Statement::bindOne(int index, bool value) { check(sqlite3_bind_int(stmt_, index, value ? 1 : 0)); }
void Statement::bindOne(int index, double value) { check(sqlite3_bind_double(stmt_, index, value)); }
void Statement::bindOne(int index, std::string_view value) {
  check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Connection::Connection(const std::filesystem::path& file) {
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 10000);
  // NORMAL in WAL mode: a commit survives a killed process; only a power cut may lose the last one.
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY;");
  // Reads through a memory map and a larger page cache: with the default 2 MB cache and a
  // pread per page, a list of 500 conversations spent a third of its time copying pages.
  exec("PRAGMA mmap_size=1073741824; PRAGMA cache_size=-32768;");
}

Connection::~Connection() {
  cache_.clear();
  sqlite3_close(db_);
}

Statement& Connection::prepare(std::string_view sql) {
  auto key = std::string(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    it->second->reset();
    return *it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
  if (rc != SQLITE_OK) throw std::runtime_error("sqlite prepare: " + std::string(sqlite3_errmsg(db_)) + " in " + key);
  auto& slot = cache_[key];
  slot = std::make_unique<Statement>(stmt);
  return *slot;
}

void Connection::exec(const std::string& sql) {
  char* err = nullptr;
  if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string message = err ? err : "unknown error";
    sqlite3_free(err);
    if (outOfSpace(db_, rc)) throw DiskFull();
    throw std::runtime_error("sqlite: " + message);
  }
}

void Connection::resetBusy() {
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
    if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
}

int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

namespace {
// Called while another connection holds the database's write lock. A writer inside a
// Transaction also holds the process's writer lock, so waiting on that wakes the moment it
// commits; a single-statement writer (or another process) holds only SQLite's, so the wait is
// a short step before trying again. Gives up after about ten seconds, as the old timeout did.
int waitForWriters(void* writers, int attempts) {
  if (attempts >= 5000) return 0;
  auto* lock = static_cast<std::recursive_timed_mutex*>(writers);
  if (lock->try_lock_for(std::chrono::milliseconds(2))) {
    lock->unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}
}  // namespace

Transaction::Transaction(Connection& db) : db_(db) {
  // Bounded like SQLite's own wait: past it, BEGIN IMMEDIATE waits (and fails) as before.
  if (auto* writers = db_.writers()) {
    queued_ = std::unique_lock(*writers, std::defer_lock);
    [[maybe_unused]] bool queued = queued_.try_lock_for(std::chrono::seconds(10));
  }
  // A read left half-stepped would pin an old snapshot and make the write lock fail.
  db_.resetBusy();
  db_.prepare("BEGIN IMMEDIATE").bind().run();
}
Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.prepare("ROLLBACK").bind().run();
    } catch (...) {
    }
  }
}
void Transaction::commit() {
  db_.prepare("COMMIT").bind().run();
  done_ = true;
  if (queued_.owns_lock()) queued_.unlock();
}

ReadTransaction::ReadTransaction(Connection& db) : db_(db) {
  if (sqlite3_get_autocommit(db_.raw()) == 0) return;
  db_.prepare("BEGIN").bind().run();
  began_ = true;
}
ReadTransaction::~ReadTransaction() {
  if (!began_) return;
  try {
    db_.resetBusy();
    db_.prepare("COMMIT").bind().run();
  } catch (...) {
  }
}

Database::Database(std::filesystem::path file) : file_(std::move(file)) {}

Database::Lease::~Lease() {
  if (conn_) owner_->giveBack(std::move(conn_));
}

Database::Lease Database::lease() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  auto conn = std::make_unique<Connection>(file_);
  conn->shareWriters(&writers_);
  sqlite3_busy_handler(conn->raw(), waitForWriters, &writers_);
  return Lease(*this, std::move(conn));
}

void Database::giveBack(std::unique_ptr<Connection> conn) {
  conn->resetBusy();  // ends any read transaction a half-read statement still holds
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

void Database::migrate(const std::vector<Migration>& migrations) {
  auto db = lease();
  db->exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (number INTEGER PRIMARY KEY, name TEXT NOT NULL, "
      "applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')))");
  auto sorted = migrations;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].number == sorted[i - 1].number)
      throw std::runtime_error("two migrations share the number " + std::to_string(sorted[i].number));
  for (const auto& m : sorted) {
    auto& seen = db->prepare("SELECT 1 FROM schema_migrations WHERE number = ?");
    seen.bind(m.number);
    if (seen.step()) continue;
    seen.reset();
    Transaction tx(*db);
    db->exec(m.sql);
    db->prepare("INSERT INTO schema_migrations (number, name) VALUES (?, ?)").bind(m.number, m.name).run();
    tx.commit();
  }
}

}  // namespace vaelo::server
