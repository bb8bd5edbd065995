// SPDX-License-Identifier: GPL-3.0-or-later
#include "class_load.h"

#include "server_fixture.h"

#include "database.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// How long a pupil waits before sending again: what the server asked for (429, 503), else a
// moment, as a page retries a server that is away.
std::chrono::milliseconds pause_before_resend(const httplib::Result& result) {
    // A numeric wait is held between 0 and 2 seconds, with 50 ms added: "1" gives 1050 ms, "30"
    // gives 2050 ms. Text that is no number reads as 0 and gives 50 ms.
    if (result && result->has_header("Retry-After")) {
        const long seconds =
            std::strtol(result->get_header_value("Retry-After").c_str(), nullptr, 10);
        return std::chrono::milliseconds(std::clamp(seconds, 0L, 2L) * 1000 + 50);
    }
    return std::chrono::milliseconds(100);
}

}  // namespace

// Nearest rank on a sorted copy: with 5 samples a share of 0.5 gives ceil(2.5) = 3, the third
// smallest. The clamp keeps a share of 0 on the first sample; no samples give 0.
double LoadFigures::latency_at(double share) const {
    if (latency_ms.empty()) return 0;
    std::vector<double> sorted = latency_ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

StoredChanges stored_changes(const std::string& storage) {
    // The SQLite file's name in the data folder, as the server makes it.
    auto db = open_database(is_postgresql_url(storage) ? storage : storage + "/classroom.sqlite");
    StoredChanges stored;
    // One row per change id, so ids grows by one where lines grows by the number of journal rows
    // under that id.
    for (const SqlRow& row :
         db->run("SELECT change_id, COUNT(*) FROM journal GROUP BY change_id")) {
        stored.ids.insert(row[0].value_or(""));
        stored.lines += std::stol(row[1].value_or("0"));
    }
    for (const SqlRow& row : db->run("SELECT record FROM records"))
        stored.items += record_of(row[0].value_or("")).items_presented;
    return stored;
}

// Lost means answered but not in the journal. The reverse is not counted, since a change can be
// stored while its answer never reached the pupil. Both inputs are std::set, which gives
// set_difference the sorted ranges it needs.
LoadAudit audit_load(const std::string& storage, const std::set<std::string>& answered_before) {
    const StoredChanges stored = stored_changes(storage);
    LoadAudit audit;
    audit.answered_before = static_cast<long>(answered_before.size());
    std::set_difference(answered_before.begin(), answered_before.end(), stored.ids.begin(),
                        stored.ids.end(), std::back_inserter(audit.lost_ids));
    audit.lost = static_cast<long>(audit.lost_ids.size());
    audit.stored = static_cast<long>(stored.ids.size());
    audit.lines = stored.lines;
    audit.items = stored.items;
    return audit;
}

std::string load_pupil_name(int pupil) {
    char name[16];
    std::snprintf(name, sizeof name, "P%04d", pupil);
    return name;
}

ClassLoad::ClassLoad(LoadPlan plan) : plan_(std::move(plan)), start_(Clock::now()) {
    // A server that closes or dies under a send is a failed send, not the end of the pupils.
    std::signal(SIGPIPE, SIG_IGN);
    // With no answer at all, finish() then reports 0 seconds.
    last_answer_ = start_;
    // Set before the first thread starts, because each pupil takes one off as it ends.
    running_ = plan_.pupils;
    for (int i = 0; i < plan_.pupils; ++i) pupils_.emplace_back([this, i] { pupil(i); });
}

ClassLoad::~ClassLoad() {
    finish();
}

// Joins before locking: a pupil needs the mutex to add its last figures, so the other order would
// deadlock. The joinable check lets the destructor call this again.
LoadFigures ClassLoad::finish() {
    for (std::thread& t : pupils_)
        if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.seconds = milliseconds_between(start_, last_answer_) / 1000;
    return figures_;
}

std::set<std::string> ClassLoad::acknowledged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return acknowledged_;
}

// Counts on from the answers at the time of the call. Returns false if the last pupil ends before
// the target is reached.
bool ClassLoad::wait_for_answers(long count) const {
    const long until = acknowledged_count() + count;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return answered_ >= until || running_ == 0; });
    return answered_ >= until;
}

void ClassLoad::note_answer(const std::string& id, double latency_ms, bool duplicate) {
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.latency_ms.push_back(latency_ms);
    ++figures_.acknowledged;
    if (duplicate) ++figures_.duplicates;
    acknowledged_.insert(id);
    last_answer_ = std::max(last_answer_, Clock::now());
    ++answered_;
    changed_.notify_all();
}

void ClassLoad::pupil(int index) {
    // Pupils go round the classes in turn: with 3 classes, pupil 4 joins classes[1]. The list must
    // not be empty.
    const std::string code = plan_.classes[index % plan_.classes.size()];
    const std::string name = load_pupil_name(index);
    httplib::Client client("127.0.0.1", plan_.port);
    client.set_keep_alive(true);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    PlayerRecord base = pupil_record(name, LOAD_SECOND_NAME);
    // The pupils' changes come evenly spread over the interval, not all at once.
    Clock::time_point due = start_ + plan_.interval * index / plan_.pupils;
    const Clock::time_point stop_making = start_ + plan_.duration;
    const Clock::time_point give_up = stop_making + plan_.drain;
    long made = 0, resends = 0;
    // The next due time follows from the last one, not from the clock, so a pupil held up by a
    // slow server sends its overdue changes without sleeping.
    for (int change = 0; due < stop_making; ++change, due += plan_.interval) {
        std::this_thread::sleep_until(due);
        PlayerRecord mine = base;
        ++mine.items_presented;
        const std::string body = change_body(
            base, mine,
            {answer_of(name, LOAD_SECOND_NAME, "the apple", "aple", AnswerOutcome::wrong)});
        // Made once per change, outside the resend loop, so every resend carries the same id, such
        // as "P0007-3", and can be answered as a duplicate.
        const std::string id = name + "-" + std::to_string(change);
        ++made;
        // Past give_up a change stays counted in made but gets no answer.
        while (Clock::now() < give_up) {
            httplib::Result result = send_change(client, code, id, body);
            if (result && result->status == 200 && result->body.size() == PLAYER_RECORD_SIZE) {
                // The next change builds on the record the server returned, not on the pupil's own
                // copy.
                base = record_of(result->body);
                // Measured from the due time, so lateness and all resends count in the latency.
                note_answer(id, milliseconds_between(due, Clock::now()),
                            result->get_header_value("Parlaso-Change") == "duplicate");
                break;
            }
            ++resends;
            std::this_thread::sleep_for(pause_before_resend(result));
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.made += made;
    figures_.resends += resends;
    // Wakes wait_for_answers() even when no more answers will come.
    --running_;
    changed_.notify_all();
}
