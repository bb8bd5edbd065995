// SPDX-License-Identifier: GPL-3.0-or-later
// The class server driven over loopback HTTP, on SQLite and on PostgreSQL alike: the pupils'
// sync, the teacher's page, and what a hostile request gets.
#include "server_fixture.h"

#include "report/report.h"
#include "support/scratch_files.h"
#include "support/whole_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The parameter picks the backend, and each test runs once for each. cluster_ stays null on
// SQLite, and database() and start() go by that null, not by the parameter.
class Classroom : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // GoogleTest adds a slash and the backend's name to the name of a parameterised test, so
        // the two runs of one test get folders of their own.
        folder_ = fresh_folder(std::string("classroom_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        write_fixture_web(folder_ / "web");
        if (GetParam() == Backend::postgresql) {
            cluster_ = std::make_unique<PostgresCluster>();
            // GTEST_FAIL returns from SetUp with a fatal failure, and GoogleTest then skips the
            // test's body, so no test runs without its cluster.
            if (!cluster_->started()) GTEST_FAIL() << cluster_->failure();
        }
    }

    // An empty string stands for SQLite; start() then puts the shared data folder in its place.
    std::string database() { return cluster_ ? cluster_->url() : ""; }

    // `name` gives the process a folder of its own for its output and password, while the storage
    // does not depend on it. `start` is taken by value, because the course and web arguments are
    // added to it.
    std::unique_ptr<ServerProcess> start(const std::string& name, ServerStart start = {},
                                         const std::string& course = bundled_course()) {
        start.arguments.insert(start.arguments.end(),
                               {"--course", course, "--web", (folder_ / "web").string()});
        // The processes of a test share one SQLite folder or one PostgreSQL database.
        const std::string db = database();
        return std::make_unique<ServerProcess>(
            folder_ / name, db.empty() ? (folder_ / "data").string() : db, start);
    }

    fs::path folder_;
    std::unique_ptr<PostgresCluster> cluster_;
};

// The empty `word` of a default FirstScene means that no scene was found.
struct FirstScene {
    std::string module;
    int scene = 0;
    std::string word;
};

// Takes the scene from the course itself, so that an answer built on it names a module, a scene
// and a word that the course has. Scenes without words are passed over; the caller has to check
// for an empty result.
FirstScene first_english_scene() {
    const CourseOutline outline = read_course_outline(bundled_course(), "ENGLISH");
    for (const ModuleOutline& module : outline.modules)
        for (const SceneLine& scene : module.scenes)
            if (!scene.words.empty()) return {module.name, scene.number, scene.words[0].word};
    return {};
}

// A change carries two records, the one the tablet started from and the one it reached, and what
// counts is the difference between them. Items presented go 0 to 12, then 12 to 17 on the second
// tablet. The first tablet's 12 to 15 then adds 3 to the stored 17, which makes 20 and not 15.
TEST_P(Classroom, SameNamesOnAnotherTabletFindOneRecordAndAResendCountsOnce) {
    auto server = start("one");
    ASSERT_TRUE(server->ready()) << server->log();
    auto client = server->client();
    const TeacherSession teacher = sign_in(*client, "correct horse battery");
    ASSERT_FALSE(teacher.csrf.empty());
    const std::string code = make_class(*client, teacher, "Class 2B");
    ASSERT_EQ(code.size(), 6u);

    // The first tablet: a new pupil, one scene played, one answer.
    const PlayerRecord empty = pupil_record("ROSA", "KLEIN");
    // `empty` is kept unchanged, as it is the base of the first change.
    PlayerRecord first = empty;
    first.items_presented = 12;
    first.items_correct = 10;
    first.progress[3] = 0x81;
    const JournalEntry wrong =
        answer_of("ROSA", "KLEIN", "the apple", "aple", AnswerOutcome::wrong);
    auto sent = send_change(*client, code, "tablet-a-1", change_body(empty, first, {wrong}));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_EQ(sent->get_header_value("Parlaso-Change"), "applied");

    // The second tablet finds her in the class's player file and plays on from it, while the
    // first plays another scene from where it was.
    auto file = client->Get(("/api/c/" + code + "/players/ENGLISH.USR").c_str());
    // No teacher's cookie goes with this request: the class code in the address is enough for the
    // pupils' player file. With one pupil in the class, the file is exactly one record long.
    ASSERT_TRUE(file);
    ASSERT_EQ(file->body.size(), size_t{PLAYER_RECORD_SIZE});
    const PlayerRecord found = record_of(file->body);
    EXPECT_EQ(found.items_presented, 12);
    PlayerRecord second = found;
    second.items_presented += 5;
    second.items_correct += 5;
    second.progress[7] = 0x81;
    // Built on `first`, not on `found`, so this record knows nothing of the second tablet's five
    // items or of progress[7].
    PlayerRecord first_again = first;
    first_again.items_presented += 3;
    first_again.progress[3] = 0x82;
    // This change has to arrive before tablet-a-2, so that the stored record has already moved on
    // from the base that the first tablet sends.
    ASSERT_EQ(send_change(*client, code, "tablet-b-1", change_body(found, second))->status, 200);
    auto merged = send_change(*client, code, "tablet-a-2", change_body(first, first_again));
    ASSERT_EQ(merged->status, 200);
    // A resend of a change already applied adds nothing and answers the same record.
    auto resent = send_change(*client, code, "tablet-a-2", change_body(first, first_again));
    ASSERT_EQ(resent->status, 200);
    // The id alone marks a resend. Had it been applied again, items_presented would be 23 in place
    // of 20 and the two bodies would differ.
    EXPECT_EQ(resent->get_header_value("Parlaso-Change"), "duplicate");
    EXPECT_EQ(resent->body, merged->body);

    const PlayerRecord now = record_of(merged->body);
    EXPECT_EQ(now.items_presented, 12 + 5 + 3);
    EXPECT_EQ(now.items_correct, 10 + 5);
    // The first tablet moved this entry from 0x81 to 0x82, and its new value stands. Entry 7 was
    // zero in both records it sent, so the second tablet's 0x81 is kept.
    EXPECT_EQ(now.progress[3], 0x82);
    EXPECT_EQ(now.progress[7], 0x81);
    auto usr = client->Get(("/teacher/classes/" + code + "/ENGLISH.USR").c_str(),
                           teacher_headers(teacher));
    ASSERT_EQ(usr->status, 200);
    // The whole file equals the one merged record, so neither the second tablet nor the resend
    // left a second record under the same names.
    EXPECT_EQ(usr->body, merged->body);
    auto ans = client->Get(("/teacher/classes/" + code + "/ENGLISH.ANS").c_str(),
                           teacher_headers(teacher));
    ASSERT_EQ(ans->status, 200);
    // Just one of the changes carried an answer, so the journal is its start and a single line,
    // byte for byte.
    EXPECT_EQ(ans->body, journal_start() + encode_journal_line(wrong));
}

// Follows two pupils' answers from the change to the teacher's pages, then asks for the same pages
// without a valid session, and last looks for secrets in the log. The log is read at the end so
// that it covers the requests before it.
TEST_P(Classroom, TheTeacherSeesEachPupilsAnswersAndOnlyTheTeacher) {
    auto server = start("one");
    ASSERT_TRUE(server->ready()) << server->log();
    auto client = server->client();
    const TeacherSession teacher = sign_in(*client, "correct horse battery");
    const std::string code = make_class(*client, teacher, "Les Hiboux");
    const FirstScene scene = first_english_scene();
    ASSERT_FALSE(scene.word.empty());
    for (const auto& [first, typed] :
         std::vector<std::pair<std::string, std::string>>{{"ANNA", "xyzzy"}, {"TOM", "pl"}}) {
        // The typed text picks the outcome: "pl" is stored as shown, "xyzzy" as wrong.
        JournalEntry entry = answer_of(first, "B", scene.word, typed,
                                       typed == "pl" ? AnswerOutcome::shown : AnswerOutcome::wrong);
        // answer_of() fills in module HOUSE and scene 1; they are replaced by the place where
        // scene.word really stands in the course.
        entry.module = scene.module;
        entry.scene = scene.scene;
        const PlayerRecord record = pupil_record(first, "B");
        // Base and new record are the same, so the change adds an answer and no progress. The ids
        // c-ANNA and c-TOM differ, as a shared id would make the second change a resend.
        ASSERT_EQ(
            send_change(*client, code, "c-" + first, change_body(record, record, {entry}))->status,
            200);
    }
    const std::string base = "/teacher/classes/" + code;
    auto report = client->Get((base + "/ENGLISH/report").c_str(), teacher_headers(teacher));
    ASSERT_EQ(report->status, 200);
    EXPECT_NE(report->body.find("ANNA B"), std::string::npos);
    EXPECT_NE(report->body.find("TOM B"), std::string::npos);
    EXPECT_NE(report->body.find("xyzzy"), std::string::npos);
    // The word is escaped before the search, because the page holds it in its HTML form.
    EXPECT_NE(report->body.find(html_escape(scene.word)), std::string::npos);
    auto csv = client->Get((base + "/ENGLISH/report.csv").c_str(), teacher_headers(teacher));
    ASSERT_EQ(csv->status, 200);
    EXPECT_NE(csv->body.find("ANNA"), std::string::npos);
    // The class's page in the teacher's language, with the class's address as a QR code.
    httplib::Headers french = teacher_headers(teacher);
    // The first choice is a regional French, and the page is expected to answer it with plain
    // "fr".
    french.emplace("Accept-Language", "fr-CH, fr;q=0.9, en;q=0.5");
    auto page = client->Get(base.c_str(), french);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("lang=\"fr\""), std::string::npos);
    EXPECT_NE(page->body.find("Journal des réponses"), std::string::npos);
    EXPECT_NE(page->body.find("<svg"), std::string::npos);

    // Nobody else reads any of it.
    for (const std::string& path :
         {base, base + "/ENGLISH/report", base + "/ENGLISH/report.csv", base + "/ENGLISH.USR",
          base + "/ENGLISH.ANS", std::string("/teacher/qr.svg")}) {
        // Two strangers are tried on each path: one with an empty cookie, and one with a session
        // value that no login gave out.
        for (const std::string& cookie :
             {std::string(), std::string("parlaso_session=") + std::string(64, 'a')}) {
            auto stranger = client->Get(path.c_str(), {{"Cookie", cookie}});
            ASSERT_TRUE(stranger);
            EXPECT_EQ(stranger->status, 303) << path;
            EXPECT_EQ(stranger->body.find("ANNA"), std::string::npos) << path;
        }
    }
    // After logging out, the old cookie opens nothing.
    auto out = client->Post("/teacher/logout", teacher_headers(teacher),
                            httplib::Params{{"csrf", teacher.csrf}});
    EXPECT_EQ(out->status, 303);
    // The same cookie opened this page before, so the 303 shows that the session ended on the
    // server and not just in the browser.
    EXPECT_EQ(client->Get(base.c_str(), teacher_headers(teacher))->status, 303);
    // Nothing secret reaches the log: no password, no session, no class code.
    const std::string log = server->log();
    EXPECT_EQ(log.find("correct horse"), std::string::npos);
    // "parlaso_session=" is 16 characters long, so this looks for the session's value alone,
    // wherever the log might have put it.
    EXPECT_EQ(log.find(teacher.cookie.substr(16)), std::string::npos);
    // An empty token would be found at position 0, so a sign-in that failed makes this check fail
    // and not pass on nothing.
    EXPECT_EQ(log.find(teacher.csrf), std::string::npos);
    EXPECT_EQ(log.find(code), std::string::npos);
}

// Sends a table of requests that must each be refused with a given status, then checks that names
// with SQL in them are stored as they are. The password guesses come last, because afterwards even
// the right password is refused and no test step could sign in.
TEST_P(Classroom, HostileRequestsGetNothing) {
    // A course folder with a player file in it, and a file beside the folder.
    const fs::path course = folder_ / "course";
    fs::create_directories(course);
    fs::copy_file(fs::path(bundled_course()) / "ENGLISH.LNG", course / "ENGLISH.LNG");
    // The words "private" and "outside" in these files are what the loop over the cases looks for
    // in the answers. One file name is in capitals and the other in small letters, so a refusal
    // cannot hang on the case.
    write_file(course / "ENGLISH.USR", "private player file");
    write_file(course / "english.ans", "private journal");
    write_file(folder_ / "secret.txt", "outside");
    // The link's own path lies inside the course folder; only following it shows that it leads
    // out.
    fs::create_symlink(folder_ / "secret.txt", course / "link.txt");
    auto server = start("one", {}, course.string());
    ASSERT_TRUE(server->ready()) << server->log();
    auto client = server->client();
    const TeacherSession teacher = sign_in(*client, "correct horse battery");
    const std::string code = make_class(*client, teacher, "Robert'); DROP TABLE classes;--");
    ASSERT_FALSE(code.empty());
    // pupil_record() cuts names that are too long for their field, so the checks at the end
    // compare with `record` and not with these strings.
    const PlayerRecord record = pupil_record("ROBERT'); DROP TABLE records;--", "\" OR 1=1 --");

    // `send` holds the request back until the loop runs it, so the requests go out in table order
    // on the one client. The lambdas capture by reference, which holds because the table does not
    // outlive the test's locals.
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    };
    const std::string api = "/api/c/" + code;
    // Six characters like a real code, and changed in its last letter should the class happen to
    // have been given ABCDEF.
    const std::string forged = code == "ABCDEF" ? "ABCDEG" : "ABCDEF";
    const std::vector<Case> cases = {
        {"a body past the limit",
         [&] { return send_change(*client, code, "big", std::string(300 * 1024, 'x')); }, 413},
        {"the course's player file", [&] { return client->Get("/course/ENGLISH.USR"); }, 404},
        {"the course's journal", [&] { return client->Get("/course/english.ans"); }, 404},
        {"a link out of the course", [&] { return client->Get("/course/link.txt"); }, 404},
        {"a way up", [&] { return client->Get("/course/../secret.txt"); }, 404},
        {"a way up, encoded", [&] { return client->Get("/course/%2e%2e/secret.txt"); }, 404},
        {"a way up, slash encoded", [&] { return client->Get("/course/..%2fsecret.txt"); }, 404},
        {"a way up from the page", [&] { return client->Get("/..%2f..%2fsecret.txt"); }, 404},
        {"an absolute path", [&] { return client->Get("/course//etc/passwd"); }, 404},
        {"a hidden file", [&] { return client->Get("/.password"); }, 404},
        {"a forged class's page", [&] { return client->Get(("/c/" + forged).c_str()); }, 404},
        {"a forged class's players",
         [&] { return client->Get(("/api/c/" + forged + "/players/ENGLISH.USR").c_str()); }, 404},
        {"a forged class's change",
         [&] { return send_change(*client, forged, "x1", change_body(record, record)); }, 404},
        {"a class code with SQL",
         [&] { return client->Get("/api/c/A'%20OR%20'1'='1/players/ENGLISH.USR"); }, 404},
        {"a language that names a path",
         [&] { return send_change(*client, code, "x2", change_body(record, record), "..%2fX"); },
         400},
        {"a change of another player's base",
         [&] {
             // The two halves of the body name different pupils, EVE X and the one in `record`.
             return send_change(*client, code, "x3", change_body(pupil_record("EVE", "X"), record));
         },
         400},
        {"a change without names",
         [&] { return send_change(*client, code, "x4", std::string(2 * PLAYER_RECORD_SIZE, 0)); },
         400},
        {"a change id with SQL",
         [&] { return send_change(*client, code, "1';DELETE", change_body(record, record)); }, 400},
        {"a change from another site",
         [&] {
             // Put is called directly because send_change() has no way to add the Origin header.
             return client->Put((api + "/changes/x5?language=ENGLISH").c_str(),
                                {{"Origin", "http://evil.example"}}, change_body(record, record),
                                "application/octet-stream");
         },
         403},
        {"a change sent as a form",
         [&] {
             // Only the content type differs from what send_change() would send.
             return client->Put((api + "/changes/x6?language=ENGLISH").c_str(),
                                change_body(record, record), "text/plain");
         },
         415},
        {"a class made from another site",
         [&] {
             // The session and the token are both valid here, so the foreign Origin is the one
             // reason for the refusal.
             httplib::Headers headers = teacher_headers(teacher);
             headers.emplace("Origin", "http://evil.example");
             return client->Post("/teacher/classes", headers,
                                 httplib::Params{{"name", "x"}, {"csrf", teacher.csrf}});
         },
         403},
        {"a class made without the CSRF token",
         [&] {
             return client->Post("/teacher/classes", teacher_headers(teacher),
                                 httplib::Params{{"name", "x"}});
         },
         403},
        {"a class made with a wrong CSRF token",
         [&] {
             return client->Post("/teacher/classes", teacher_headers(teacher),
                                 httplib::Params{{"name", "x"}, {"csrf", std::string(64, '0')}});
         },
         403},
        {"a class made without a session",
         [&] {
             // The token is the teacher's real one but comes without the cookie: a token counts
             // only together with its session.
             return client->Post("/teacher/classes",
                                 httplib::Params{{"name", "x"}, {"csrf", teacher.csrf}});
         },
         403},
        {"a login from another site",
         [&] {
             // The password is the right one, in form encoding with + for a space, so the refusal
             // has to come from the Sec-Fetch-Site header.
             return client->Post("/teacher/login", {{"Sec-Fetch-Site", "cross-site"}},
                                 "password=correct+horse+battery",
                                 "application/x-www-form-urlencoded");
         },
         403},
    };
    // A request without any answer ends the test, while a wrong status or a leaked text is noted
    // under the case's name and the loop goes on.
    for (const Case& c : cases) {
        auto result = c.send();
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        EXPECT_EQ(result->body.find("private"), std::string::npos) << c.what;
        EXPECT_EQ(result->body.find("outside"), std::string::npos) << c.what;
    }

    // Names with SQL in them are names like any other, and every table is still there.
    auto stored = send_change(*client, code, "sql-names", change_body(record, record));
    // The forged class, the SQL id and the changes x2, x5 and x6 were refused with this same body.
    // Its 200 here shows that the body was not the reason.
    ASSERT_EQ(stored->status, 200);
    auto file = client->Get((api + "/players/ENGLISH.USR").c_str());
    // One record's length means that none of the refused changes left a record behind.
    ASSERT_EQ(file->body.size(), size_t{PLAYER_RECORD_SIZE});
    EXPECT_STREQ(record_of(file->body).first_name, record.first_name);
    EXPECT_STREQ(record_of(file->body).second_name, record.second_name);
    auto home = client->Get("/teacher", teacher_headers(teacher));
    // The class name comes back whole, with its quote written as &#39; in the HTML.
    EXPECT_NE(home->body.find("Robert&#39;); DROP TABLE classes;--"), std::string::npos);

    // Password guesses: a few, then the door stays shut even for the right password.
    int refused = 0;
    // At least three of the eight guesses must be answered 429, so at most five are judged as
    // passwords. The exact limit is left open.
    for (int i = 0; i < 8; ++i) {
        auto guess = client->Post("/teacher/login", httplib::Params{{"password", "guess"}});
        ASSERT_TRUE(guess);
        if (guess->status == 429) ++refused;
    }
    EXPECT_GE(refused, 3);
    auto right =
        client->Post("/teacher/login", httplib::Params{{"password", "correct horse battery"}});
    // The right password gets the same 429, so during the lock the answer does not tell whether a
    // guess was right.
    EXPECT_EQ(right->status, 429);
}

// The last argument makes the backend's name the end of each test's name; GoogleTest wants these
// names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Backends, Classroom,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return backend_name(info.param); });

}  // namespace
