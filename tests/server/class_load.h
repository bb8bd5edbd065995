// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated pupils of a class server on the loopback, as the benchmark and the fault tests
// drive it: each pupil a thread with a connection of its own that makes a change (one answer,
// one item more in its record) every interval, and sends it again with the same id until the
// server has answered it, as a page does. Bounded: new changes stop after `duration`, and the
// pupils give up on an answer after `drain` more.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct LoadPlan {
    int port = 0;
    std::vector<std::string> classes;  // the pupils are dealt out over them
    int pupils = 300;
    std::chrono::milliseconds interval{2000};
    std::chrono::milliseconds duration{10000};
    std::chrono::milliseconds drain{30000};
};

struct LoadFigures {
    // Per change answered, from when it was due to its answer, resends included.
    std::vector<double> latency_ms;
    long made = 0;          // changes the pupils made
    long acknowledged = 0;  // ... that the server answered with 200
    long duplicates = 0;    // ... of those, answered as applied before
    long resends = 0;       // sends that got no answer, or one that said to send again
    double seconds = 0;     // from the first change due to the last answer
    // The latency below which `share` (0 to 1) of the answers came; 0 without answers.
    double latency_at(double share) const;
    double per_second() const { return seconds > 0 ? acknowledged / seconds : 0; }
};

// What the database holds of the pupils' changes, read from it directly.
struct StoredChanges {
    std::set<std::string> ids;  // the changes whose answer is stored
    long lines = 0;             // the answers stored
    long items = 0;             // the items the pupils' records count
};
// `storage` is a PostgreSQL URL or the server's SQLite data folder.
StoredChanges stored_changes(const std::string& storage);

// A load's changes against the database after a fault.
struct LoadAudit {
    long answered_before = 0;  // changes answered before the fault
    long lost = 0;             // ... of those, not in the database
    std::vector<std::string> lost_ids;
    long stored = 0;  // changes in the database
    long lines = 0;   // answers in the database: one a change
    long items = 0;   // items the records count: one a change
    // Each change the pupils made is stored once, none answered is missing.
    bool counted_once(const LoadFigures& figures) const {
        return lost == 0 && figures.acknowledged == figures.made && stored == figures.made &&
               lines == figures.made && items == figures.made;
    }
};
LoadAudit audit_load(const std::string& storage, const std::set<std::string>& answered_before);

// A pupil's two names: the class they are in does not matter for them.
std::string load_pupil_name(int pupil);
constexpr const char* LOAD_SECOND_NAME = "LOAD";

class ClassLoad {
public:
    explicit ClassLoad(LoadPlan plan);
    ~ClassLoad();
    ClassLoad(const ClassLoad&) = delete;
    ClassLoad& operator=(const ClassLoad&) = delete;

    // Waits until every pupil has stopped.
    LoadFigures finish();
    // The ids of the changes answered so far.
    std::set<std::string> acknowledged() const;
    long acknowledged_count() const { return answered_.load(); }
    // Waits until the pupils have had `count` more answers; false when they all stopped first.
    bool wait_for_answers(long count) const;
    const LoadPlan& plan() const { return plan_; }

private:
    void pupil(int index);
    void note_answer(const std::string& id, double latency_ms, bool duplicate);

    LoadPlan plan_;
    std::chrono::steady_clock::time_point start_;
    std::vector<std::thread> pupils_;
    mutable std::mutex mutex_;
    // Told of every answer and of every pupil that stops.
    mutable std::condition_variable changed_;
    LoadFigures figures_;
    std::set<std::string> acknowledged_;
    std::atomic<long> answered_{0};
    std::atomic<int> running_{0};
    std::chrono::steady_clock::time_point last_answer_;
};
