// PostgreSQL through libpq: text parameters, bytes as binary ones, `?` turned into $1, $2, ...
#include "database.h"

#include <libpq-fe.h>

#include <cstring>

namespace {

// Runs the server's SQL over one libpq connection and hands rows back as strings. run() is the
// centre: it lays the parameters out in parallel arrays, renumbers the placeholders, executes, and
// turns a bad status into a DatabaseError that also says whether a second try may help. The
// constructor, begin() and lock_schema() go through run() too, so their failures look the same.
// dialect() and for_update() supply the SQL text that differs from one database to another.
constexpr Oid BYTEA_OID = 17;

// The statement with PostgreSQL's numbered placeholders. A `?` inside a quoted literal stays.
std::string numbered_placeholders(const std::string& sql) {
    std::string out;
    int number = 0;
    bool quoted = false;
    for (char c : sql) {
        // A doubled quote flips this twice, so the `?` in 'it''s ?' still counts as quoted. `a = ?
        // AND b = '?'` becomes `a = $1 AND b = '?'`.
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted)
            out += "$" + std::to_string(++number);
        else
            out += c;
    }
    return out;
}

std::string replace_all(std::string text, const std::string& word, const std::string& with) {
    // The search resumes at the start of the inserted text, so `with` must not contain `word`, nor
    // may `word` be empty: the loop would not end.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
        text.replace(at, word.size(), with);
    return text;
}

// Owns one PGresult, so that run() frees it on return and on throw alike. Copying is off because
// two owners would clear it twice.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return result_; }

private:
    PGresult* result_;
};

std::string column_bytes(PGresult* result, int row, int column) {
    const char* text = PQgetvalue(result, row, column);
    // Results arrive in text form, in which a bytea value is escaped and has to be decoded; other
    // types are copied as they stand.
    if (PQftype(result, column) != BYTEA_OID)
        return std::string(text, static_cast<size_t>(PQgetlength(result, row, column)));
    size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    if (bytes == nullptr) throw DatabaseError("PostgreSQL: out of memory");
    std::string out(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return out;
}

// SQLSTATE classes worth a second try: serialization failures, deadlocks, lost connections.
bool worth_retrying(const char* state) {
    // Errors that libpq raises itself, such as a broken connection, carry no SQLSTATE. Of those
    // with one, 40001 passes the test below and 23505, a duplicate key, does not.
    if (state == nullptr) return true;
    return std::strncmp(state, "40", 2) == 0 || std::strncmp(state, "08", 2) == 0 ||
           std::strncmp(state, "57P", 3) == 0;
}

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it.
            std::string why = PQerrorMessage(connection_);
            PQfinish(connection_);
            connection_ = nullptr;
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw DatabaseError(
                "cannot reach the database " + database_for_messages(url) + ": " + why, true);
        }
        try {
            // Without this, notices such as the one for a table that already exists would go to
            // stderr through libpq's default handler.
            run("SET client_min_messages TO warning", {});
        } catch (const DatabaseError&) {
            // The destructor does not run for a half-made object.
            PQfinish(connection_);
            throw;
        }
    }
    ~PostgresDatabase() override { PQfinish(connection_); }

    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
        // Sized once and not resized: `values` points into these strings until PQexecParams has
        // returned.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0), formats(params.size(), 0);
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*number);
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                texts[i] = *text;
            } else if (const auto* blob = std::get_if<Blob>(&params[i])) {
                texts[i] = blob->bytes;
                formats[i] = 1;
            } else {
                // The pointer stays null, which libpq sends as NULL. An empty string has a pointer
                // and stays an empty string.
                continue;
            }
            values[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        const std::string statement = numbered_placeholders(sql);
        // With no parameter types given, the server infers them from the statement. The last 0
        // asks for text results, the form column_bytes() expects.
        Result result(PQexecParams(connection_, statement.c_str(), static_cast<int>(params.size()),
                                   nullptr, values.data(), lengths.data(), formats.data(), 0));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            std::string why = PQerrorMessage(connection_);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw DatabaseError("PostgreSQL: " + why, worth_retrying(state));
        }
        std::vector<SqlRow> rows;
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(result.get()); ++c) {
                if (PQgetisnull(result.get(), r, c))
                    row.emplace_back();
                else
                    row.emplace_back(column_bytes(result.get(), r, c));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // Comes before lock_schema(), whose lock lasts until the transaction ends; outside one it
    // would be gone with its own statement.
    void begin() override { run("BEGIN", {}); }
    // Two servers starting at once on one database: one migrates, the other waits.
    void lock_schema() override { run("SELECT pg_advisory_xact_lock(72710331)", {}); }
    std::string dialect(const std::string& sql) const override {
        return replace_all(
            replace_all(sql, "{ID}", "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"), "{BLOB}",
            "BYTEA");
    }
    const char* for_update() const override { return " FOR UPDATE"; }
    bool healthy() const override {
        // Reads libpq's own view of the connection and sends nothing, so a link that broke while
        // idle may not show until the next statement.
        return connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK &&
               PQtransactionStatus(connection_) != PQTRANS_UNKNOWN;
    }

private:
    PGconn* connection_;
};

}  // namespace

std::unique_ptr<Database> open_postgresql(const std::string& url) {
    return std::make_unique<PostgresDatabase>(url);
}
