/*
 * Runs the programs that the server tests need as real processes and speaks to the server over
 * loopback HTTP. PostgresCluster sets up a cluster in a temporary folder through shell commands
 * and gives its URL; ServerProcess starts the server on such a URL or on an SQLite folder and
 * reads the port from its output. The free functions play the teacher and the pupils: sign_in()
 * has to come before make_class(), whose result is the code that send_change() needs. Failures are
 * mostly reported as empty or negative values, so callers have to check them.
 */
#include "server_fixture.h"

#include "support/shell_command.h"
#include "support/whole_files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the server the
// tests' own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* PG_BIN = "/usr/lib/postgresql/15/bin";

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// pg_ctl on the cluster in `folder`, run as the postgres user.
std::string pg_ctl(const std::string& folder) {
    // PostgreSQL's server programs refuse to run as root, and runuser needs root to change the
    // user.
    return std::string("runuser -u postgres -- ") + PG_BIN + "/pg_ctl -D " +
           shell_quoted(folder + "/data");
}

// Listening on a Unix socket in the folder only; a commit reaches the disk only when durable.
std::string start_options(const std::string& folder, bool durable) {
    // The folder stands unquoted inside the -o string, which works because mkdtemp adds only
    // letters and digits. With -w, pg_ctl waits for the start, so its exit status tells whether
    // the cluster is up.
    return " -o \"-k " + folder + " -c listen_addresses=''" + (durable ? "" : " -c fsync=off") +
           "\" -l " + shell_quoted(folder + "/log") + " -w start > /dev/null 2>&1";
}

}  // namespace

// Does not throw: the outcome is in started_ and failure_.
PostgresCluster::PostgresCluster(bool durable) : durable_(durable) {
    // An array and not a pointer to a literal, because mkdtemp writes the name over the X's.
    char pattern[] = "/tmp/parlaso-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure_ = "cannot make a folder for the cluster";
        return;
    }
    folder_ = pattern;
    // mkdtemp makes the folder for its creator alone, so it has to be handed to postgres before
    // initdb can write there. Each step runs only if the one before succeeded.
    const std::string setup = "chown postgres " + shell_quoted(folder_) +
                              " && runuser -u postgres -- " + PG_BIN + "/initdb -D " +
                              shell_quoted(folder_ + "/data") + " -A trust -U parlaso > " +
                              shell_quoted(folder_ + "/initdb.log") + " 2>&1 && " +
                              pg_ctl(folder_) + start_options(folder_, durable_);
    const ShellRun run = run_shell(setup);
    started_ = run.status == 0;
    if (!started_)
        failure_ = "cannot start PostgreSQL (is postgresql-15 installed, are we root?): " +
                   run_shell("cat " + shell_quoted(folder_ + "/initdb.log") + " " +
                             shell_quoted(folder_ + "/log") + " 2>&1")
                       .out;
}

PostgresCluster::~PostgresCluster() {
    // The folder's name is empty only when mkdtemp failed, and then there is nothing to stop or
    // remove.
    if (folder_.empty()) return;
    if (started_) run_shell(pg_ctl(folder_) + " -m immediate -w stop > /dev/null 2>&1");
    std::error_code error;
    fs::remove_all(folder_, error);
}

// An immediate stop skips the shutdown checkpoint, so the next start goes through crash recovery.
bool PostgresCluster::restart() {
    started_ = run_shell(pg_ctl(folder_) + " -m immediate -w stop > /dev/null 2>&1").status == 0 &&
               run_shell(pg_ctl(folder_) + start_options(folder_, durable_)).status == 0;
    return started_;
}

// The postgres database comes with a new cluster; others are created here. Asked again for the
// same name, CREATE DATABASE fails, its message is dropped, and the URL still holds.
std::string PostgresCluster::url(const std::string& name) {
    if (name != "postgres") psql("CREATE DATABASE " + name);
    return "postgresql:///" + name + "?host=" + folder_ + "&user=parlaso";
}

// Returns bare values without headers or padding; an error message comes back in the same string.
std::string PostgresCluster::psql(const std::string& sql, const std::string& database) {
    return run_shell("psql -X -q -t -A -h " + shell_quoted(folder_) + " -U parlaso -d " + database +
                     " -c " + shell_quoted(sql) + " 2>&1")
        .out;
}

ServerProcess::ServerProcess(const fs::path& folder, const std::string& storage,
                             const ServerStart& start)
    : folder_(folder) {
    fs::create_directories(folder);
    // Port 0 lets the system choose a free port. The caller's arguments are added last, so a
    // --port of theirs follows this one.
    std::vector<std::string> args = {PARLASO_SERVER, "--listen", "127.0.0.1", "--port", "0"};
    if (start.password_file) {
        write_file(folder / "password", start.password + "\n");
        args.insert(args.end(), {"--teacher-password-file", (folder / "password").string()});
    }
    const bool postgresql = storage.rfind("postgresql:", 0) == 0;
    args.insert(args.end(), {postgresql ? "--database" : "--data", storage});
    args.insert(args.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change from here until the
    // spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating matters: an address left by an earlier process in the same folder would be taken
    // for this one's.
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "server.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "server.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Ready once it has printed the teacher's address, or given up when it ended.
    const std::regex address("The teacher opens: " + start.scheme +
                             R"(://127\.0\.0\.1:([0-9]+)/teacher)");
    while (pid_ > 0) {
        std::smatch found;
        const std::string said = out();
        if (std::regex_search(said, found, address)) {
            port_ = std::stoi(found[1]);
            return;
        }
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the server runs. Once it has been reaped, pid_ is
        // cleared so that stop() cannot signal a number that may belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServerProcess::~ServerProcess() {
    stop(SIGKILL);
}

// Returns the exit code, 128 plus the signal that ended the process (137 for SIGKILL), or -1 when
// none is running. It waits for the end, so a second call or the destructor finds nothing left to
// do.
int ServerProcess::stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::out() const {
    return read_whole_file(folder_ / "server.out");
}

std::string ServerProcess::log() const {
    return read_whole_file(folder_ / "server.err");
}

// The client keeps the port of this moment; a server started again on another port needs a new
// one.
std::unique_ptr<httplib::Client> ServerProcess::client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(30, 0);
    return client;
}

void write_fixture_web(const fs::path& folder) {
    write_file(folder / "index.html",
               "<!doctype html>\n<html><head><title>Parlaso</title></head><body>"
               "<script src=\"parlas.js\"></script></body></html>\n");
    write_file(folder / "parlas.js", "// the game\n");
}

std::string bundled_course() {
    return std::string(PARLASO_BUILD_DIR) + "/course";
}

TeacherSession sign_in(httplib::Client& client, const std::string& password) {
    TeacherSession session;
    auto login = client.Post("/teacher/login", httplib::Params{{"password", password}});
    if (!login || login->status != 303) return session;
    const std::string set_cookie = login->get_header_value("Set-Cookie");
    // Keeps name and value and drops the attributes: "a=b; Path=/" becomes "a=b".
    session.cookie = set_cookie.substr(0, set_cookie.find(';'));
    auto home = client.Get("/teacher", teacher_headers(session));
    static const std::regex csrf("name=\"csrf\" value=\"([0-9a-f]+)\"");
    std::smatch found;
    // If the page has no token, the session has its cookie but an empty csrf.
    if (home && std::regex_search(home->body, found, csrf)) session.csrf = found[1];
    return session;
}

httplib::Headers teacher_headers(const TeacherSession& teacher) {
    return {{"Cookie", teacher.cookie}};
}

std::string make_class(httplib::Client& client, const TeacherSession& teacher,
                       const std::string& name) {
    auto made = client.Post("/teacher/classes", teacher_headers(teacher),
                            httplib::Params{{"name", name}, {"csrf", teacher.csrf}});
    if (!made || made->status != 303) return {};
    const std::string location = made->get_header_value("Location");
    // The code is the last part of the redirect's path: /teacher/classes/ABCDEF gives ABCDEF.
    return location.substr(location.rfind('/') + 1);
}

PlayerRecord pupil_record(const std::string& first, const std::string& second) {
    // Zeroed first, so a name cut at PLAYER_NAME_SIZE - 1 still ends in a zero.
    PlayerRecord record{};
    std::strncpy(record.first_name, first.c_str(), PLAYER_NAME_SIZE - 1);
    std::strncpy(record.second_name, second.c_str(), PLAYER_NAME_SIZE - 1);
    return record;
}

std::string record_bytes(const PlayerRecord& record) {
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

PlayerRecord record_of(const std::string& bytes) {
    PlayerRecord record{};
    // Too few bytes give an empty record; of a longer file only the first record is read.
    if (bytes.size() >= PLAYER_RECORD_SIZE)
        decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()), record);
    return record;
}

JournalEntry answer_of(const std::string& first, const std::string& second,
                       const std::string& answer, const std::string& typed, AnswerOutcome outcome) {
    JournalEntry entry;
    // A fixed time lets a test encode the same entry again and compare it with the stored line
    // byte for byte.
    entry.time = "2027-03-01T09:30:05Z";
    entry.first_name = first;
    entry.second_name = second;
    entry.module = "HOUSE";
    entry.scene = 1;
    entry.item = 1;
    entry.answer = answer;
    entry.typed = typed;
    entry.outcome = outcome;
    return entry;
}

std::string change_body(const PlayerRecord& base, const PlayerRecord& mine,
                        const std::vector<JournalEntry>& answers) {
    // Base, new record, then the journal lines; without answers the body is exactly two records
    // long.
    std::string body = record_bytes(base) + record_bytes(mine);
    for (const JournalEntry& entry : answers) body += encode_journal_line(entry);
    return body;
}

httplib::Result send_change(httplib::Client& client, const std::string& code,
                            const std::string& change_id, const std::string& body,
                            const std::string& language) {
    // Id and language go into the address as given, so a test can pass odd ones. Repeating an id
    // makes the change a resend.
    return client.Put(
        ("/api/c/" + code + "/changes/" + change_id + "?language=" + language).c_str(), body,
        "application/octet-stream");
}
