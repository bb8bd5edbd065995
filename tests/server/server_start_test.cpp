// SPDX-License-Identifier: GPL-3.0-or-later
// The server's start: its command line, the teacher's password, the database kept from one
// run to the next, and two servers sharing one database.
#include "server_fixture.h"

#include "support/scratch_files.h"
#include "support/shell_command.h"
#include "support/whole_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Builds a shell line for a run that is expected to end by itself. `more` comes after the usual
// options, so a case can repeat --web or --course and have its own value count. Standard error is
// joined to the output, so a refusal is found on either stream.
std::string server_command(const fs::path& folder, const std::string& more) {
    return std::string(PARLASO_SERVER) + " --listen 127.0.0.1 --port 0 --course " +
           bundled_course() + " --web " + (folder / "web").string() + " --data " +
           (folder / "data").string() + " " + more + " < /dev/null 2>&1";
}

// Asking for information ends with status 0 and a wrong command line with 2, apart from the 1 of a
// server that understood its options but could not start.
TEST(ServerStart, CommandLine) {
    const ShellRun version = run_shell(std::string(PARLASO_SERVER) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("parlaso-server (Parlaso) ") + PARLASO_VERSION + "\n");
    const ShellRun help = run_shell(std::string(PARLASO_SERVER) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--teacher-password-file"), std::string::npos);
    // In turn: an option without its value, a port above 65535, an unknown option, a certificate
    // without its key, and two storages at once.
    for (const char* wrong : {"--port", "--port 70000", "--colour red", "--tls-cert x.pem",
                              "--data a --database postgresql:///x"}) {
        const ShellRun run = run_shell(std::string(PARLASO_SERVER) + " " + wrong + " 2>&1");
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_NE(run.out.find("usage:"), std::string::npos) << wrong;
    }
}

TEST(ServerStart, RefusesToStartWithoutWhatItNeeds) {
    const fs::path folder = fresh_folder("start_refusals");
    write_fixture_web(folder / "web");
    // Seven characters and a newline make 8 bytes, so this is refused as too short only when the
    // line end is not counted as part of the password.
    write_file(folder / "short", "seven77\n");
    struct Case {
        // `more` is added to the command and `said` must appear in the output. The last two rows
        // give no password file either, yet expect the complaint about the pages or the course, so
        // those must be checked before the password.
        std::string more, said;
    } cases[] = {
        {"", "--teacher-password-file"},
        {"--teacher-password-file " + (folder / "short").string(), "at least 8"},
        {"--teacher-password-file " + (folder / "none").string(), "cannot read"},
        {"--web " + (folder / "nothing").string(), "no browser build"},
        {"--course " + (folder / "nothing").string(), "no course"},
    };
    for (const Case& c : cases) {
        const ShellRun run = run_shell(server_command(folder, c.more));
        EXPECT_EQ(run.status, 1) << c.more;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.more << ": " << run.out;
    }
}

// Three runs use one data folder: the first fills it, the second must find the password, the class
// and the record again, and the third must refuse it once its schema number is raised.
TEST(ServerStart, KeepsEverythingFromOneRunToTheNextAndRefusesANewerSchema) {
    const fs::path folder = fresh_folder("start_again");
    write_fixture_web(folder / "web");
    const std::vector<std::string> site = {"--course", bundled_course(), "--web",
                                           (folder / "web").string()};
    const std::string data = (folder / "data").string();
    std::string code;
    const PlayerRecord record = pupil_record("LENA", "BERG");
    {
        ServerProcess server(folder / "first", data, {site});
        ASSERT_TRUE(server.ready()) << server.log();
        auto client = server.client();
        const TeacherSession teacher = sign_in(*client, "correct horse battery");
        code = make_class(*client, teacher, "3A");
        // Base and own record are the same here, so the change carries no difference; the record
        // must still be stored, as the second run reads it back byte for byte.
        ASSERT_EQ(send_change(*client, code, "c1", change_body(record, record))->status, 200);
        // stop() gives 128 + the signal for a process the signal killed, which would be 143 here;
        // 0 means the server caught SIGTERM and ended in order.
        EXPECT_EQ(server.stop(SIGTERM), 0);
    }
    // The mask drops the special bits; what is left must be exactly 0700, so no other account on
    // the machine can read the pupils' data.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    // Started again without a password file: the stored password opens the page.
    const std::string command = std::string(PARLASO_SERVER) +
                                " --listen 127.0.0.1 --port 0 --course " + bundled_course() +
                                " --web " + (folder / "web").string() + " --data " + data;
    {
        ServerStart start{site};
        start.password_file = false;
        ServerProcess server(folder / "second", data, start);
        ASSERT_TRUE(server.ready()) << server.log();
        auto client = server.client();
        const TeacherSession teacher = sign_in(*client, "correct horse battery");
        // A token shows that the sign-in worked, which without a password file can only come from
        // the password kept in the data folder.
        ASSERT_FALSE(teacher.csrf.empty());
        auto file = client->Get(("/api/c/" + code + "/players/ENGLISH.USR").c_str());
        EXPECT_EQ(file->body, record_bytes(record));
    }
    // Opened directly once the second server has gone with its block, and closed again before the
    // next start, so that no two processes hold the database.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/classroom.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const ShellRun newer = run_shell(command + " < /dev/null 2>&1");
    EXPECT_EQ(newer.status, 1);
    EXPECT_NE(newer.out.find("newer parlaso-server"), std::string::npos) << newer.out;
}

// The browser build writes compressed copies beside its files: each goes to a browser that
// accepts it, brotli first, and the answer says that it depends on Accept-Encoding.
TEST(ServerStart, SendsThePagesCompressedCopiesToBrowsersThatAcceptThem) {
    const fs::path folder = fresh_folder("start_compressed");
    write_fixture_web(folder / "web");
    // The copies are plain words, not real compressed data, so each body tells which file was
    // sent.
    write_file(folder / "web" / "parlas.js.gz", "the gzip copy");
    write_file(folder / "web" / "parlas.js.br", "the brotli copy");
    write_file(folder / "web" / "parlas.wasm", "the program");
    write_file(folder / "web" / "parlas.wasm.gz", "the program, gzip");
    ServerProcess server(folder / "server", (folder / "data").string(),
                         {{"--course", bundled_course(), "--web", (folder / "web").string()}});
    ASSERT_TRUE(server.ready()) << server.log();
    auto client = server.client();
    // Otherwise the client would try to unpack these words because of their Content-Encoding.
    client->set_decompress(false);  // the bytes as they were sent
    const std::string plain = "// the game\n";
    struct Case {
        // A q of 0 forbids a coding and * stands for whatever is not named: "*, br;q=0" rules out
        // brotli and leaves gzip. parlas.wasm has no .br, so "br" alone gets the plain file. Vary
        // is expected even then, or a shared cache could hand one browser's copy to another.
        const char *path, *accept, *body, *encoding, *vary;
    } cases[] = {
        {"/parlas.js", "gzip, deflate, br", "the brotli copy", "br", "Accept-Encoding"},
        {"/parlas.js", "GZIP", "the gzip copy", "gzip", "Accept-Encoding"},
        {"/parlas.js", "br;q=0, gzip;q=0.5", "the gzip copy", "gzip", "Accept-Encoding"},
        {"/parlas.js", "*", "the brotli copy", "br", "Accept-Encoding"},
        {"/parlas.js", "*, br;q=0", "the gzip copy", "gzip", "Accept-Encoding"},
        {"/parlas.js", "identity", plain.c_str(), "", "Accept-Encoding"},
        {"/parlas.js", "", plain.c_str(), "", "Accept-Encoding"},
        {"/parlas.wasm", "br", "the program", "", "Accept-Encoding"},
        {"/parlas.wasm", "br, gzip", "the program, gzip", "gzip", "Accept-Encoding"},
    };
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (*c.accept) headers.emplace("Accept-Encoding", c.accept);
        auto got = client->Get(c.path, headers);
        ASSERT_TRUE(got) << c.path;
        EXPECT_EQ(got->status, 200) << c.path << " " << c.accept;
        EXPECT_EQ(got->body, c.body) << c.path << " " << c.accept;
        EXPECT_EQ(got->get_header_value("Content-Encoding"), c.encoding)
            << c.path << " " << c.accept;
        EXPECT_EQ(got->get_header_value("Vary"), c.vary) << c.path << " " << c.accept;
        // The type stays that of the file asked for, not of the compressed copy that was sent.
        EXPECT_EQ(got->get_header_value("Content-Type"), std::string(c.path) == "/parlas.js"
                                                             ? "text/javascript; charset=utf-8"
                                                             : "application/wasm");
    }
}

// HTTPS with a certificate of its own; the session cookie is then only ever sent over TLS.
TEST(ServerStart, ServesHttpsWithACertificate) {
    const fs::path folder = fresh_folder("start_tls");
    write_fixture_web(folder / "web");
    // The key has no passphrase (-nodes), since nobody is there to type one when the server
    // starts.
    const ShellRun made =
        run_shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
                  (folder / "key.pem").string() + " -out " + (folder / "cert.pem").string() +
                  " > /dev/null 2>&1");
    ASSERT_EQ(made.status, 0) << "openssl makes the test's certificate";
    ServerStart start{{"--course", bundled_course(), "--web", (folder / "web").string(),
                       "--tls-cert", (folder / "cert.pem").string(), "--tls-key",
                       (folder / "key.pem").string()}};
    start.scheme = "https";
    ServerProcess server(folder / "run", (folder / "data").string(), start);
    ASSERT_TRUE(server.ready()) << server.log();
    httplib::SSLClient client("127.0.0.1", server.port());
    // A self-signed certificate is its own authority, so full verification can stay on.
    client.set_ca_cert_path((folder / "cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto page = client.Get("/");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    auto login = client.Post("/teacher/login", httplib::Params{{"password", start.password}});
    ASSERT_TRUE(login);
    EXPECT_NE(login->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    httplib::Client plain("127.0.0.1", server.port());
    auto refused = plain.Get("/");
    // Plain HTTP on the TLS port may fail outright or get an error answer; both count as refused,
    // a page does not.
    EXPECT_TRUE(!refused || refused->status != 200);
}

class TwoServers : public ::testing::TestWithParam<Backend> {};

// Two servers on one database, as a district runs them behind a proxy: four tablets of one
// pupil send their changes to either server, and each resends some of them to the other.
TEST_P(TwoServers, ServeOneClassWithoutLoss) {
    const fs::path folder = fresh_folder(std::string("two_servers_") +
                                         (GetParam() == Backend::sqlite ? "sqlite" : "pg"));
    write_fixture_web(folder / "web");
    // Declared before the servers so that it is destroyed after them: the cluster must outlive
    // both.
    std::unique_ptr<PostgresCluster> cluster;
    std::string storage = (folder / "data").string();
    if (GetParam() == Backend::postgresql) {
        cluster = std::make_unique<PostgresCluster>();
        if (!cluster->started()) GTEST_FAIL() << cluster->failure();
        storage = cluster->url("district");
    }
    const std::vector<std::string> site = {"--course", bundled_course(), "--web",
                                           (folder / "web").string()};
    // Each constructor waits for its server's address, so the first is up before the second opens
    // the same storage. Their run folders differ; the database is what they share.
    ServerProcess a(folder / "a", storage, {site});
    ServerProcess b(folder / "b", storage, {site});
    ASSERT_TRUE(a.ready()) << a.log();
    ASSERT_TRUE(b.ready()) << b.log();
    auto teacher_client = a.client();
    const std::string code =
        make_class(*teacher_client, sign_in(*teacher_client, "correct horse battery"), "5C");
    ASSERT_FALSE(code.empty());

    constexpr int TABLETS = 4, CHANGES = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> tablets;
    for (int t = 0; t < TABLETS; ++t) {
        // `t` is copied because the loop changes it while the threads run; what is taken by
        // reference lives until the joins below.
        tablets.emplace_back([&, t] {
            auto to_a = a.client(), to_b = b.client();
            PlayerRecord base = pupil_record("MIA", "ROSS");
            for (int n = 0; n < CHANGES; ++n) {
                PlayerRecord mine = base;
                // Each tablet adds 1 to its own base, which may lag behind the others. The total
                // comes out right only if the server adds the difference: with 7 stored, a base of
                // 5 and a 6 sent must give 8, not 6.
                mine.items_presented += 1;
                const JournalEntry answer = answer_of(
                    "MIA", "ROSS", "the cat", "t" + std::to_string(t) + "n" + std::to_string(n),
                    AnswerOutcome::wrong);
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(n);
                const std::string body = change_body(base, mine, {answer});
                // Tablet 0 starts with b, then a; tablet 1 the other way round, so both servers
                // take changes at the same time.
                auto& first = (n + t) % 2 ? to_a : to_b;
                auto& other = (n + t) % 2 ? to_b : to_a;
                auto sent = send_change(*first, code, id, body);
                if (!sent || sent->status != 200) {
                    ++failures;
                    continue;
                }
                // The answer holds the merged record, and the next change must start from it.
                base = record_of(sent->body);
                // For n = 0, 3, ... 18, that is 7 repeats a tablet and 28 in all. They go to the
                // server that did not take the change, which can know the id only through the
                // database.
                if (n % 3 == 0) {
                    auto again = send_change(*other, code, id, body);
                    if (!again || again->get_header_value("Parlaso-Change") != "duplicate")
                        ++failures;
                }
            }
        });
    }
    for (std::thread& tablet : tablets) tablet.join();
    EXPECT_EQ(failures, 0) << a.log() << b.log();
    auto file = b.client()->Get(("/api/c/" + code + "/players/ENGLISH.USR").c_str());
    ASSERT_EQ(file->body.size(), size_t{PLAYER_RECORD_SIZE});
    // Exactly 80: fewer means a lost change, more means a repeat counted twice.
    EXPECT_EQ(record_of(file->body).items_presented, TABLETS * CHANGES);
    auto client = a.client();
    const TeacherSession teacher = sign_in(*client, "correct horse battery");
    auto journal = client->Get(("/teacher/classes/" + code + "/ENGLISH.ANS").c_str(),
                               teacher_headers(teacher));
    size_t lines = 0;
    for (char c : journal->body) lines += c == '\n';
    // Two lines besides the 80 answers make 82; the 28 repeats must add none.
    EXPECT_EQ(lines, size_t{2 + TABLETS * CHANGES});
}

// The backend's name ends the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, TwoServers,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return backend_name(info.param); });

}  // namespace
