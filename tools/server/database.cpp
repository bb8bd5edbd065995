// SPDX-License-Identifier: GPL-3.0-or-later
#include "database.h"

#include <cstdlib>

bool is_postgresql_url(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> open_database(const std::string& where) {
    return is_postgresql_url(where) ? open_postgresql(where) : open_sqlite(where);
}

std::string database_for_messages(const std::string& where) {
    if (!is_postgresql_url(where)) return where;
    // postgresql://user:secret@host/db: the secret stays out of every message and log.
    const size_t scheme_end = where.find("://") + 3;
    const size_t at = where.find('@', scheme_end);
    const size_t colon = where.find(':', scheme_end);
    std::string shown = where;
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        shown = where.substr(0, colon) + ":***" + where.substr(at);
    const size_t query = shown.find('?');
    if (query != std::string::npos && shown.find("password", query) != std::string::npos)
        shown = shown.substr(0, query) + "?***";
    return shown;
}

std::unique_ptr<Database> DatabasePool::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
        std::unique_ptr<Database> db = std::move(idle_.back());
        idle_.pop_back();
        return db;
    }
    ++open_;
    lock.unlock();
    try {
        return open_database(where_);
    } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

void DatabasePool::give_back(std::unique_ptr<Database> db) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (db && db->healthy())
        idle_.push_back(std::move(db));
    else
        --open_;
    freed_.notify_one();
}

int64_t column_number(const SqlRow& row, size_t column) {
    if (column >= row.size() || !row[column]) return 0;
    return std::strtoll(row[column]->c_str(), nullptr, 10);
}

std::string column_text(const SqlRow& row, size_t column) {
    if (column >= row.size() || !row[column]) return {};
    return *row[column];
}
