// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom_store.h"

#include "profile/player_file.h"

#include <chrono>
#include <cstring>

namespace {

// Each version's statements, in order; a database at version N runs those after it.
const std::vector<std::vector<const char*>>& migrations() {
    static const std::vector<std::vector<const char*>> steps = {
        {
            "CREATE TABLE classes (id {ID}, name TEXT NOT NULL, code TEXT NOT NULL UNIQUE, "
            "created BIGINT NOT NULL)",
            "CREATE TABLE records (id {ID}, class_id BIGINT NOT NULL REFERENCES classes (id), "
            "language TEXT NOT NULL, first_name {BLOB} NOT NULL, second_name {BLOB} NOT NULL, "
            "record {BLOB} NOT NULL, updated BIGINT NOT NULL, "
            "UNIQUE (class_id, language, first_name, second_name))",
            "CREATE TABLE journal (id {ID}, class_id BIGINT NOT NULL REFERENCES classes (id), "
            "language TEXT NOT NULL, change_id TEXT NOT NULL, line TEXT NOT NULL, "
            "time TEXT NOT NULL, first_name TEXT NOT NULL, second_name TEXT NOT NULL, "
            "module TEXT NOT NULL, scene INTEGER NOT NULL, item INTEGER NOT NULL, "
            "answer TEXT NOT NULL, typed TEXT NOT NULL, try_number INTEGER NOT NULL, "
            "outcome TEXT NOT NULL)",
            "CREATE INDEX journal_by_class ON journal (class_id, language, id)",
            "CREATE TABLE changes (class_id BIGINT NOT NULL REFERENCES classes (id), "
            "change_id TEXT NOT NULL, applied BIGINT NOT NULL, PRIMARY KEY (class_id, change_id))",
            "CREATE TABLE teacher (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "password_hash TEXT NOT NULL)",
            "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, csrf TEXT NOT NULL, "
            "expires BIGINT NOT NULL)",
        },
    };
    return steps;
}

int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int stored_version(Database& db) {
    db.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto rows = db.run("SELECT version FROM schema_version");
    if (rows.empty()) {
        db.run("INSERT INTO schema_version (version) VALUES (0)");
        return 0;
    }
    return static_cast<int>(column_number(rows[0], 0));
}

Blob record_blob(const PlayerRecord& record) {
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    return Blob{std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)};
}

PlayerRecord record_from(const std::string& bytes) {
    PlayerRecord record{};
    if (bytes.size() == PLAYER_RECORD_SIZE)
        decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()), record);
    return record;
}

ClassInfo class_from(const SqlRow& row) {
    return ClassInfo{column_number(row, 0), column_text(row, 1), column_text(row, 2)};
}

// Transactions that met a lock held too long, or a connection lost, are tried again.
constexpr int WRITE_TRIES = 3;

template <typename Work>
auto retried(DatabasePool& pool, Work&& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            return pool.with(work);
        } catch (const DatabaseError& error) {
            if (!error.busy() || attempt == WRITE_TRIES) throw;
        }
    }
}

}  // namespace

std::string record_name_key(const char (&field)[PLAYER_NAME_SIZE]) {
    return std::string(field, strnlen(field, PLAYER_NAME_SIZE));
}

bool ClassroomStore::migrate(std::string& why) {
    return retried(pool_, [&](Database& db) {
        Transaction transaction(db);
        db.lock_schema();
        const int version = stored_version(db);
        if (version > SCHEMA_VERSION) {
            why = "the database was made by a newer parlaso-server (schema version " +
                  std::to_string(version) + ")";
            return false;
        }
        for (int step = version; step < SCHEMA_VERSION; ++step)
            for (const char* statement : migrations()[static_cast<size_t>(step)])
                db.run(db.dialect(statement));
        db.run("UPDATE schema_version SET version = ?", {int64_t{SCHEMA_VERSION}});
        transaction.commit();
        return true;
    });
}

std::optional<std::string> ClassroomStore::teacher_password_hash() {
    auto rows =
        pool_.with([](Database& db) { return db.run("SELECT password_hash FROM teacher"); });
    if (rows.empty()) return std::nullopt;
    return column_text(rows[0], 0);
}

void ClassroomStore::set_teacher_password_hash(const std::string& hash) {
    retried(pool_, [&](Database& db) {
        Transaction transaction(db);
        db.run("DELETE FROM teacher");
        db.run("INSERT INTO teacher (id, password_hash) VALUES (1, ?)", {hash});
        // A new password ends every session of the old one.
        db.run("DELETE FROM sessions");
        transaction.commit();
    });
}

void ClassroomStore::add_session(const std::string& token_hash, const std::string& csrf,
                                 int64_t expires) {
    retried(pool_, [&](Database& db) {
        Transaction transaction(db);
        db.run("DELETE FROM sessions WHERE expires < ?", {now_seconds()});
        db.run("INSERT INTO sessions (token_hash, csrf, expires) VALUES (?, ?, ?)",
               {token_hash, csrf, expires});
        transaction.commit();
    });
}

std::optional<std::string> ClassroomStore::session_csrf(const std::string& token_hash,
                                                        int64_t now) {
    auto rows = pool_.with([&](Database& db) {
        return db.run("SELECT csrf FROM sessions WHERE token_hash = ? AND expires >= ?",
                      {token_hash, now});
    });
    if (rows.empty()) return std::nullopt;
    return column_text(rows[0], 0);
}

void ClassroomStore::drop_session(const std::string& token_hash) {
    pool_.with(
        [&](Database& db) { db.run("DELETE FROM sessions WHERE token_hash = ?", {token_hash}); });
}

ClassInfo ClassroomStore::add_class(const std::string& name,
                                    const std::function<std::string()>& make_code) {
    return retried(pool_, [&](Database& db) {
        for (;;) {
            const std::string code = make_code();
            Transaction transaction(db);
            auto rows = db.run("INSERT INTO classes (name, code, created) VALUES (?, ?, ?) "
                               "ON CONFLICT (code) DO NOTHING RETURNING id",
                               {name, code, now_seconds()});
            transaction.commit();
            if (!rows.empty()) return ClassInfo{column_number(rows[0], 0), name, code};
        }
    });
}

std::vector<ClassInfo> ClassroomStore::classes() {
    auto rows = pool_.with(
        [](Database& db) { return db.run("SELECT id, name, code FROM classes ORDER BY id"); });
    std::vector<ClassInfo> out;
    for (const SqlRow& row : rows) out.push_back(class_from(row));
    return out;
}

std::optional<ClassInfo> ClassroomStore::class_by_code(const std::string& code) {
    auto rows = pool_.with([&](Database& db) {
        return db.run("SELECT id, name, code FROM classes WHERE code = ?", {code});
    });
    if (rows.empty()) return std::nullopt;
    return class_from(rows[0]);
}

std::vector<std::string> ClassroomStore::class_languages(int64_t class_id) {
    auto rows = pool_.with([&](Database& db) {
        return db.run("SELECT language FROM records WHERE class_id = ? UNION "
                      "SELECT language FROM journal WHERE class_id = ? ORDER BY language",
                      {class_id, class_id});
    });
    std::vector<std::string> out;
    for (const SqlRow& row : rows) out.push_back(column_text(row, 0));
    return out;
}

std::string ClassroomStore::player_file(int64_t class_id, const std::string& language) {
    auto rows = pool_.with([&](Database& db) {
        return db.run("SELECT record FROM records WHERE class_id = ? AND language = ? ORDER BY id",
                      {class_id, language});
    });
    std::string out;
    for (const SqlRow& row : rows) out += column_text(row, 0);
    return out;
}

void ClassroomStore::journal_file(int64_t class_id, const std::string& language,
                                  const std::function<void(const std::string&)>& sink) {
    // A page at a time, so that a journal of any length is never held whole.
    constexpr int64_t PAGE = 2000;
    sink(journal_start());
    for (int64_t after = 0;;) {
        auto rows = pool_.with([&](Database& db) {
            return db.run(
                "SELECT id, line FROM journal WHERE class_id = ? AND language = ? AND id > ? "
                "ORDER BY id LIMIT ?",
                {class_id, language, after, PAGE});
        });
        std::string piece;
        for (const SqlRow& row : rows) piece += column_text(row, 1) + "\n";
        if (!piece.empty()) sink(piece);
        if (static_cast<int64_t>(rows.size()) < PAGE) return;
        after = column_number(rows.back(), 0);
    }
}

ChangeResult ClassroomStore::apply_change(int64_t class_id, const std::string& language,
                                          const std::string& change_id, const PlayerRecord& base,
                                          const PlayerRecord& mine,
                                          const std::vector<JournalLine>& lines) {
    const std::string first = record_name_key(mine.first_name);
    const std::string second = record_name_key(mine.second_name);
    const std::vector<SqlValue> key = {class_id, language, Blob{first}, Blob{second}};
    return retried(pool_, [&](Database& db) {
        Transaction transaction(db);
        const int64_t now = now_seconds();
        const bool fresh =
            !db.run("INSERT INTO changes (class_id, change_id, applied) VALUES (?, ?, ?) "
                    "ON CONFLICT (class_id, change_id) DO NOTHING RETURNING 1",
                    {class_id, change_id, now})
                 .empty();
        const std::string select =
            std::string("SELECT id, record FROM records WHERE class_id = ? AND "
                        "language = ? AND first_name = ? AND second_name = ?") +
            db.for_update();
        auto stored = db.run(select, key);
        ChangeResult result;
        result.duplicate = !fresh;
        if (!fresh) {
            result.record = stored.empty() ? mine : record_from(column_text(stored[0], 1));
            transaction.commit();
            return result;
        }
        bool inserted = false;
        if (stored.empty()) {
            inserted =
                !db.run("INSERT INTO records (class_id, language, first_name, second_name, "
                        "record, updated) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (class_id, "
                        "language, first_name, second_name) DO NOTHING RETURNING id",
                        {class_id, language, Blob{first}, Blob{second}, record_blob(mine), now})
                     .empty();
            // Another server made the pupil's record meanwhile: this change joins it.
            if (!inserted) stored = db.run(select, key);
        }
        if (inserted) {
            result.record = mine;
        } else {
            result.record =
                merge_player_records(base, mine, record_from(column_text(stored.at(0), 1)));
            db.run("UPDATE records SET record = ?, updated = ? WHERE id = ?",
                   {record_blob(result.record), now, column_number(stored[0], 0)});
        }
        for (const JournalLine& line : lines) {
            const JournalEntry& e = line.entry;
            db.run("INSERT INTO journal (class_id, language, change_id, line, time, first_name, "
                   "second_name, module, scene, item, answer, typed, try_number, outcome) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {class_id, language, change_id, line.line, e.time, e.first_name, e.second_name,
                    e.module, int64_t{e.scene}, int64_t{e.item}, e.answer, e.typed,
                    int64_t{e.try_number}, std::string(outcome_name(e.outcome))});
        }
        transaction.commit();
        return result;
    });
}
