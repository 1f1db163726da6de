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
//   Transaction tx(*db);                          // BEGIN IMMEDIATE … COMMIT (rollback on throw)
//   …
//   tx.commit();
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

  // Resets the statement and binds the values in order (1-based in SQL).
  template <class... Args>
  Statement& bind(const Args&... args) {
    reset();
    int index = 1;
    (bindOne(index++, args), ...);
    return *this;
  }
  bool step();     // true while a row is available
  void run();      // steps to the end (for writes)
  void reset();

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
  void check(int rc) const;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement& prepare(std::string_view sql);  // cached per connection
  void exec(const std::string& sql);         // schema scripts only; no outside values
  void resetBusy();                          // resets statements left mid-way
  int64_t lastInsertRowId() const;
  int changes() const;
  sqlite3* raw() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers never deadlock on an upgrade.
class Transaction {
 public:
  explicit Transaction(Connection& db);
  ~Transaction();
  void commit();

 private:
  Connection& db_;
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
};

}  // namespace vaelo::server
