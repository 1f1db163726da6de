#pragma once
// SQLite access: a pool of connections (WAL mode, so readers never wait for the writer), each
// with its own cache of prepared statements. All SQL goes through prepare(); values are only
// ever bound, never spliced into the text.
//
//   auto db = store.lease();                      // one connection for this request
//   auto& st = db->prepare("SELECT title FROM tracks WHERE id = ?");
//   st.bind(trackId);
//   while (st.step()) use(st.text(0));
//
//   auto title = db->queryOne<std::string>("SELECT title FROM tracks WHERE id = ?", trackId);
//   bool seen = db->exists("SELECT 1 FROM plays WHERE track_id = ?", trackId);
//
//   Transaction tx(*db);                          // BEGIN IMMEDIATE … COMMIT (rollback on throw)
//   …
//   tx.commit();
#include "store/scope.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaelo::server {

struct Migration;

class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Resets the statement and binds the values in order (1-based in SQL). A Scope takes the
  // three placeholders of VAELO_SCOPE_SQL.
  template <class... Args>
  Statement& bind(const Args&... args) {
    reset();
    [[maybe_unused]] int index = 1;
    ((index = bindAt(index, args)), ...);
    return *this;
  }
  bool step();     // true while a row is available
  void run();      // steps to the end (for writes)
  void reset();

  // Column `col` of the current row as T (int64_t, std::string, double, bool or an optional of one).
  template <class T>
  T get(int col) const;

  bool isNull(int col) const;
  std::string text(int col) const;
  std::optional<std::string> optText(int col) const;
  std::string_view view(int col) const;  // valid until the next step
  int64_t i64(int col) const;
  std::optional<int64_t> optI64(int col) const;
  double real(int col) const;
  std::optional<double> optReal(int col) const;

  void bindOne(int index, std::nullptr_t);
  void bindOne(int index, int value);
  void bindOne(int index, int64_t value);
  void bindOne(int index, size_t value);
  void bindOne(int index, bool value);
  void bindOne(int index, double value);
  void bindOne(int index, std::string_view value);
  void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
  void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
  template <class T>
  void bindOne(int index, const std::optional<T>& value) {
    if (value) bindOne(index, *value);
    else bindOne(index, nullptr);
  }

 private:
  template <class T>
  int bindAt(int index, const T& value) {
    bindOne(index, value);
    return index + 1;
  }
  int bindAt(int index, const Scope& scope) {
    bindOne(index, scope.workspaceId);
    bindOne(index + 1, scope.workspaceId);
    bindOne(index + 2, scope.memberId);
    return index + 3;
  }
  void check(int rc) const;
  sqlite3_stmt* stmt_;
};

template <>
inline int64_t Statement::get<int64_t>(int col) const { return i64(col); }
template <>
inline std::string Statement::get<std::string>(int col) const { return text(col); }
template <>
inline double Statement::get<double>(int col) const { return real(col); }
template <>
inline bool Statement::get<bool>(int col) const { return i64(col) != 0; }
template <>
inline std::optional<int64_t> Statement::get<std::optional<int64_t>>(int col) const { return optI64(col); }
template <>
inline std::optional<std::string> Statement::get<std::optional<std::string>>(int col) const { return optText(col); }

class Connection {
 public:
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement& prepare(std::string_view sql);  // cached per connection
  // The first column of the first row, or none when there is no row. The statement is reset
  // after reading, so it holds no read lock.
  template <class T, class... Args>
  std::optional<T> queryOne(std::string_view sql, const Args&... args) {
    auto& st = prepare(sql);
    st.bind(args...);
    if (!st.step()) return std::nullopt;
    auto value = st.get<T>(0);
    st.reset();
    return value;
  }
  // Whether the query yields a row.
  template <class... Args>
  bool exists(std::string_view sql, const Args&... args) {
    auto& st = prepare(sql);
    st.bind(args...);
    bool found = st.step();
    st.reset();
    return found;
  }
  void exec(const std::string& sql);         // schema scripts only; no outside values
  void resetBusy();                          // resets statements left mid-way
  int64_t lastInsertRowId() const;
  int changes() const;
  sqlite3* raw() { return db_; }
  // The write lock this process's connections to the database share (set by Database).
  std::recursive_timed_mutex* writers() const { return writers_; }
  void shareWriters(std::recursive_timed_mutex* writers) { writers_ = writers; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  std::recursive_timed_mutex* writers_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers never deadlock on an upgrade.
// Writers of one process first queue on a shared lock: SQLite's busy wait sleeps in steps of up
// to 100 ms, and in a crowd of writers one could sleep through every free moment for seconds.
class Transaction {
 public:
  explicit Transaction(Connection& db);
  ~Transaction();
  void commit();

 private:
  Connection& db_;
  std::unique_lock<std::recursive_timed_mutex> queued_;
  bool done_ = false;
};

// One read snapshot for a read of many statements: outside a transaction every statement takes
// and drops the database's read lock (a few system calls each), which a list that looks up a
// row per item pays a thousand times. Inside a transaction already, it does nothing.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& db);
  ~ReadTransaction();

 private:
  Connection& db_;
  bool began_ = false;
};

class Database {
 public:
  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<Connection> conn) : owner_(&owner), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection* operator->() { return conn_.get(); }
    Connection& operator*() { return *conn_; }

   private:
    Database* owner_;
    std::unique_ptr<Connection> conn_;
  };

  explicit Database(std::filesystem::path file);
  Lease lease();
  // Applies every migration not applied yet, in ascending number order.
  void migrate(const std::vector<Migration>& migrations);

 private:
  friend class Lease;
  void giveBack(std::unique_ptr<Connection> conn);
  std::filesystem::path file_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::recursive_timed_mutex writers_;
};

}  // namespace vaelo::server
