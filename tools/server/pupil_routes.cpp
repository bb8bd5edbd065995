// SPDX-License-Identifier: GPL-3.0-or-later
// The pupils' side: the page of a class, its player files and the changes its pages send.
#include "classroom_server.h"
#include "secrets.h"
#include "static_files.h"

#include "report/report.h"

#include <httplib.h>

#include <cstring>

namespace {

// Serves pupils over HTTP: a form for the class code, the game page of a class, the class's player
// files, and the changes that pages send back. Handlers check the code's form first, then look the
// class up in store_, and answer 404 when either fails. A change passes further checks before
// store_.apply_change() merges it, and the reply carries the record that results. Refusals are
// sent as a line of plain text.
void answer_text(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape takes six characters and the closing NUL, so eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The form sends the code to /c as a query. Its upper case is mere styling: the browser submits
// the letters as typed, which is why /c converts them.
const char* LANDING_PAGE = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Parlaso</title>
<style>body{font:24px sans-serif;text-align:center;margin-top:15vh}
input,button{font:inherit;padding:8px;margin:8px}input{width:7em;text-transform:uppercase;
letter-spacing:.2em;text-align:center}</style></head>
<body><form action="/c" method="get"><label>Parlaso<br>
<input name="code" maxlength="6" autocomplete="off" autofocus required></label>
<button>&#9654;</button></form></body></html>
)";

// A record as a page sent it: both names ended inside their fields, the first one given.
bool read_record(const std::string& body, size_t at, PlayerRecord& record) {
    // Decodes without checking the length: the caller makes sure that a whole record lies at `at`.
    decode_player_record(reinterpret_cast<const uint8_t*>(body.data() + at), record);
    return std::memchr(record.first_name, 0, PLAYER_NAME_SIZE) != nullptr &&
           std::memchr(record.second_name, 0, PLAYER_NAME_SIZE) != nullptr &&
           record.first_name[0] != '\0';
}

// Names are compared by their record_name_key(), not byte by byte, so two spellings with equal
// keys are one player.
bool same_player(const PlayerRecord& a, const PlayerRecord& b) {
    return record_name_key(a.first_name) == record_name_key(b.first_name) &&
           record_name_key(a.second_name) == record_name_key(b.second_name);
}

bool plain_change_id(const std::string& id) {
    if (id.empty() || id.size() > MAX_CHANGE_ID_BYTES) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The journal lines after the two records; a line that is not an answer is left out.
std::vector<JournalLine> read_lines(const std::string& body, size_t at, int& skipped) {
    std::vector<JournalLine> lines;
    // Takes "a\r\n\nb" as the lines "a" and "b": the carriage return is dropped and the blank line
    // passed over without counting as skipped. A last line without a newline ends at the body's
    // end, and `at` then lies beyond it, which ends the loop.
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        JournalLine line{body.substr(at, end - at), {}};
        at = end + 1;
        if (!line.line.empty() && line.line.back() == '\r') line.line.pop_back();
        if (line.line.empty()) continue;
        std::string why;
        if (decode_journal_line(line.line, line.entry, why))
            lines.push_back(std::move(line));
        else
            ++skipped;
    }
    return lines;
}

}  // namespace

// Registers the handlers on http_. Those that capture `this` use the store and settings whenever a
// request comes, so this object has to outlive the serving. In the patterns `[^/]+` keeps each
// captured part within one path segment.
void ClassroomServer::add_pupil_routes() {
    http_->Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(LANDING_PAGE, "text/html; charset=utf-8");
    });
    http_->Get("/c", [](const httplib::Request& request, httplib::Response& response) {
        std::string code = request.get_param_value("code");
        // Class codes are upper case and looks_like_class_code() refuses small letters, so a code
        // typed as "abc234" is converted before the test.
        for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A malformed code leads back to the form. One that passes consists of code letters alone
        // and needs no escaping in the address. Whether the class exists is found out at /c/CODE.
        response.set_redirect(looks_like_class_code(code) ? "/c/" + code : "/", 303);
    });
    http_->Get(R"(/c/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   serve_class_page(request, response);
               });
    http_->Get(R"(/api/c/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // The form is tested first, so that a malformed code costs no database query.
                   auto info = looks_like_class_code(request.matches[1])
                                   ? store_.class_by_code(request.matches[1])
                                   : std::nullopt;
                   if (!info) return answer_text(response, 404, "No class has this code.");
                   response.set_content("{\"code\":" + json_text(info->code) +
                                            ",\"name\":" + json_text(info->name) + "}\n",
                                        "application/json");
               });
    http_->Get(R"(/api/c/([^/]+)/players/([^/]+)\.USR)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   serve_player_file(request, response);
               });
    http_->Put(R"(/api/c/([^/]+)/changes/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   apply_change(request, response);
               });
}

// Sends the game's index.html with the class written into its head. The file is read anew for each
// request, so a replaced build shows without a restart.
void ClassroomServer::serve_class_page(const httplib::Request& request,
                                       httplib::Response& response) {
    const std::string code = request.matches[1];
    if (!looks_like_class_code(code) || !store_.class_by_code(code))
        return answer_text(response, 404, "No class has this code: ask your teacher for it.");
    std::string page;
    auto index = find_static_file(settings_.web_dir, "index.html");
    if (!index || !read_whole_file(index->path, page))
        return answer_text(response, 500, "The page of the game is missing on the server.");
    // The page's files are those of the server's root; the page learns its class from the
    // meta element.
    const std::string head = "<base href=\"/\"><meta name=\"parlaso-class\" content=\"" + code +
                             "\"><meta name=\"parlaso-api\" content=\"/api/c/" + code + "\">";
    // 6 is the length of "<head>": the insertion goes right behind the tag, ahead of the links
    // that the base element must govern. Without that exact tag it goes to the front of the page.
    const size_t at = page.find("<head>");
    page.insert(at == std::string::npos ? 0 : at + 6, head);
    // A browser may keep the page but has to ask again before using it.
    response.set_header("Cache-Control", "no-cache");
    response.set_content(page, "text/html; charset=utf-8");
}

void ClassroomServer::serve_player_file(const httplib::Request& request,
                                        httplib::Response& response) {
    const std::string code = request.matches[1], language = request.matches[2];
    auto info = looks_like_class_code(code) ? store_.class_by_code(code) : std::nullopt;
    if (!info) return answer_text(response, 404, "No class has this code.");
    if (!course_has_language(language))
        return answer_text(response, 404, "The course has no such language.");
    // The file changes as pupils play, so no copy may be kept and served in its place.
    response.set_header("Cache-Control", "no-store");
    response.set_content(store_.player_file(info->id, language), "application/octet-stream");
}

// Checks run in a fixed order: class, rate, id, language, content type, then the body. Nothing is
// stored until all have passed, so a refused change leaves the database as it was.
void ClassroomServer::apply_change(const httplib::Request& request, httplib::Response& response) {
    const std::string code = request.matches[1], change_id = request.matches[2];
    const std::string language = request.get_param_value("language");
    auto info = looks_like_class_code(code) ? store_.class_by_code(code) : std::nullopt;
    if (!info) return answer_text(response, 404, "No class has this code.");
    int retry = 1;
    // Counted after the class is found, so invented codes add no buckets. The whole class shares
    // one bucket, and a change refused further down has still spent its token.
    if (!per_class_.allow(code, retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        return answer_text(response, 429, "Too many changes at once; send again soon.");
    }
    // The message spells out the limit, so it has to follow MAX_CHANGE_ID_BYTES.
    if (!plain_change_id(change_id))
        return answer_text(response, 400, "A change id is 1 to 64 letters, digits, - or _.");
    if (!course_has_language(language))
        return answer_text(response, 400, "The course has no such language.");
    if (request.get_header_value("Content-Type") != "application/octet-stream")
        return answer_text(response, 415, "A change is sent as application/octet-stream.");
    const std::string& body = request.body;
    PlayerRecord base{}, mine{};
    // The order of these tests matters: the size is checked before either record is decoded, and
    // the names are compared once both are known to end inside their fields.
    if (body.size() < 2 * PLAYER_RECORD_SIZE || !read_record(body, 0, base) ||
        !read_record(body, PLAYER_RECORD_SIZE, mine) || !same_player(base, mine))
        return answer_text(response, 400,
                           "A change starts with two records of one player: the one the page "
                           "started from and its own.");
    // Unreadable journal lines do not fail the change; their number goes back in a header.
    int skipped = 0;
    const std::vector<JournalLine> lines = read_lines(body, 2 * PLAYER_RECORD_SIZE, skipped);
    const ChangeResult result =
        store_.apply_change(info->id, language, change_id, base, mine, lines);
    uint8_t bytes[PLAYER_RECORD_SIZE];
    // The reply holds the record the store returned, which need not equal the one the page sent.
    encode_player_record(result.record, bytes);
    response.set_header("Parlaso-Change", result.duplicate ? "duplicate" : "applied");
    response.set_header("Parlaso-Lines-Skipped", std::to_string(skipped));
    response.set_content(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes),
                         "application/octet-stream");
}
