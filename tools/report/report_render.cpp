// The report as an HTML page (self-contained: no script, nothing fetched) and as a CSV table.
#include "report/report.h"
#include "report/report_labels.h"

#include <cstring>
#include <set>
#include <utility>

namespace {

// Control characters never belong in a name or a title: they are dropped (C0, DEL and, in
// UTF-8, C1).
std::string without_controls(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // In UTF-8 the C1 controls are the byte C2 followed by 80 to 9F. C2 85 is dropped whole,
        // while C2 A0, the no-break space, stays.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Skips the second byte; the loop's own step passes the first.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Replacing byte by byte keeps UTF-8 whole, because ASCII values never occur inside a multi-byte
// character. Both kinds of quotes are replaced too, so the result also fits inside a quoted
// attribute.
std::string html_escape(const std::string& raw) {
    std::string out;
    for (char c : without_controls(raw)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Turns each three bytes into four digits of six bits and pads the last group with equals signs.
// The single byte 0x41 makes the group 0x410000, whose first two digits are both 16, which gives
// "QQ==".
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Bytes past the end count as zero. The cast through uint8_t keeps a byte of 0x80 or more
        // from being sign-extended over the rest of the group.
        auto byte = [&](size_t k) {
            return k < left ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])) : 0u;
        };
        const uint32_t group = byte(0) << 16 | byte(1) << 8 | byte(2);
        out += digits[(group >> 18) & 0x3F];
        out += digits[(group >> 12) & 0x3F];
        out += left > 1 ? digits[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? digits[group & 0x3F] : '=';
    }
    return out;
}

// Adding half of the whole rounds to the nearest percent: 2 of 3 is (200 + 1) / 3 = 67. With
// nothing asked there is no share to tell, so a dash is shown and the division by zero avoided.
std::string percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "–";
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

// The name comes back raw; whoever puts it into the page must escape it.
std::string full_name(const PlayerReport& p) {
    return p.first_name + " " + p.second_name;
}

// The class names here must match those the code below writes. In print, a pupil's section starts
// a new page only after the class view or another pupil, so a report on one pupil has no blank
// first page, while each practice sheet starts its own. Pictures are backgrounds, which browsers
// may leave out when printing; print-color-adjust asks for them to be kept.
const char* STYLE = R"(
body { font-family: system-ui, sans-serif; margin: 1rem auto; max-width: 60rem; padding: 0 1rem;
       color: #222; line-height: 1.4; }
h1 { font-size: 1.6rem; margin-bottom: 0; } p.lead { margin-top: .2rem; font-size: 1.1rem; }
h2 { font-size: 1.3rem; margin-top: 2rem; border-bottom: 2px solid #36c; }
h3 { font-size: 1.05rem; margin: 1rem 0 .3rem; } h4 { margin: .8rem 0 .2rem; }
.warning { background: #fff3cd; border: 1px solid #e0b000; padding: .5rem .8rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; }
dl.facts dt { font-weight: 600; } dl.facts dd { margin: 0; }
table { border-collapse: collapse; width: 100%; margin-bottom: .5rem; table-layout: fixed; }
col.first { width: 50%; } col.other { width: 25%; }
th, td { border: 1px solid #bbb; padding: .25rem .5rem; text-align: left; overflow-wrap: anywhere; }
th { background: #e8eefc; } td.num { text-align: right; }
tr.done td.state { color: #176317; font-weight: 600; } tr.open td.state { color: #8a4b00; }
ul.words { list-style: none; padding: 0; display: grid;
           grid-template-columns: repeat(auto-fill, minmax(11rem, 1fr)); gap: .4rem 1rem; }
ul.words li { display: flex; align-items: center; gap: .6rem; break-inside: avoid; }
.pic { display: inline-block; flex: none; background-size: 100% 100%; image-rendering: pixelated;
       print-color-adjust: exact; -webkit-print-color-adjust: exact; }
.nopic { color: #777; font-size: .8rem; }
.word { font-size: 1.2rem; }
@page { size: A4; margin: 15mm; }
@media print { body { max-width: none; margin: 0; padding: 0; }
               section.class ~ section.player, section.player ~ section.player,
               section.sheet { break-before: page; } table { font-size: 10pt; } }
@media (max-width: 30rem) { th, td { padding: .2rem .3rem; font-size: .9rem; } }
)";

// Collects the page in out, so the order of the calls is the order on the page. Course, report and
// labels are held by reference and must outlive it. The order of the fields matters to
// render_html, which fills them by position.
struct Page {
    const CourseOutline& course;
    const Report& report;
    const ReportLabels& labels;
    std::string out;

    // Text the course wrote, marked with its language when that is not the page's.
    std::string course_text(const std::string& text) const {
        // The result is already escaped and must not be escaped again. A French course on an
        // English page gets a span with lang "fr"; an unknown course language has an empty code
        // and gets no span.
        const std::string& code = course.language_code;
        if (code.empty() || code == labels.code) return html_escape(text);
        return "<span lang=\"" + code + "\">" + html_escape(text) + "</span>";
    }

    // Three columns: a wide one for names, two equal ones; every table has them.
    void table_head(const char* first, const char* second, const char* third) {
        // Leaves the table and its body open; the caller adds the rows and then closes both.
        out += std::string("<table>\n<colgroup><col class=\"first\"><col class=\"other\"><col "
                           "class=\"other\"></colgroup>\n<thead><tr><th>") +
               first + "</th><th>" + second + "</th><th>" + third + "</th></tr></thead>\n<tbody>\n";
    }

    // A table for each module that has scenes, under the module's title: a row a scene, from
    // row(module, scene).
    template <typename Row>
    void module_tables(const char* second, Row row) {
        // The row callback gets positions in the outline, not module or scene numbers. Modules
        // without scenes are skipped but still counted in mi, so the same pair also indexes
        // PlayerReport::scenes.
        for (size_t mi = 0; mi < course.modules.size(); ++mi) {
            const ModuleOutline& m = course.modules[mi];
            if (m.scenes.empty()) continue;
            out += "<h3>" + course_text(m.title) + "</h3>\n";
            table_head(labels.scene, second, labels.times_played);
            for (size_t si = 0; si < m.scenes.size(); ++si) out += row(mi, si);
            out += "</tbody>\n</table>\n";
        }
    }

    // Term and value go in as they are, so callers escape names and file paths first.
    void fact(const std::string& term, const std::string& value) {
        out += "<dt>" + term + "</dt><dd>" + value + "</dd>\n";
    }

    std::string of(int64_t part, int64_t whole) const {
        return std::to_string(part) + " " + labels.of + " " + std::to_string(whole);
    }

    void class_view();
    void player(const PlayerReport& p);
    void sheet(const PlayerReport& p);
};

// picture_styles defines this class and Page::sheet uses it, so both must build it here. Module 2,
// scene 3, first word gives pic-2-3-0. The name is unique only while no two scenes share both
// module and number.
std::string picture_class(const SceneLine& s, size_t item) {
    return "pic-" + std::to_string(s.module) + "-" + std::to_string(s.number) + "-" +
           std::to_string(item);
}

// Each picture once, as a class, however many children still have its scene to practise.
std::string picture_styles(const CourseOutline& course, const Report& report) {
    std::string out;
    for (size_t mi = 0; mi < course.modules.size(); ++mi) {
        for (size_t si = 0; si < course.modules[mi].scenes.size(); ++si) {
            // A scene's pictures are embedded when at least one pupil has not finished it, the
            // same test that lets the scene into that pupil's sheet. If the two tests drift apart,
            // a sheet could show empty boxes. The indexing is unchecked: each pupil's scenes must
            // have the shape of the outline. Without pupils nothing is embedded.
            bool wanted = false;
            for (const PlayerReport& p : report.players) wanted = wanted || !p.scenes[mi][si].done;
            if (!wanted) continue;
            const SceneLine& s = course.modules[mi].scenes[si];
            for (size_t i = 0; i < s.words.size(); ++i) {
                const WordLine::Picture& pic = s.words[i].picture;
                // A word without a picture gets no class; the sheet prints a note in its place.
                if (pic.png.empty()) continue;
                // Twice the size the scene shows: the VGA's pixels are large.
                out += "." + picture_class(s, i) + " { width: " + std::to_string(pic.width * 2) +
                       "px; height: " + std::to_string(pic.height * 2) +
                       "px; background-image: url(\"data:image/png;base64," + base64(pic.png) +
                       "\"); }\n";
            }
        }
    }
    return out;
}

// Writes one row a pupil, then for each scene how many pupils finished it. render_html calls it
// only when there are at least two pupils.
void Page::class_view() {
    out += std::string("<section class=\"class\">\n<h2>") + labels.class_heading + "</h2>\n";
    size_t scene_total = 0;
    for (const ModuleOutline& m : course.modules) scene_total += m.scenes.size();
    table_head(labels.pupil, labels.words_right, labels.scenes_finished);
    for (const PlayerReport& p : report.players) {
        size_t finished = 0;
        // done is a bool and adds 0 or 1.
        for (const auto& module : p.scenes)
            for (const SceneResult& r : module) finished += r.done;
        // With 8 right of 10 the cell reads "8 of 10 (80 %)" on an English page.
        out += "<tr><td>" + html_escape(full_name(p)) + "</td><td class=\"num\">" +
               of(p.items_correct, p.items_presented) + " (" +
               percent(p.items_correct, p.items_presented) + ")</td><td class=\"num\">" +
               of(static_cast<int64_t>(finished), static_cast<int64_t>(scene_total)) +
               "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    // The second column counts the pupils who finished the scene, the third adds up how often all
    // of them together played it to the end. A pupil who finished it three times adds 1 to the
    // first sum and 3 to the second.
    module_tables(labels.pupils_finished, [&](size_t mi, size_t si) {
        int64_t pupils = 0, times = 0;
        for (const PlayerReport& p : report.players) {
            pupils += p.scenes[mi][si].done;
            times += p.scenes[mi][si].times_finished;
        }
        return "<tr><td>" + course_text(course.modules[mi].scenes[si].title) +
               "</td><td class=\"num\">" + of(pupils, static_cast<int64_t>(report.players.size())) +
               "</td><td class=\"num\">" + std::to_string(times) + "</td></tr>\n";
    });
    out += "</section>\n";
}

void Page::player(const PlayerReport& p) {
    out += "<section class=\"player\">\n<h2>" + html_escape(full_name(p)) +
           "</h2>\n<dl class=\"facts\">\n";
    fact(labels.boy, p.boy_name.empty() ? "–" : html_escape(p.boy_name));
    fact(labels.girl, p.girl_name.empty() ? "–" : html_escape(p.girl_name));
    fact(labels.words_asked, std::to_string(p.items_presented));
    fact(labels.words_right, std::to_string(p.items_correct) + " (" +
                                 percent(p.items_correct, p.items_presented) + ")");
    // The numbers in modules_complete are used directly as positions in the outline's modules, so
    // each must be in range. The titles come from course_text already escaped and are joined as
    // they are.
    std::string complete;
    for (int m : p.modules_complete)
        complete += (complete.empty() ? "" : ", ") + course_text(course.modules[m].title);
    fact(labels.parts_finished, complete.empty() ? labels.none_yet : complete);
    // The source files are named only when the pupil was found in more than one, where the figures
    // are a sum.
    if (p.sources.size() > 1) {
        std::string files;
        for (const std::string& f : p.sources)
            files += (files.empty() ? "" : ", ") + html_escape(f);
        fact(labels.found_in, files);
    }
    out += "</dl>\n";
    module_tables(labels.finished, [&](size_t mi, size_t si) {
        const SceneResult& r = p.scenes[mi][si];
        // The row's class, done or open, is what the style sheet uses to colour the state cell.
        return std::string("<tr class=\"") + (r.done ? "done" : "open") + "\"><td>" +
               course_text(course.modules[mi].scenes[si].title) + "</td><td class=\"state\">" +
               (r.done ? labels.yes : labels.not_yet) + "</td><td class=\"num\">" +
               std::to_string(r.times_finished) + "</td></tr>\n";
    });
    // The sheet is written inside the pupil's section, before it is closed, so it stays with its
    // pupil.
    sheet(p);
    out += "</section>\n";
}

// The words of every scene the child has not finished, with their pictures: one printed page.
void Page::sheet(const PlayerReport& p) {
    // Shows the pictures through the classes that picture_styles has put into the page's head, so
    // a picture needed by many pupils is stored once.
    out += std::string("<section class=\"sheet\">\n<h3>") + labels.practise + " " +
           html_escape(full_name(p)) + "</h3>\n";
    bool any = false;
    for (size_t mi = 0; mi < course.modules.size(); ++mi) {
        const ModuleOutline& m = course.modules[mi];
        for (size_t si = 0; si < m.scenes.size(); ++si) {
            const SceneLine& s = m.scenes[si];
            if (p.scenes[mi][si].done || s.words.empty()) continue;
            // The introduction waits for the first scene that is really listed; if none comes, the
            // closing message takes its place.
            if (!any) out += std::string("<p>") + labels.practise_intro + "</p>\n";
            any = true;
            out += "<h4>" + course_text(s.title) + "</h4>\n<ul class=\"words\">\n";
            for (size_t i = 0; i < s.words.size(); ++i) {
                // Escaped without a language span, because this copy goes into an attribute, which
                // cannot hold tags. The visible word below is built from the raw text again, as
                // course_text does its own escaping.
                const std::string word = html_escape(s.words[i].word);
                out += "<li>";
                if (s.words[i].picture.png.empty())
                    out += std::string("<span class=\"nopic\">(") + labels.picture_missing +
                           ")</span>";
                else
                    out += "<span class=\"pic " + picture_class(s, i) +
                           "\" role=\"img\" aria-label=\"" + word + "\"></span>";
                out += "<span class=\"word\">" + course_text(s.words[i].word) + "</span></li>\n";
            }
            out += "</ul>\n";
        }
    }
    if (!any) out += std::string("<p>") + labels.nothing_left + "</p>\n";
    out += "</section>\n";
}

}  // namespace

std::string csv_field(const std::string& raw) {
    // A leading = + - @ (or a tab or carriage return, which are dropped with the other
    // control characters) would make a spreadsheet read the cell as a formula.
    const std::string text = without_controls(raw);
    // The test must follow the removal of controls: a tab before "=1" is dropped first, and the
    // equals sign is then found in front. It also means that text[0] is never a zero byte, which
    // strchr would match as the end of its list.
    const bool formula = !text.empty() && std::strchr("=+-@", text[0]) != nullptr;
    // The apostrophe makes the cell plain text: =1+2 becomes '=1+2. A text such as -5 gets one
    // too.
    const std::string body = formula ? "'" + text : text;
    // Line breaks would need quoting as well, but they went with the control characters.
    if (body.find_first_of(",\"") == std::string::npos) return body;
    std::string out = "\"";
    for (char c : body) {
        // A quote inside a quoted cell is written twice, as CSV asks.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// An unknown code gets the English row back, whose code differs: "xx" returns "en", so the answer
// is false.
bool known_label_language(const std::string& code) {
    return std::strcmp(report_labels(code).code, code.c_str()) == 0;
}

// The result is always a code with labels; an empty language code ends up as "en".
std::string label_language_for(const CourseOutline& course) {
    return report_labels(course.language_code).code;
}

std::string render_html(const CourseOutline& course, const Report& report,
                        const std::string& labels_code) {
    Page page{course, report, report_labels(labels_code), {}};
    const ReportLabels& labels = page.labels;
    // The title element can hold only text, so it takes the escaped name without the span that
    // course_text may add in the heading.
    const std::string language = html_escape(course.language_name);
    std::string& out = page.out;
    // The picture classes go into the head here, ahead of the sheets that use them. STYLE and the
    // labels are inserted as they are, while names, titles and warnings are escaped.
    out = std::string("<!DOCTYPE html>\n<html lang=\"") + labels.code +
          "\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<title>Parlaso: " +
          language + "</title>\n<style>" + STYLE + picture_styles(course, report) +
          "</style>\n</head>\n<body>\n<h1>Parlaso: " + page.course_text(course.language_name) +
          "</h1>\n<p class=\"lead\">" + labels.heading + "</p>\n";
    for (const std::string& w : report.warnings)
        out += std::string("<p class=\"warning\">") + labels.warning + ": " + html_escape(w) +
               "</p>\n";
    if (report.players.empty()) out += std::string("<p>") + labels.nobody + "</p>\n";
    // With a single pupil the class view would only repeat the pupil's own section.
    if (report.players.size() > 1) page.class_view();
    for (const PlayerReport& p : report.players) page.player(p);
    return out + "</body>\n</html>\n";
}

std::string render_html(const CourseOutline& course, const Report& report) {
    return render_html(course, report, label_language_for(course));
}

std::string render_csv(const CourseOutline& course, const Report& report) {
    // The headings, and the yes and no below, stay English whatever the labels, so the columns are
    // the same for each language.
    std::string out = "first_name,second_name,boy_name,girl_name,items_asked,items_right,"
                      "modules_complete,module,scene_number,scene_title,done,times_finished\r\n";
    for (const PlayerReport& p : report.players) {
        // The names are separated by spaces so that the list fits in one cell without needing
        // quotes for commas.
        std::string complete;
        for (int m : p.modules_complete)
            complete += (complete.empty() ? "" : " ") + course.modules[m].name;
        // The pupil's seven columns are built once and repeated on each scene row; the five added
        // below complete the twelve of the heading. The trailing comma joins the two parts.
        std::string head = csv_field(p.first_name) + "," + csv_field(p.second_name) + "," +
                           csv_field(p.boy_name) + "," + csv_field(p.girl_name) + "," +
                           std::to_string(p.items_presented) + "," +
                           std::to_string(p.items_correct) + "," + csv_field(complete) + ",";
        for (size_t mi = 0; mi < course.modules.size(); ++mi) {
            const ModuleOutline& m = course.modules[mi];
            // One row is written for each pupil and scene, so modules without scenes give none,
            // and a course without scenes leaves only the heading line.
            for (size_t si = 0; si < m.scenes.size(); ++si) {
                const SceneResult& r = p.scenes[mi][si];
                out += head + m.name + "," + std::to_string(m.scenes[si].number) + "," +
                       csv_field(m.scenes[si].title) + "," + (r.done ? "yes" : "no") + "," +
                       std::to_string(r.times_finished) + "\r\n";
            }
        }
    }
    return out;
}
