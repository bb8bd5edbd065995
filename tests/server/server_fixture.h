// The class server as the tests meet it: the built parlaso-server started as a child process
// on a free loopback port, on SQLite or on a PostgreSQL cluster of the test's own, and driven
// over HTTP.
#pragma once

#include "formats/answer_journal.h"
#include "formats/player_record.h"

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A PostgreSQL 15 cluster in a temporary folder, reached through a Unix socket only, run by
// the unprivileged postgres user; stopped and removed when the object goes. Tests run it
// without fsync; a durable one writes every commit to the disk, as a school's would.
class PostgresCluster {
public:
    explicit PostgresCluster(bool durable = false);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    bool started() const { return started_; }
    const std::string& failure() const { return failure_; }
    // postgresql://... for the database `name`, made on first use.
    std::string url(const std::string& name = "postgres");
    // Runs SQL with psql; its output.
    std::string psql(const std::string& sql, const std::string& database = "postgres");
    // Stops the cluster at once, as a crash would (every connection cut), and starts it again;
    // false when it did not come back.
    bool restart();

private:
    std::string folder_;
    bool durable_;
    bool started_ = false;
    std::string failure_;
};

enum class Backend { sqlite, postgresql };
inline const char* backend_name(Backend backend) {
    return backend == Backend::sqlite ? "SQLite" : "PostgreSQL";
}
inline void PrintTo(Backend backend, std::ostream* out) {
    *out << backend_name(backend);
}

struct ServerStart {
    std::vector<std::string> arguments;  // besides --port 0, --listen and the storage
    std::string password = "correct horse battery";
    bool password_file = true;  // else the server takes the password it stored before
    std::string scheme = "http";
};

class ServerProcess {
public:
    // Starts the server in `folder` and waits until it says its address. `storage` is a
    // PostgreSQL URL or the SQLite data folder.
    ServerProcess(const std::filesystem::path& folder, const std::string& storage,
                  const ServerStart& start = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::unique_ptr<httplib::Client> client() const;
    // Ends it with `signal` and waits; its exit status (or 128 + the signal).
    int stop(int signal = 15);
    // What it wrote on its standard output and error so far.
    std::string out() const;
    std::string log() const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A minimal browser build: the page the server hands to a class.
void write_fixture_web(const std::filesystem::path& folder);
// The built bundled course.
std::string bundled_course();

// The teacher signed in: the session's cookie and CSRF token.
struct TeacherSession {
    std::string cookie;  // "parlaso_session=..."
    std::string csrf;
};
TeacherSession sign_in(httplib::Client& client, const std::string& password);
// Makes a class and answers its code.
std::string make_class(httplib::Client& client, const TeacherSession& teacher,
                       const std::string& name);
httplib::Headers teacher_headers(const TeacherSession& teacher);

// A pupil's record with the two names (code page 850 bytes).
PlayerRecord pupil_record(const std::string& first, const std::string& second);
std::string record_bytes(const PlayerRecord& record);
PlayerRecord record_of(const std::string& bytes);
JournalEntry answer_of(const std::string& first, const std::string& second,
                       const std::string& answer, const std::string& typed, AnswerOutcome outcome);
// A change's body: the record the page started from, its own, the journal lines.
std::string change_body(const PlayerRecord& base, const PlayerRecord& mine,
                        const std::vector<JournalEntry>& answers = {});
httplib::Result send_change(httplib::Client& client, const std::string& code,
                            const std::string& change_id, const std::string& body,
                            const std::string& language = "ENGLISH");
