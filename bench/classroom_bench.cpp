// The class server under a school's load, on the loopback: simulated pupils, each with a
// connection of its own, send a change (an answer) every two seconds, on SQLite and on a
// PostgreSQL cluster of the benchmark's own that writes every commit to the disk. It prints
// the answers' latency (median, p99), the changes answered a second and the server's
// processor time; then the same load through the faults: the server killed with SIGKILL and
// started again, and (PostgreSQL) the database stopped at once and started again, with what
// the database holds afterwards.
//   bench_classroom [--pupils N] [--seconds S] [--only sqlite|postgresql]
#include "server/class_load.h"
#include "server/server_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr int PUPILS_A_CLASS = 25;
const char* PASSWORD = "a benchmark's password";

// Processor time (user and system) of a process and all its threads, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Options {
    int pupils = 300;
    int seconds = 30;
    std::string only;
};

class Bench {
public:
    Bench(const Options& options, Backend backend, const fs::path& folder)
        : options_(options), backend_(backend), folder_(folder) {
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "web");
        write_fixture_web(folder_ / "web");
        if (backend == Backend::postgresql) {
            cluster_ = std::make_unique<PostgresCluster>(true);
            if (!cluster_->started()) {
                std::fprintf(stderr, "%s\n", cluster_->failure().c_str());
                std::exit(1);
            }
        }
    }

    // A server of the run `name`; `again` starts it anew on the run's port and database.
    std::unique_ptr<ServerProcess> start(const std::string& name, int port = 0,
                                         const std::string& again = "") {
        ServerStart start;
        start.password = PASSWORD;
        start.arguments = {"--course", bundled_course(), "--web", (folder_ / "web").string()};
        if (port) start.arguments.insert(start.arguments.end(), {"--port", std::to_string(port)});
        auto server =
            std::make_unique<ServerProcess>(folder_ / (name + again), storage(name), start);
        if (!server->ready()) {
            std::fprintf(stderr, "the server did not start: %s\n", server->log().c_str());
            std::exit(1);
        }
        return server;
    }

    // The pupils dealt out over classes of 25.
    LoadPlan plan(const ServerProcess& server) {
        auto client = server.client();
        const TeacherSession teacher = sign_in(*client, PASSWORD);
        LoadPlan plan;
        plan.port = server.port();
        plan.pupils = options_.pupils;
        plan.duration = milliseconds(options_.seconds * 1000);
        for (int i = 0; i * PUPILS_A_CLASS < plan.pupils; ++i)
            plan.classes.push_back(make_class(*client, teacher, "Class " + std::to_string(i + 1)));
        return plan;
    }

    void measure() {
        auto server = start("measure");
        const double cpu_before = cpu_seconds(server->pid());
        ClassLoad load(plan(*server));
        const LoadFigures figures = load.finish();
        const double cpu = cpu_seconds(server->pid()) - cpu_before;
        std::printf(
            "  %-10s  %7ld  %8.1f  %7.1f ms  %7.1f ms  %5.1f %% of one core  %ld sent again\n",
            backend_name(backend_), figures.acknowledged, figures.per_second(),
            figures.latency_at(0.5), figures.latency_at(0.99), 100 * cpu / figures.seconds,
            figures.resends);
    }

    // The server killed half way through the load, and started again on the same port.
    void kill_server() {
        auto server = start("killed");
        ClassLoad load(plan(*server));
        load.wait_for_answers(half_the_changes());
        server->stop(SIGKILL);
        const std::set<std::string> answered = load.acknowledged();
        auto again = start("killed", load.plan().port, "-again");
        report("the server killed (SIGKILL) and started again", "killed", load, answered);
    }

    // The database stopped at once half way through the load, and started again.
    void restart_database() {
        auto server = start("restarted");
        ClassLoad load(plan(*server));
        load.wait_for_answers(half_the_changes());
        const bool back = cluster_->restart();
        const std::set<std::string> answered = load.acknowledged();
        report(back ? "the database stopped at once and started again"
                    : "the database stopped and did NOT start again",
               "restarted", load, answered);
    }

    bool postgresql() const { return backend_ == Backend::postgresql; }

private:
    // Each run on a database of its own.
    std::string storage(const std::string& run) {
        auto& where = storages_[run];
        if (where.empty())
            where = cluster_ ? cluster_->url(run) : (folder_ / run / "data").string();
        return where;
    }

    long half_the_changes() const {
        return static_cast<long>(options_.pupils) * options_.seconds / 4;
    }

    void report(const char* fault, const std::string& run, ClassLoad& load,
                const std::set<std::string>& answered) {
        const LoadFigures figures = load.finish();
        const LoadAudit audit = audit_load(storage(run), answered);
        std::printf("  %s, %s: %ld changes answered before, %ld of them missing from the "
                    "database; %ld made, %ld answered, %ld stored, %ld answers and %ld items "
                    "counted: %s; %ld sends again, %ld answered as applied before; p99 %.0f ms\n",
                    backend_name(backend_), fault, audit.answered_before, audit.lost, figures.made,
                    figures.acknowledged, audit.stored, audit.lines, audit.items,
                    audit.counted_once(figures) ? "each change once" : "NOT each change once",
                    figures.resends, figures.duplicates, figures.latency_at(0.99));
    }

    Options options_;
    Backend backend_;
    fs::path folder_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::map<std::string, std::string> storages_;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pupils") == 0)
            options.pupils = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            options.only = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1 && options.pupils > 0 && options.pupils <= 2000 && options.seconds > 0 &&
           options.seconds <= 600;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_classroom [--pupils N] [--seconds S] "
                             "[--only sqlite|postgresql]\n");
        return 2;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("parlaso-classroom-bench-" + std::to_string(getpid()));
    std::printf("%d pupils in classes of %d, each sending a change every 2 s for %d s, on the "
                "loopback:\n",
                options.pupils, PUPILS_A_CLASS, options.seconds);
    std::printf("  %-10s  %7s  %8s  %10s  %10s  %s\n", "database", "answers", "a second", "median",
                "p99", "server's processor time");
    std::vector<std::unique_ptr<Bench>> benches;
    for (Backend backend : {Backend::sqlite, Backend::postgresql}) {
        if (!options.only.empty() &&
            options.only != (backend == Backend::sqlite ? "sqlite" : "postgresql"))
            continue;
        benches.push_back(
            std::make_unique<Bench>(options, backend, scratch / backend_name(backend)));
        benches.back()->measure();
    }
    std::printf("The same load through faults:\n");
    for (auto& bench : benches) {
        bench->kill_server();
        if (bench->postgresql()) bench->restart_database();
    }
    fs::remove_all(scratch);
    return 0;
}
