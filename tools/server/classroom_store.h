// SPDX-License-Identifier: GPL-3.0-or-later
// What the class server keeps, in either database: the classes, their players' records and
// answers journals, the changes already applied, the teacher's account and sessions.
#pragma once

#include "database.h"

#include "formats/answer_journal.h"
#include "formats/player_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The schema's version that this server writes; a database of a later one is refused.
constexpr int SCHEMA_VERSION = 1;

struct ClassInfo {
    int64_t id = 0;
    std::string name;  // UTF-8, as the teacher typed it
    std::string code;  // what the pupils' address ends with: /c/CODE
};

// An answers journal line as the page sent it, with what the server reads out of it.
struct JournalLine {
    std::string line;  // the journal's own encoded line, without its line feed
    JournalEntry entry;
};

struct ChangeResult {
    PlayerRecord record;     // the record now stored, the change merged in
    bool duplicate = false;  // the change had been applied before: nothing was added again
};

class ClassroomStore {
public:
    explicit ClassroomStore(DatabasePool& pool) : pool_(pool) {}

    // Creates the tables or brings them up to this version; false with the reason when the
    // database is of a newer version or cannot be changed.
    bool migrate(std::string& why);

    std::optional<std::string> teacher_password_hash();
    void set_teacher_password_hash(const std::string& hash);

    void add_session(const std::string& token_hash, const std::string& csrf, int64_t expires);
    // The session's CSRF token while the session lasts.
    std::optional<std::string> session_csrf(const std::string& token_hash, int64_t now);
    void drop_session(const std::string& token_hash);

    // A new class with a fresh code made by `make_code` (asked again should it be taken).
    ClassInfo add_class(const std::string& name, const std::function<std::string()>& make_code);
    std::vector<ClassInfo> classes();
    std::optional<ClassInfo> class_by_code(const std::string& code);
    std::vector<std::string> class_languages(int64_t class_id);

    // The class's player file of a language: its records in the order the players first got
    // one, 668 bytes each, as a shared folder's LANGUAGE.USR holds them.
    std::string player_file(int64_t class_id, const std::string& language);
    // The class's answers journal of a language as a file, handed over in pieces.
    void journal_file(int64_t class_id, const std::string& language,
                      const std::function<void(const std::string&)>& sink);

    // Applies a page's change once: `mine` merged with the stored record as two windows'
    // records are merged (`base` is the record the page started from), its journal lines
    // appended. A change id seen before adds nothing and answers the stored record.
    ChangeResult apply_change(int64_t class_id, const std::string& language,
                              const std::string& change_id, const PlayerRecord& base,
                              const PlayerRecord& mine, const std::vector<JournalLine>& lines);

private:
    DatabasePool& pool_;
};

// The name fields of a record as the database keys them: the bytes before the terminator.
std::string record_name_key(const char (&field)[PLAYER_NAME_SIZE]);
