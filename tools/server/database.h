// SPDX-License-Identifier: GPL-3.0-or-later
// The class server's database: one small SQL interface with two backends, SQLite (one file,
// the default) and PostgreSQL (libpq), so that every query of the classroom is written once
// for both. Statements take their values as parameters (`?`), never spliced into the text.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct Blob {
    std::string bytes;
};
// std::monostate stands for NULL.
using SqlValue = std::variant<std::monostate, int64_t, std::string, Blob>;
// A result row: each column's bytes (a number in decimal), nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

// A statement failed. `busy` when it may succeed if tried again (a lock held too long).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& what, bool busy = false)
        : std::runtime_error(what), busy_(busy) {}
    bool busy() const { return busy_; }

private:
    bool busy_;
};

class Database {
public:
    virtual ~Database() = default;
    virtual std::vector<SqlRow> run(const std::string& sql,
                                    const std::vector<SqlValue>& params = {}) = 0;
    // A transaction that will write: it holds the writers' lock from its start (SQLite) or
    // takes row locks as it goes (PostgreSQL).
    virtual void begin() = 0;
    void commit() { run("COMMIT"); }
    void rollback() { run("ROLLBACK"); }
    // Within a transaction: waits until no other process changes the schema.
    virtual void lock_schema() = 0;
    // The schema's text with its two words of the dialect put in: {ID} (a key numbered by
    // the database) and {BLOB} (bytes).
    virtual std::string dialect(const std::string& sql) const = 0;
    // What follows a SELECT that is going to change the rows it reads.
    virtual const char* for_update() const = 0;
    // False once the connection is lost; it is then dropped, not reused.
    virtual bool healthy() const = 0;
};

// `where` is a PostgreSQL URL (postgresql://...) or the path of an SQLite file.
std::unique_ptr<Database> open_database(const std::string& where);
bool is_postgresql_url(const std::string& where);
// A URL without its password, for messages.
std::string database_for_messages(const std::string& where);

std::unique_ptr<Database> open_sqlite(const std::string& path);
std::unique_ptr<Database> open_postgresql(const std::string& url);

// A few connections shared by the server's threads.
class DatabasePool {
public:
    explicit DatabasePool(std::string where, size_t size = 4)
        : where_(std::move(where)), size_(size) {}

    // Runs `work` with a connection of its own; a connection that broke is dropped.
    template <typename Work>
    auto with(Work&& work) {
        std::unique_ptr<Database> db = take();
        try {
            if constexpr (std::is_void_v<decltype(work(*db))>) {
                work(*db);
                give_back(std::move(db));
            } else {
                auto result = work(*db);
                give_back(std::move(db));
                return result;
            }
        } catch (...) {
            give_back(std::move(db));
            throw;
        }
    }
    const std::string& where() const { return where_; }

private:
    std::unique_ptr<Database> take();
    void give_back(std::unique_ptr<Database> db);

    std::string where_;
    size_t size_;
    size_t open_ = 0;
    std::vector<std::unique_ptr<Database>> idle_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

// A write transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.begin(); }
    ~Transaction() {
        if (!done_ && db_.healthy()) {
            try {
                db_.rollback();
            } catch (const DatabaseError&) {}
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        db_.commit();
        done_ = true;
    }

private:
    Database& db_;
    bool done_ = false;
};

int64_t column_number(const SqlRow& row, size_t column);
std::string column_text(const SqlRow& row, size_t column);
