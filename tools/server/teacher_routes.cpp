// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's side: the password, the session, the classes and their reports.
#include "classroom_server.h"
#include "qr_code.h"
#include "secrets.h"
#include "teacher_labels.h"

#include "report/report.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Answers the teacher's requests under /teacher: logging in and out, listing and making classes,
// and showing or downloading a class's report and files. add_teacher_routes binds the addresses to
// handlers, which check the session through signed_in, change_allowed or teacher_class before they
// touch a class. Logging in puts a random token in the cookie and only its hash in the store,
// together with a CSRF token that the page's forms must send back. Reports are built afresh from
// the store for each request, with the journal passed through a temporary file.
constexpr const char* SESSION_COOKIE = "parlaso_session";
// The report shown live on the class's page comes again this often (seconds).
constexpr int LIVE_REFRESH_SECONDS = 10;

// Wall-clock seconds since the epoch. Sessions are stored with an end time made from this clock
// and looked up with it, so both sides must keep the same unit.
int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives the session cookie's value, or an empty string when the header has none. From "a=1;
// parlaso_session=xyz" it returns "xyz"; if the name comes twice, the first one counts.
std::string session_token(const httplib::Request& request) {
    const std::string cookies = request.get_header_value("Cookie");
    // The "=" belongs to the key, so that a cookie whose name merely begins with the same letters
    // does not match.
    const std::string key = std::string(SESSION_COOKIE) + "=";
    for (size_t at = 0; at < cookies.size();) {
        while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
        size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        if (cookies.compare(at, key.size(), key) == 0)
            return cookies.substr(at + key.size(), end - at - key.size());
        // Leaves at on the semicolon or at the end of the header; the skipping loop above then
        // moves past the separator.
        at = end;
    }
    return {};
}

const TeacherLabels& labels_for(const httplib::Request& request) {
    return teacher_labels(teacher_language(request.get_header_value("Accept-Language")));
}

// Wraps a body in the common frame. The body is put in as it is, so callers must escape the text
// they build it from; the title is escaped here.
std::string page(const TeacherLabels& labels, const std::string& body) {
    return std::string("<!doctype html>\n<html lang=\"") + labels.code +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           html_escape(labels.title) +
           "</title><style>body{font:16px/1.4 sans-serif;margin:1em 2em;max-width:60em}"
           "table{border-collapse:collapse}td,th{padding:4px 10px;text-align:left}"
           ".qr{width:180px;height:180px}iframe{width:100%;height:70vh;border:1px solid #aaa}"
           ".error{color:#a00}form.inline{display:inline}</style></head><body>\n<h1>" +
           html_escape(labels.title) + "</h1>\n" + body + "</body></html>\n";
}

// The field that change_allowed looks for. A form that posts a change needs it, or its request is
// answered with 403.
std::string hidden_csrf(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + html_escape(csrf) + "\">";
}

// Sends HTML with the headers that the teacher's pages share; no-store keeps class data out of
// caches. The report goes out through here too, so a change of the policy affects both.
void send_page(httplib::Response& response, const std::string& html, int status = 200) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    // Whatever is not listed is refused, scripts included. The entries match what the pages use:
    // the inline style block, the QR image, the report's iframe and forms that post to this
    // server. frame-ancestors must allow 'self', or the class's page could not frame its report.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; "
                        "frame-src 'self'; form-action 'self'; frame-ancestors 'self'");
    response.set_content(html, "text/html; charset=utf-8");
}

// An empty message leaves out the error line, as on a first visit.
std::string login_form(const TeacherLabels& labels, const std::string& message) {
    std::string body;
    if (!message.empty()) body += "<p class=\"error\">" + html_escape(message) + "</p>\n";
    body += "<form method=\"post\" action=\"/teacher/login\"><label>" +
            html_escape(labels.password) +
            " <input type=\"password\" name=\"password\" autocomplete=\"current-password\" "
            "autofocus required></label> <button>" +
            html_escape(labels.log_in) + "</button></form>\n";
    return page(labels, body);
}

// The journal of a class written to a file of its own, for the report's reader; removed when
// the report is made.
class JournalCopy {
public:
    // A TMPDIR that is not an absolute path is ignored. On failure path_ is emptied, so that the
    // destructor removes nothing and ok() is false.
    JournalCopy() {
        std::string dir = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') dir = tmp;
        path_ = dir + "/parlaso-server-XXXXXX";
        // mkstemp creates the file and writes its real name over the X's, which is why it needs
        // the string's own buffer.
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) path_.clear();
    }
    ~JournalCopy() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // The object owns the descriptor and the file; a copy would close and remove both a second
    // time.
    JournalCopy(const JournalCopy&) = delete;
    JournalCopy& operator=(const JournalCopy&) = delete;
    bool write(const std::string& piece) {
        size_t done = 0;
        while (fd_ >= 0 && done < piece.size()) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped.
            ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
            if (n <= 0) return ok_ = false;
            done += static_cast<size_t>(n);
        }
        // A failure sticks: once ok_ is false, a later piece that is written well does not make it
        // true again, since the file would have a gap.
        return ok_ = ok_ && fd_ >= 0;
    }
    const std::string& path() const { return path_; }
    bool ok() const { return ok_ && fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = true;
};

}  // namespace

// Looks the cookie's token up by its hash. csrf may be null, and is filled only when the answer is
// true.
bool ClassroomServer::signed_in(const httplib::Request& request, std::string* csrf) {
    const std::string token = session_token(request);
    // A missing cookie gives an empty token and ends here, before anything is hashed or looked up.
    if (token.size() != 64) return false;
    auto found = store_.session_csrf(token_hash(token), now_seconds());
    if (!found) return false;
    if (csrf) *csrf = *found;
    return true;
}

// A change of the teacher's: signed in, with the session's CSRF token in the form.
bool ClassroomServer::change_allowed(const httplib::Request& request, httplib::Response& response) {
    // On false the 403 answer is already filled in, so the caller only has to return. signed_in
    // must run first, because it supplies the token that the form's field is compared with.
    std::string csrf;
    if (!signed_in(request, &csrf) || !same_secret(csrf, request.get_param_value("csrf"))) {
        response.status = 403;
        response.set_content("Sign in again: this form is out of date.\n",
                             "text/plain; charset=utf-8");
        return false;
    }
    return true;
}

// The handlers capture this, so the ClassroomServer must live as long as http_ serves requests.
void ClassroomServer::add_teacher_routes() {
    http_->Get("/teacher", [this](const httplib::Request& request, httplib::Response& response) {
        teacher_home(request, response);
    });
    http_->Post("/teacher/login",
                [this](const httplib::Request& request, httplib::Response& response) {
                    log_in(request, response);
                });
    http_->Post("/teacher/logout",
                [this](const httplib::Request& request, httplib::Response& response) {
                    log_out(request, response);
                });
    http_->Post("/teacher/classes",
                [this](const httplib::Request& request, httplib::Response& response) {
                    create_class(request, response);
                });
    http_->Get("/teacher/qr.svg",
               [this](const httplib::Request& request, httplib::Response& response) {
                   if (!signed_in(request)) return response.set_redirect("/teacher", 303);
                   response.set_content(qr_svg(settings_.public_url + "/"), "image/svg+xml");
               });
    // The class code is group 1 here and in the route below, since teacher_class reads matches[1]
    // for both. It cannot contain a slash, which keeps the longer addresses out of this route.
    http_->Get(R"(/teacher/classes/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   class_page(request, response);
               });
    // Group 2 is the language and group 3 the kind: /teacher/classes/CODE/FR/report.csv gives "FR"
    // and "/report.csv". class_download compares the kind with these same strings, so a new kind
    // must be added in both places.
    http_->Get(R"(/teacher/classes/([^/]+)/([A-Z0-9]+)(\.USR|\.ANS|/report|/report\.csv))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   class_download(request, response);
               });
}

void ClassroomServer::log_in(const httplib::Request& request, httplib::Response& response) {
    const TeacherLabels& labels = labels_for(request);
    int retry = 60;
    // Both limits are asked before the password is looked at. The client's own comes first, and
    // when it refuses, the one shared by all clients under the empty key is not asked.
    if (!logins_per_client_.allow(request.remote_addr, retry) || !logins_.allow("", retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        return send_page(response, login_form(labels, labels.too_many), 429);
    }
    const auto hash = store_.teacher_password_hash();
    // A store without a password gives the same answer as a wrong password.
    if (!hash || !password_matches(*hash, request.get_param_value("password")))
        return send_page(response, login_form(labels, labels.wrong_password), 403);
    const std::string token = random_token();
    // The first token goes to the browser and only its hash to the store; the second random token
    // is the session's CSRF token. The stored end and the cookie's Max-Age both come from
    // SESSION_SECONDS.
    store_.add_session(token_hash(token), random_token(), now_seconds() + SESSION_SECONDS);
    response.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + token +
                                          "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                          std::to_string(SESSION_SECONDS) +
                                          (settings_.tls ? "; Secure" : ""));
    // 303 makes the browser fetch the page with GET, so that reloading it does not post the
    // password again.
    response.set_redirect("/teacher", 303);
}

void ClassroomServer::log_out(const httplib::Request& request, httplib::Response& response) {
    if (!change_allowed(request, response)) return;
    // The store knows sessions by hash, so the cookie's token is hashed again to find the one to
    // drop.
    store_.drop_session(token_hash(session_token(request)));
    // Max-Age=0 makes the browser delete the cookie. The name and path must be those set at login,
    // or the old cookie would stay.
    response.set_header("Set-Cookie", std::string(SESSION_COOKIE) +
                                          "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    response.set_redirect("/teacher", 303);
}

void ClassroomServer::teacher_home(const httplib::Request& request, httplib::Response& response,
                                   const std::string& message) {
    const TeacherLabels& labels = labels_for(request);
    std::string csrf;
    // Without a session this address shows the login form itself, so the other pages can redirect
    // here.
    if (!signed_in(request, &csrf)) return send_page(response, login_form(labels, message));
    const std::string address = settings_.public_url + "/";
    std::string body =
        "<p>" + html_escape(labels.pupils_open) + " <a href=\"" + html_escape(address) + "\">" +
        html_escape(address) + "</a></p>\n<img class=\"qr\" alt=\"" + html_escape(address) +
        "\" src=\"/teacher/qr.svg\">\n<h2>" + html_escape(labels.classes) + "</h2>\n";
    const std::vector<ClassInfo> classes = store_.classes();
    if (classes.empty()) body += "<p>" + html_escape(labels.no_classes) + "</p>\n";
    body += "<table>\n";
    // Names are typed in and must be escaped. Codes go into the link and the cell as they are, so
    // they must stay free of characters that mean something in HTML or an address.
    for (const ClassInfo& c : classes)
        body += "<tr><td><a href=\"/teacher/classes/" + c.code + "\">" + html_escape(c.name) +
                "</a></td><td><code>" + c.code + "</code></td></tr>\n";
    body += "</table>\n<h2>" + html_escape(labels.new_class) +
            "</h2>\n<form method=\"post\" action=\"/teacher/classes\">" + hidden_csrf(csrf) +
            "<label>" + html_escape(labels.class_name) + " <input name=\"name\" maxlength=\"" +
            std::to_string(MAX_CLASS_NAME_BYTES) + "\" required></label> <button>" +
            html_escape(labels.create) +
            "</button></form>\n<form method=\"post\" "
            "action=\"/teacher/logout\"><p>" +
            hidden_csrf(csrf) + "<button>" + html_escape(labels.log_out) + "</button></p></form>\n";
    send_page(response, page(labels, body));
}

void ClassroomServer::create_class(const httplib::Request& request, httplib::Response& response) {
    if (!change_allowed(request, response)) return;
    std::string name = request.get_param_value("name");
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Checked after the trailing spaces are gone, so a name of spaces only is refused as empty.
    // The size is in bytes: an "é" in UTF-8 counts for two.
    if (name.empty() || name.size() > MAX_CLASS_NAME_BYTES) {
        response.status = 400;
        response.set_content("A class's name is 1 to " + std::to_string(MAX_CLASS_NAME_BYTES) +
                                 " bytes long.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    // The store is given the code generator, not a finished code; the redirect therefore uses the
    // code of the class it returns.
    const ClassInfo created = store_.add_class(name, random_class_code);
    response.set_redirect("/teacher/classes/" + created.code, 303);
}

// The common entry of the class's page and downloads. When it gives nullopt, the response already
// holds the redirect or the 404, and the caller must leave it alone.
std::optional<ClassInfo> ClassroomServer::teacher_class(const httplib::Request& request,
                                                        httplib::Response& response) {
    // The session is checked before the code, so a visitor who is not signed in gets the same
    // redirect whether or not the class exists.
    if (!signed_in(request)) {
        response.set_redirect("/teacher", 303);
        return std::nullopt;
    }
    const std::string code = request.matches[1];
    auto info = looks_like_class_code(code) ? store_.class_by_code(code) : std::nullopt;
    if (!info) {
        response.status = 404;
        response.set_content("No class has this code.\n", "text/plain; charset=utf-8");
    }
    return info;
}

void ClassroomServer::class_page(const httplib::Request& request, httplib::Response& response) {
    const auto info = teacher_class(request, response);
    if (!info) return;
    const TeacherLabels& labels = labels_for(request);
    const std::string address = settings_.public_url + "/c/" + info->code;
    // The QR code is put into the page as SVG because it holds this class's address;
    // /teacher/qr.svg draws only the general one.
    std::string body = "<h2>" + html_escape(info->name) + "</h2>\n<p>" +
                       html_escape(labels.class_code) + ": <code>" + info->code + "</code> — " +
                       html_escape(labels.pupils_open) + " <a href=\"" + html_escape(address) +
                       "\">" + html_escape(address) + "</a></p>\n<div class=\"qr\">" +
                       qr_svg(address) + "</div>\n";
    const std::vector<std::string> languages = store_.class_languages(info->id);
    if (languages.empty()) body += "<p>" + html_escape(labels.no_players) + "</p>\n";
    const std::string base = "/teacher/classes/" + info->code + "/";
    // Each language gets its own links and live report. The print link and the iframe use the same
    // address, but only the iframe adds live=1, so the printed page does not reload.
    for (const std::string& language : languages) {
        body += "<h3>" + html_escape(language) + "</h3>\n<p><a target=\"_blank\" href=\"" + base +
                language + "/report\">" + html_escape(labels.print) + "</a> · <a href=\"" + base +
                language + "/report.csv\">" + html_escape(labels.csv) + "</a> · <a href=\"" + base +
                language + ".USR\">" + html_escape(labels.player_file) + " (" + language +
                ".USR)</a> · <a href=\"" + base + language + ".ANS\">" +
                html_escape(labels.journal_file) + " (" + language + ".ANS)</a></p>\n<p>" +
                html_escape(labels.live) + "</p>\n<iframe title=\"" + html_escape(labels.report) +
                "\" src=\"" + base + language + "/report?live=1\"></iframe>\n";
    }
    body += "<p><a href=\"/teacher\">" + html_escape(labels.classes) + "</a></p>\n";
    send_page(response, page(labels, body));
}

std::string ClassroomServer::class_report(const ClassInfo& info, const std::string& language,
                                          bool csv, const std::string& labels) {
    // The outline is used below without a null check, so the caller must first make sure that the
    // course has the language, as class_download does.
    const CourseOutline* course = outline(language);
    // Must outlive build_report, which is given the file's path: the destructor removes the file
    // when this method returns.
    JournalCopy journal;
    store_.journal_file(info.id, language, [&](const std::string& piece) { journal.write(piece); });
    PlayerFile file{language + ".USR", store_.player_file(info.id, language),
                    journal.ok() ? journal.path() : ""};
    const Report report = build_report(*course, {file});
    return csv ? render_csv(*course, report) : render_html(*course, report, labels);
}

void ClassroomServer::class_download(const httplib::Request& request, httplib::Response& response) {
    const auto info = teacher_class(request, response);
    if (!info) return;
    const std::string language = request.matches[2], kind = request.matches[3];
    // The route accepts any capitals and digits as a language; this check keeps unknown ones away
    // from the store and from class_report.
    if (!course_has_language(language)) {
        response.status = 404;
        response.set_content("The course has no such language.\n", "text/plain; charset=utf-8");
        return;
    }
    // Set before the kinds part, because the downloads do not go through send_page.
    response.set_header("Cache-Control", "no-store");
    auto attachment = [&](const std::string& name) {
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    };
    if (kind == ".USR") {
        attachment(language + ".USR");
        return response.set_content(store_.player_file(info->id, language),
                                    "application/octet-stream");
    }
    if (kind == ".ANS") {
        attachment(language + ".ANS");
        // Sent as it is read, a page of lines at a time.
        const int64_t class_id = info->id;
        return response.set_chunked_content_provider(
            "text/tab-separated-values; charset=utf-8",
            [this, class_id, language](size_t, httplib::DataSink& sink) {
                store_.journal_file(class_id, language, [&](const std::string& piece) {
                    sink.write(piece.data(), piece.size());
                });
                // The whole journal is sent in one call of the provider, and done() ends the
                // chunked answer so that it is not called for more.
                sink.done();
                return true;
            });
    }
    // Holds a language code such as "fr", not a TeacherLabels; render_html takes the code.
    const std::string labels = teacher_language(request.get_header_value("Accept-Language"));
    if (kind == "/report.csv") {
        attachment(language + ".csv");
        return response.set_content(class_report(*info, language, true, labels),
                                    "text/csv; charset=utf-8");
    }
    std::string html = class_report(*info, language, false, labels);
    if (request.get_param_value("live") == "1") {
        // The refresh tag goes right after "<head>", which is 6 characters long. If the report has
        // no such tag, it is sent without the refresh.
        const size_t head = html.find("<head>");
        if (head != std::string::npos)
            html.insert(head + 6, "<meta http-equiv=\"refresh\" content=\"" +
                                      std::to_string(LIVE_REFRESH_SECONDS) + "\">");
    }
    send_page(response, html);
}
