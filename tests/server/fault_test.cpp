// The class server under a class's load when it fails: the server killed outright, the
// PostgreSQL server cut off and started again. What the server answered is in the database,
// and what it did not answer the pupils send again, counted once.
#include "class_load.h"
#include "server_fixture.h"

#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

class Faults : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        folder_ = fresh_folder(std::string("faults_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        write_fixture_web(folder_ / "web");
        if (GetParam() == Backend::postgresql) {
            cluster_ = std::make_unique<PostgresCluster>();
            if (!cluster_->started()) GTEST_FAIL() << cluster_->failure();
        }
        storage_ = cluster_ ? cluster_->url() : (folder_ / "data").string();
    }

    std::unique_ptr<ServerProcess> start(const std::string& name, int port = 0) {
        ServerStart start;
        start.arguments = {"--course", bundled_course(), "--web", (folder_ / "web").string()};
        if (port) start.arguments.insert(start.arguments.end(), {"--port", std::to_string(port)});
        return std::make_unique<ServerProcess>(folder_ / name, storage_, start);
    }

    // Two classes of a few pupils each, answering five times a second: a few seconds of load.
    LoadPlan plan(const ServerProcess& server) {
        auto client = server.client();
        const TeacherSession teacher = sign_in(*client, "correct horse battery");
        LoadPlan plan;
        plan.port = server.port();
        plan.classes = {make_class(*client, teacher, "2A"), make_class(*client, teacher, "2B")};
        plan.pupils = 24;
        plan.interval = milliseconds(200);
        plan.duration = milliseconds(3000);
        plan.drain = milliseconds(20000);
        return plan;
    }

    // Every change answered is stored once, and every change made was answered at last.
    void expect_all_counted_once(const LoadFigures& figures,
                                 const std::set<std::string>& answered_before) {
        const LoadAudit audit = audit_load(storage_, answered_before);
        EXPECT_EQ(audit.lost_ids, std::vector<std::string>{})
            << "answered, and not in the database";
        EXPECT_EQ(figures.acknowledged, figures.made);
        EXPECT_EQ(audit.stored, figures.made);
        EXPECT_EQ(audit.lines, figures.made);
        EXPECT_EQ(audit.items, figures.made);
        EXPECT_TRUE(audit.counted_once(figures));
        EXPECT_GT(figures.resends, 0) << "the fault was not felt";
    }

    fs::path folder_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::string storage_;
};

TEST_P(Faults, AServerKilledUnderLoadLosesNothingAndCountsEachChangeOnce) {
    auto server = start("first");
    ASSERT_TRUE(server->ready()) << server->log();
    ClassLoad load(plan(*server));
    ASSERT_TRUE(load.wait_for_answers(100));
    EXPECT_EQ(server->stop(SIGKILL), 128 + SIGKILL);
    // Nothing can be answered now: what the pupils hold as answered is all there is.
    const std::set<std::string> answered = load.acknowledged();
    auto again = start("again", load.plan().port);
    ASSERT_TRUE(again->ready()) << again->log();
    const LoadFigures figures = load.finish();
    expect_all_counted_once(figures, answered);
}

// An SQLite database is the server's own file: it cannot go away on its own.
class DatabaseFaults : public Faults {};

TEST_P(DatabaseFaults, ADatabaseRestartedUnderLoadLosesNothingAndCountsEachChangeOnce) {
    auto server = start("server");
    ASSERT_TRUE(server->ready()) << server->log();
    ClassLoad load(plan(*server));
    ASSERT_TRUE(load.wait_for_answers(100));
    ASSERT_TRUE(cluster_->restart());
    const std::set<std::string> answered_before = load.acknowledged();
    // The server goes on with the database that came back.
    EXPECT_TRUE(load.wait_for_answers(50)) << "the server never came back to the database";
    const LoadFigures figures = load.finish();
    expect_all_counted_once(figures, answered_before);
}

INSTANTIATE_TEST_SUITE_P(Backends, Faults, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseFaults, ::testing::Values(Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
