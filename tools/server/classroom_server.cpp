// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom_server.h"

#include "static_files.h"

#include "platform/dos_files.h"

#include <httplib.h>

#include <cstdio>
#include <memory>
#include <regex>

namespace {

// Enough for a school's tablets, each with a connection open.
constexpr size_t SERVER_THREADS = 256;

// What the log shows of a request's path: a class code is the class's key, so it is left out.
std::string path_for_log(const std::string& path) {
    static const std::regex code("^(/c/|/api/c/|/teacher/classes/)[^/]*");
    return std::regex_replace(path, code, "$1*", std::regex_constants::format_first_only);
}

void log_request(const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "%s %s %s %d\n", request.remote_addr.c_str(), request.method.c_str(),
                 path_for_log(request.path).c_str(), response.status);
}

// Headers every answer carries: nothing is framed by another site, no type is guessed.
void add_safety_headers(httplib::Response& response) {
    response.set_header("X-Content-Type-Options", "nosniff");
    // Not "no-referrer": Chromium then sends a form's post with "Origin: null", which the
    // check of a request's site has to refuse.
    response.set_header("Referrer-Policy", "same-origin");
    response.set_header("X-Frame-Options", "SAMEORIGIN");
}

}  // namespace

ClassroomServer::ClassroomServer(ServerSettings settings, ClassroomStore& store)
    : settings_(std::move(settings)), store_(store) {}

ClassroomServer::~ClassroomServer() = default;

bool ClassroomServer::bind(const std::string& host, int port, const std::string& tls_cert,
                           const std::string& tls_key, std::string& why) {
    if (!tls_cert.empty()) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        auto tls = std::make_unique<httplib::SSLServer>(tls_cert.c_str(), tls_key.c_str());
        if (!tls->is_valid()) {
            why = "cannot use the certificate " + tls_cert + " with the key " + tls_key;
            return false;
        }
        http_ = std::move(tls);
        settings_.tls = true;
#else
        why = "this build of the HTTP library has no TLS: put the server behind a proxy";
        return false;
#endif
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    http_->set_payload_max_length(MAX_REQUEST_BYTES);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(30, 0);
    // A connection waits for its next request in a thread of its own: a class of tablets that
    // each keep one open would take every thread of a small pool while hardly sending. Pages
    // send seconds apart: a connection idle for a second is closed, and threads are many
    // (they mostly sleep).
    http_->set_keep_alive_timeout(1);
    http_->new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
    http_->set_logger(log_request);
    http_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            add_safety_headers(response);
            return screen_request(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                     : httplib::Server::HandlerResponse::Handled;
        });
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            }
            std::fprintf(stderr, "parlaso-server: %s\n", what.c_str());
            response.status = 503;
            response.set_header("Retry-After", "2");
            response.set_content("The class's database cannot be reached; try again soon.\n",
                                 "text/plain; charset=utf-8");
        });
    add_pupil_routes();
    add_teacher_routes();
    add_static_routes();
    port_ =
        port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (port_ <= 0) {
        why = "cannot listen on " + host + " port " + std::to_string(port);
        return false;
    }
    return true;
}

bool ClassroomServer::run() {
    return http_->listen_after_bind();
}

void ClassroomServer::stop() {
    if (http_) http_->stop();
}

// Every request first: a client or a class that asks too often waits; a write from another
// site's page is refused before it reaches a handler.
bool ClassroomServer::screen_request(const httplib::Request& request, httplib::Response& response) {
    int retry = 1;
    if (!per_client_.allow(request.remote_addr, retry)) {
        response.status = 429;
        response.set_header("Retry-After", std::to_string(retry));
        response.set_content("Too many requests; try again soon.\n", "text/plain; charset=utf-8");
        return false;
    }
    if (request.method == "GET" || request.method == "HEAD") return true;
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    const std::string origin = request.get_header_value("Origin");
    const std::string host = request.get_header_value("Host");
    const bool foreign_origin =
        !origin.empty() && origin != "http://" + host && origin != "https://" + host;
    if (site == "cross-site" || site == "same-site" || foreign_origin) {
        response.status = 403;
        response.set_content("Requests from other sites are refused.\n",
                             "text/plain; charset=utf-8");
        return false;
    }
    return true;
}

const CourseOutline* ClassroomServer::outline(const std::string& language) {
    std::lock_guard<std::mutex> lock(outlines_mutex_);
    auto& slot = outlines_[language];
    if (!slot)
        slot = std::make_unique<CourseOutline>(read_course_outline(settings_.course_dir, language));
    return slot.get();
}

bool ClassroomServer::course_has_language(const std::string& language) {
    if (language.empty() || language.size() > 8) return false;
    for (char c : language)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return !find_file_nocase(settings_.course_dir, language + ".LNG").empty();
}

void ClassroomServer::add_static_routes() {
    // A file of the page goes as the compressed copy beside it that the browser accepts.
    auto serve = [](const std::string& folder, const std::string& path, httplib::Response& response,
                    const std::function<bool(const std::string&)>& allowed,
                    const httplib::Request* request) {
        auto file = find_static_file(folder, path, allowed);
        std::string bytes;
        bool has_copies = false;
        auto copy = file && request
                        ? find_compressed_copy(*file, request->get_header_value("Accept-Encoding"),
                                               has_copies)
                        : std::nullopt;
        if (!file || !read_whole_file(copy ? copy->path : file->path, bytes)) {
            response.status = 404;
            response.set_content("Not found.\n", "text/plain; charset=utf-8");
            return;
        }
        if (has_copies) response.set_header("Vary", "Accept-Encoding");
        if (!copy) {
            response.set_content(std::move(bytes), file->content_type.c_str());
            return;
        }
        // Given with its length, the copy goes as it is: the library compresses only a body
        // that it holds, and would compress the copy again.
        response.set_header("Content-Encoding", copy->encoding);
        auto body = std::make_shared<std::string>(std::move(bytes));
        response.set_content_provider(
            body->size(), file->content_type.c_str(),
            [body](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            });
    };
    // The course's own files; the player files and journals a run left in it never.
    auto course_file = [](const std::string& name) {
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        return !names_equal_nocase(ext, ".USR") && !names_equal_nocase(ext, ".ANS");
    };
    http_->Get(R"(/course/(.*))", [this, serve, course_file](const httplib::Request& request,
                                                             httplib::Response& response) {
        serve(settings_.course_dir, request.matches[1], response, course_file, nullptr);
    });
    http_->Get(R"(/(.+))",
               [this, serve](const httplib::Request& request, httplib::Response& response) {
                   serve(settings_.web_dir, request.matches[1], response, nullptr, &request);
               });
}
