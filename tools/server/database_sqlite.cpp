// SQLite: one file, written ahead (WAL) and synced fully at every commit, so that a change the
// server acknowledged survives a crash or a power cut.
#include "database.h"

#include <sqlite3.h>

namespace {

// How long a writer waits for another connection's transaction before giving up.
constexpr int BUSY_TIMEOUT_MS = 10000;

// A prepared statement that is finalized however run() ends. When preparing fails there is nothing
// to finalize, as SQLite leaves the pointer null. The rest of the text after the first statement
// is not looked at, so each call takes one statement.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            throw DatabaseError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// `index` counts from 1, as SQLite's parameters do. SQLITE_TRANSIENT makes SQLite copy the bytes,
// so the value need not outlive the call.
void bind(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(stmt, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()),
                          SQLITE_TRANSIENT);
    } else if (const auto* blob = std::get_if<Blob>(&value)) {
        sqlite3_bind_blob(stmt, index, blob->bytes.data(), static_cast<int>(blob->bytes.size()),
                          SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

SqlRow read_row(sqlite3_stmt* stmt) {
    SqlRow row;
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        // The type is asked before the value is fetched, because fetching may convert the column
        // and leave its type undefined.
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
            row.emplace_back();
            continue;
        }
        // A number is converted to text here, so 42 is read as "42", the same form the PostgreSQL
        // side returns. The pointer holds until the next step, hence the copy into a string.
        const void* bytes = sqlite3_column_blob(stmt, c);
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)));
    }
    return row;
}

class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& path) {
        // NOFOLLOW refuses a path that is a symbolic link; FULLMUTEX lets SQLite serialize calls
        // on this connection from several threads.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                          SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and has to be
            // closed; it is null when memory ran out.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError("cannot open the database " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
        sqlite3_extended_result_codes(db_, 1);
        try {
            run("PRAGMA journal_mode=WAL", {});
            run("PRAGMA synchronous=FULL", {});
            // SQLite leaves foreign keys unchecked by default and keeps the setting per
            // connection, so it is made at each opening.
            run("PRAGMA foreign_keys=ON", {});
        } catch (const DatabaseError&) {
            // A file that is no database: the destructor does not run for a half-made object.
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
        Statement stmt(db_, sql);
        for (size_t i = 0; i < params.size(); ++i)
            bind(stmt.get(), static_cast<int>(i + 1), params[i]);
        std::vector<SqlRow> rows;
        for (;;) {
            const int step = sqlite3_step(stmt.get());
            if (step == SQLITE_ROW) {
                rows.push_back(read_row(stmt.get()));
                continue;
            }
            if (step == SQLITE_DONE) return rows;
            // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
            // and 517 & 0xff is 5, SQLITE_BUSY. Comparing the whole code would miss such variants
            // and mark them as not worth a retry.
            const int primary = step & 0xff;
            throw DatabaseError(std::string("SQLite: ") + sqlite3_errmsg(db_),
                                primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
        }
    }
    // Takes the write lock at the start. A plain BEGIN would take it at the first write, where a
    // transaction that has already read can fail as busy.
    void begin() override { run("BEGIN IMMEDIATE", {}); }
    // BEGIN IMMEDIATE already keeps every other writer out.
    void lock_schema() override {}
    std::string dialect(const std::string& sql) const override {
        std::string out = sql;
        replace(out, "{ID}", "INTEGER PRIMARY KEY AUTOINCREMENT");
        replace(out, "{BLOB}", "BLOB");
        return out;
    }
    // No row locks are needed: begin() has already shut out other writers.
    const char* for_update() const override { return ""; }
    bool healthy() const override { return true; }

private:
    // As the search resumes where the text was inserted, `with` must not contain `word`.
    static void replace(std::string& text, const std::string& word, const std::string& with) {
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
            text.replace(at, word.size(), with);
    }

    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::string& path) {
    return std::make_unique<SqliteDatabase>(path);
}
