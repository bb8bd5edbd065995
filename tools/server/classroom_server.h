// SPDX-License-Identifier: GPL-3.0-or-later
// The class server's HTTP side: the pupils' pages and their sync API under /c/ and /api/c/,
// the teacher's pages under /teacher, the browser build and the course as static files.
#pragma once

#include "classroom_store.h"
#include "rate_limit.h"

#include "report/report.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

struct ServerSettings {
    std::string course_dir;
    std::string web_dir;
    std::string public_url;  // what the pupils' address starts with: http://host:port
    bool tls = false;
};

// The most a request may carry: a change is two records and the answers since the last one.
constexpr size_t MAX_REQUEST_BYTES = 256 * 1024;
// A teacher's session lasts a school day.
constexpr int64_t SESSION_SECONDS = 12 * 3600;
constexpr size_t MAX_CLASS_NAME_BYTES = 80;
constexpr size_t MAX_CHANGE_ID_BYTES = 64;

class ClassroomServer {
public:
    ClassroomServer(ServerSettings settings, ClassroomStore& store);
    ~ClassroomServer();

    // Binds to `host` and `port` (0: any free one); false when it cannot. TLS when a
    // certificate and a key are given.
    bool bind(const std::string& host, int port, const std::string& tls_cert,
              const std::string& tls_key, std::string& why);
    int port() const { return port_; }
    void set_public_url(const std::string& url) { settings_.public_url = url; }
    const std::string& public_url() const { return settings_.public_url; }
    // Serves until stop().
    bool run();
    void stop();

private:
    void add_pupil_routes();
    void add_teacher_routes();
    void add_static_routes();
    bool screen_request(const httplib::Request& request, httplib::Response& response);

    // The pupils' side.
    void serve_class_page(const httplib::Request& request, httplib::Response& response);
    void serve_player_file(const httplib::Request& request, httplib::Response& response);
    void apply_change(const httplib::Request& request, httplib::Response& response);

    // The teacher's side.
    bool signed_in(const httplib::Request& request, std::string* csrf = nullptr);
    bool change_allowed(const httplib::Request& request, httplib::Response& response);
    void log_in(const httplib::Request& request, httplib::Response& response);
    void log_out(const httplib::Request& request, httplib::Response& response);
    void teacher_home(const httplib::Request& request, httplib::Response& response,
                      const std::string& message = "");
    void create_class(const httplib::Request& request, httplib::Response& response);
    void class_page(const httplib::Request& request, httplib::Response& response);
    void class_download(const httplib::Request& request, httplib::Response& response);
    std::optional<ClassInfo> teacher_class(const httplib::Request& request,
                                           httplib::Response& response);

    // The course's outline of a language, read once.
    const CourseOutline* outline(const std::string& language);
    bool course_has_language(const std::string& language);
    std::string class_report(const ClassInfo& info, const std::string& language, bool csv,
                             const std::string& labels);

    ServerSettings settings_;
    ClassroomStore& store_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    RateLimit per_client_{200, 1000};
    RateLimit per_class_{200, 400};
    // Password guesses: a few a minute from one address, and not many more from all.
    RateLimit logins_per_client_{5.0 / 60, 5};
    RateLimit logins_{30.0 / 60, 30};
    std::mutex outlines_mutex_;
    std::map<std::string, std::unique_ptr<CourseOutline>> outlines_;
};
