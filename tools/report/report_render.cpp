// SPDX-License-Identifier: GPL-3.0-or-later
// The report as an HTML page (self-contained: no script, nothing fetched) and as a CSV table.
#include "report/report.h"
#include "report/report_labels.h"

#include "formats/answer_journal.h"
#include "rules/course_rules.h"

#include <cstring>
#include <set>
#include <utility>

namespace {

// Control characters never belong in a name or a title: they are dropped (C0, DEL and, in
// UTF-8, C1).
std::string without_controls(const std::string& text) {
    // Works on bytes, not code points, so UTF-8 letters pass through unchanged. Tabs and line
    // breaks count as controls too and vanish without leaving a space.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, fall below 0x20 and
        // be dropped; the cast keeps such letters whole.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // C1 is the pairs C2 80 to C2 9F. A pair such as C2 A0, the no-break space, is outside
        // that range and stays, as does a C2 that ends the text.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Steps over the pair's second byte; left in, it would be a stray continuation byte
            // and the text no longer valid UTF-8.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Turns three bytes at a time into four digits of six bits and pads the last group with "=". The
// single byte 0x41 makes the group 0x410000, whose top two digits are both 16, so the result is
// "QQ==". Empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Bytes past the end read as zero, so a last group of one or two bytes needs no branch of
        // its own. The inner cast stops a byte of 0x80 or more from spreading its sign over the
        // rest of the group.
        auto byte = [&](size_t k) {
            return k < left ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])) : 0u;
        };
        const uint32_t group = byte(0) << 16 | byte(1) << 8 | byte(2);
        out += digits[(group >> 18) & 0x3F];
        out += digits[(group >> 12) & 0x3F];
        // With one byte left the third and fourth digits carry no data, with two left just the
        // fourth: those places take the padding.
        out += left > 1 ? digits[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? digits[group & 0x3F] : '=';
    }
    return out;
}

// Whole percents, rounded to the nearest by adding half the divisor first: 2 of 3 gives (200 + 1)
// / 3 = 67, and 1 of 3 gives 101 / 3 = 33. A whole of zero gives a dash instead of a division by
// zero.
std::string percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "–";
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

// The name comes back raw: whoever puts it in the page has to pass it through html_escape.
std::string full_name(const PlayerReport& p) {
    return p.first_name + " " + p.second_name;
}

// Goes into the page's head as it stands, so the class names here must match those the Page
// methods write. The .pic rule gives no size: the rules from picture_styles, which follow in the
// same style element, set it for each picture. In print a player starts a new page after the class
// view or after another player, so a report on one child does not open with an empty sheet.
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
.mark { display: block; color: #8a4b00; font-size: .85rem; }
.note { color: #555; font-style: italic; }
table.answers th { font-size: .85rem; overflow-wrap: normal; hyphens: auto; }
table.answers col.title { width: 28%; } table.answers col.when { width: 12rem; }
td.when { white-space: nowrap; }
@page { size: A4; margin: 15mm; }
@media print { body { max-width: none; margin: 0; padding: 0; }
               section.class ~ section.player, section.player ~ section.player,
               section.sheet, article.language + article.language { break-before: page; } table { font-size: 10pt; } }
@media (max-width: 30rem) { th, td { padding: .2rem .3rem; font-size: .9rem; } }
)";

// How much of the page is held before it goes to the sink.
constexpr size_t PAGE_PIECE_BYTES = 64 * 1024;

// The body of one language while it is being written. The methods append HTML to out, and flush
// hands it to the sink. The course, report, labels and sink are held by reference and must outlive
// the Page; nothing is sent on destruction, so the owner has to call flush at the end. render_html
// fills the members by position, so their order matters.
struct Page {
    const CourseOutline& course;
    const Report& report;
    const ReportLabels& labels;
    const PageSink& sink;
    // Must be the index that picture_styles was given for the same language, or the class names in
    // the body would match no rule in the head.
    size_t part_index;  // which language of the page
    std::string out;

    // An empty buffer is not passed on, so two flushes in a row send nothing twice.
    void flush() {
        if (!out.empty()) sink(out);
        out.clear();
    }
    // A soft limit, tested between rows or players: a piece can exceed 64 KiB by whatever was
    // added since the last test, but a row is never cut by it.
    void flush_when_full() {
        if (out.size() >= PAGE_PIECE_BYTES) flush();
    }

    // The key is the module's index and the scene's index within it, both from zero and not
    // checked here, so it must come from a report on this same course.
    const SceneLine& scene(const SceneKey& key) const {
        return course.modules[static_cast<size_t>(key.first)]
            .scenes[static_cast<size_t>(key.second)];
    }

    // Text the course wrote, marked with its language when that is not the page's.
    std::string course_text(const std::string& text) const {
        // The result is finished HTML, already escaped: escaping it again would show the entities
        // as text. As it may hold a span element, it cannot be used inside an attribute. The lang
        // mark lets a browser or screen reader treat the words as their own language.
        const std::string& code = course.language_code;
        if (code.empty() || code == labels.code) return html_escape(text);
        return "<span lang=\"" + code + "\">" + html_escape(text) + "</span>";
    }

    // Three columns: a wide one for names, two equal ones; every table has them.
    void table_head(const char* first, const char* second, const char* third) {
        // Leaves the table and its tbody open: the caller adds rows of three cells and then closes
        // both. The headings go in as they are, without escaping.
        out += std::string("<table>\n<colgroup><col class=\"first\"><col class=\"other\"><col "
                           "class=\"other\"></colgroup>\n<thead><tr><th>") +
               first + "</th><th>" + second + "</th><th>" + third + "</th></tr></thead>\n<tbody>\n";
    }

    // A table for each module that has scenes, under the module's title: a row a scene, from
    // row(module, scene).
    template <typename Row>
    void module_tables(const char* second, Row row) {
        // The row callback gets zero-based indices, which serve for course.modules and for a
        // player's scenes alike, and returns one complete table row of three cells as HTML.
        for (size_t mi = 0; mi < course.modules.size(); ++mi) {
            const ModuleOutline& m = course.modules[mi];
            if (m.scenes.empty()) continue;
            out += "<h3>" + course_text(m.title) + "</h3>\n";
            table_head(labels.scene, second, labels.times_played);
            for (size_t si = 0; si < m.scenes.size(); ++si) out += row(mi, si);
            out += "</tbody>\n</table>\n";
        }
    }

    // Both arguments are written as HTML, so a value that came from a player or a file must be
    // escaped by the caller.
    void fact(const std::string& term, const std::string& value) {
        out += "<dt>" + term + "</dt><dd>" + value + "</dd>\n";
    }

    std::string of(int64_t part, int64_t whole) const {
        return std::to_string(part) + " " + labels.of + " " + std::to_string(whole);
    }

    // "8 of 10 (80 %)", or "damaged" for counts that cannot be.
    std::string right_of_asked(const PlayerReport& p) const {
        if (p.counts_damaged) return labels.damaged;
        return of(p.items_correct, p.items_presented) + " (" +
               percent(p.items_correct, p.items_presented) + ")";
    }

    void body();
    void class_view();
    void class_words();
    void player(const PlayerReport& p);
    void answers_table(const PlayerReport& p);
    void typed_wrong(const PlayerReport& p);
    void word_item(const SceneLine& s, size_t item, const char* mark);
    void sheet(const PlayerReport& p);
    void missed_sheet(const PlayerReport& p);
};

// picture_styles writes the rule under this name and word_item refers to it, so both must build it
// here. Part 0, module 1, scene number 3 and item 2 give "pic-0-1-3-2"; the part keeps equal
// scenes of two languages apart.
std::string picture_class(size_t part, const SceneLine& s, size_t item) {
    return "pic-" + std::to_string(part) + "-" + std::to_string(s.module) + "-" +
           std::to_string(s.number) + "-" + std::to_string(item);
}

// The words some child's sheet shows: the words to practise of a child with answers in the
// journal, every word of an unfinished scene of a child without.
std::set<std::pair<SceneKey, size_t>> sheet_words(const CourseOutline& course,
                                                  const Report& report) {
    // A set, so a word that several children need is kept once. The choice has to cover what sheet
    // and missed_sheet list: a word they show that is absent here would get a picture box with
    // neither size nor image.
    std::set<std::pair<SceneKey, size_t>> wanted;
    for (const PlayerReport& p : report.players) {
        // The same split that Page::player makes between its two kinds of sheet; change one and
        // the other must follow.
        if (p.journal) {
            for (const auto& [key, scene] : p.answers)
                for (size_t item = 0; item < scene.words.size(); ++item)
                    if (scene.words[item].to_practise) wanted.insert({key, item});
            continue;
        }
        // The indices are put in the key as they are, from zero, the form in which Page::scene and
        // the journal's answers use it.
        for (size_t mi = 0; mi < course.modules.size(); ++mi)
            for (size_t si = 0; si < course.modules[mi].scenes.size(); ++si)
                if (!p.scenes[mi][si].done)
                    for (size_t i = 0; i < course.modules[mi].scenes[si].words.size(); ++i)
                        wanted.insert({{static_cast<int>(mi), static_cast<int>(si)}, i});
    }
    return wanted;
}

// Each picture once, as a class, however many children have its word to practise.
std::string picture_styles(const CourseOutline& course, const Report& report, size_t part) {
    std::string out;
    for (const auto& [key, item] : sheet_words(course, report)) {
        const SceneLine& s =
            course.modules[static_cast<size_t>(key.first)].scenes[static_cast<size_t>(key.second)];
        // The items of a child with a journal are counted along that child's answers, which may be
        // more than the words the course lists; those have no picture to look up.
        if (item >= s.words.size()) continue;
        const WordLine::Picture& pic = s.words[item].picture;
        // word_item makes the same test and writes a note in place of the picture, so no rule is
        // needed.
        if (pic.png.empty()) continue;
        // Twice the size the scene shows: the VGA's pixels are large.
        out += "." + picture_class(part, s, item) + " { width: " + std::to_string(pic.width * 2) +
               "px; height: " + std::to_string(pic.height * 2) +
               "px; background-image: url(\"data:image/png;base64," + base64(pic.png) + "\"); }\n";
    }
    return out;
}

// Three parts in order: a row for each pupil, the words most often missed, then tables by scene.
// body calls it from two players up, since for a single child it would repeat the child's own
// section.
void Page::class_view() {
    out += std::string("<section class=\"class\">\n<h2>") + labels.class_heading + "</h2>\n";
    // Counts the scenes of the whole course, so pupils are measured against the same total
    // whatever they have played.
    size_t scene_total = 0;
    for (const ModuleOutline& m : course.modules) scene_total += m.scenes.size();
    table_head(labels.pupil, labels.words_right, labels.scenes_finished);
    for (const PlayerReport& p : report.players) {
        size_t finished = 0;
        for (const auto& module : p.scenes)
            for (const SceneResult& r : module) finished += r.done;
        out += "<tr><td>" + html_escape(full_name(p)) + "</td><td class=\"num\">" +
               right_of_asked(p) + "</td><td class=\"num\">" +
               of(static_cast<int64_t>(finished), static_cast<int64_t>(scene_total)) +
               "</td></tr>\n";
        flush_when_full();
    }
    out += "</tbody>\n</table>\n";
    class_words();
    // Sums one scene over the players: how many finished it, and how often in all. If two of three
    // pupils finished it, one once and one twice, the row reads "2 of 3" and 3.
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

// The words most pupils still have to practise, from the journal.
void Page::class_words() {
    // Without missed words there is no heading either. The rows keep the order in which the report
    // lists them.
    if (report.missed.empty()) return;
    out += std::string("<h3>") + labels.class_words + "</h3>\n";
    table_head(labels.word, labels.scene, labels.pupils_missed);
    for (const MissedWord& w : report.missed) {
        const SceneLine& s = scene(w.scene);
        // An item beyond the scene's words has nothing to show and is passed over. The cast makes
        // a negative number huge, so this one test catches that too.
        if (static_cast<size_t>(w.item) >= s.words.size()) continue;
        out += "<tr><td>" + course_text(s.words[static_cast<size_t>(w.item)].word) + "</td><td>" +
               course_text(s.title) + "</td><td class=\"num\">" +
               of(w.pupils, static_cast<int64_t>(report.players.size())) + "</td></tr>\n";
        flush_when_full();
    }
    out += "</tbody>\n</table>\n";
}

// Takes the first ten characters, the length of a day written YYYY-MM-DD, and so relies on the
// time starting with one. A shorter text comes back whole, an empty one empty.
std::string day_of(const std::string& time) {
    return time.substr(0, 10);
}

// A row a scene the journal has answers for: when, and how the answers went.
void Page::answers_table(const PlayerReport& p) {
    // Writes its own head because it has seven columns where table_head makes three. The col
    // elements, the headings and the cells of each row below must stay the same in number and
    // order.
    out += std::string("<h3>") + labels.answers_heading +
           "</h3>\n<table class=\"answers\">\n<colgroup><col class=\"title\"><col "
           "class=\"when\"><col><col><col><col><col></colgroup>\n<thead><tr><th>" +
           labels.scene + "</th><th>" + labels.played + "</th><th>" + labels.right_first +
           "</th><th>" + labels.right_second + "</th><th>" + labels.wrong_twice + "</th><th>" +
           labels.shown + "</th><th>" + labels.finished + "</th></tr></thead>\n<tbody>\n";
    for (const auto& [key, a] : p.answers) {
        // Whether the scene is finished is taken from the player's scenes, while the counts in the
        // row come from the answers; the two are joined by the same key.
        const SceneResult& r =
            p.scenes[static_cast<size_t>(key.first)][static_cast<size_t>(key.second)];
        // Answers from one day show that day alone; otherwise the first and last days are joined
        // by a dash.
        std::string when = day_of(a.first_time);
        if (day_of(a.last_time) != when) when += " – " + day_of(a.last_time);
        out += std::string("<tr class=\"") + (r.done ? "done" : "open") + "\"><td>" +
               course_text(scene(key).title) + "</td><td class=\"when\">" + when +
               "</td><td class=\"num\">" + std::to_string(a.right_first) +
               "</td><td class=\"num\">" + std::to_string(a.right_second) +
               "</td><td class=\"num\">" + std::to_string(a.wrong_twice) +
               "</td><td class=\"num\">" + std::to_string(a.shown) + "</td><td class=\"state\">" +
               (r.done ? labels.yes : labels.not_yet) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    typed_wrong(p);
}

void Page::typed_wrong(const PlayerReport& p) {
    // Tells whether the table has been opened. The heading waits for the first word with a wrong
    // answer, so a child without any gets neither heading nor empty table, and the end knows
    // whether there is something to close.
    bool any = false;
    for (const auto& [key, a] : p.answers) {
        const SceneLine& s = scene(key);
        for (size_t item = 0; item < a.words.size(); ++item) {
            const WordAnswers& word = a.words[item];
            if (word.wrong_typed.empty() || item >= s.words.size()) continue;
            if (!any) {
                out += std::string("<h4>") + labels.typed_wrong + "</h4>\n";
                table_head(labels.word, labels.typed, labels.scene);
            }
            any = true;
            std::string typed;
            // What the child typed is escaped and marked as the course's language, just as the
            // right word beside it is.
            for (const std::string& t : word.wrong_typed)
                typed += (typed.empty() ? "" : ", ") + course_text(t);
            out += "<tr><td>" + course_text(s.words[item].word) + "</td><td>" + typed +
                   "</td><td>" + course_text(s.title) + "</td></tr>\n";
        }
    }
    if (any) out += "</tbody>\n</table>\n";
}

// The facts come first, then a table of scenes and a sheet to practise. Which table and sheet
// depends on whether this child has answers in the journal.
void Page::player(const PlayerReport& p) {
    out += "<section class=\"player\">\n<h2>" + html_escape(full_name(p)) +
           "</h2>\n<dl class=\"facts\">\n";
    // The names were chosen by the player, not written by the course, so they are escaped but get
    // no language mark.
    fact(labels.boy, p.boy_name.empty() ? "–" : html_escape(p.boy_name));
    fact(labels.girl, p.girl_name.empty() ? "–" : html_escape(p.girl_name));
    fact(labels.words_asked,
         p.counts_damaged ? std::string(labels.damaged) : std::to_string(p.items_presented));
    // Damaged counts are replaced by a word in both facts, so no percentage is worked out from
    // them.
    fact(labels.words_right, p.counts_damaged
                                 ? std::string(labels.damaged)
                                 : std::to_string(p.items_correct) + " (" +
                                       percent(p.items_correct, p.items_presented) + ")");
    std::string complete;
    for (int m : p.modules_complete)
        complete += (complete.empty() ? "" : ", ") + course_text(course.modules[m].title);
    fact(labels.parts_finished, complete.empty() ? labels.none_yet : complete);
    // The list of files appears from two sources upwards.
    if (p.sources.size() > 1) {
        std::string files;
        for (const std::string& f : p.sources)
            files += (files.empty() ? "" : ", ") + html_escape(f);
        fact(labels.found_in, files);
    }
    out += "</dl>\n";
    if (p.journal) {
        answers_table(p);
        missed_sheet(p);
    } else {
        // Said for a child who is missing from a journal that does exist. When the report has no
        // journal at all, body has already said so once for everybody.
        if (report.journal) out += std::string("<p class=\"note\">") + labels.no_answers + "</p>\n";
        module_tables(labels.finished, [&](size_t mi, size_t si) {
            const SceneResult& r = p.scenes[mi][si];
            return std::string("<tr class=\"") + (r.done ? "done" : "open") + "\"><td>" +
                   course_text(course.modules[mi].scenes[si].title) + "</td><td class=\"state\">" +
                   (r.done ? labels.yes : labels.not_yet) + "</td><td class=\"num\">" +
                   std::to_string(r.times_finished) + "</td></tr>\n";
        });
        sheet(p);
    }
    out += "</section>\n";
}

// One entry of a words list, which the caller must have opened; i must lie within s.words. A null
// mark means no remark under the word.
void Page::word_item(const SceneLine& s, size_t i, const char* mark) {
    // Escaped without course_text, because this copy goes into the aria-label attribute, where a
    // span element could not stand.
    const std::string word = html_escape(s.words[i].word);
    out += "<li>";
    if (s.words[i].picture.png.empty())
        out += std::string("<span class=\"nopic\">(") + labels.picture_missing + ")</span>";
    else
        out += "<span class=\"pic " + picture_class(part_index, s, i) +
               "\" role=\"img\" aria-label=\"" + word + "\"></span>";
    out += "<span><span class=\"word\">" + course_text(s.words[i].word) + "</span>";
    if (mark != nullptr) out += std::string("<span class=\"mark\">(") + mark + ")</span>";
    out += "</span></li>\n";
}

// Without a journal: the words of every scene the child has not finished, with their pictures.
void Page::sheet(const PlayerReport& p) {
    out += std::string("<section class=\"sheet\">\n<h3>") + labels.practise + " " +
           html_escape(full_name(p)) + "</h3>\n";
    // The introduction is written just before the first scene that is shown. If the flag is still
    // false at the end, the sheet says that nothing is left.
    bool any = false;
    for (size_t mi = 0; mi < course.modules.size(); ++mi) {
        const ModuleOutline& m = course.modules[mi];
        for (size_t si = 0; si < m.scenes.size(); ++si) {
            const SceneLine& s = m.scenes[si];
            // An unfinished scene without words has nothing to practise and is skipped, so
            // "nothing left" can also appear for a child who still has such scenes open.
            if (p.scenes[mi][si].done || s.words.empty()) continue;
            if (!any) out += std::string("<p>") + labels.practise_intro + "</p>\n";
            any = true;
            out += "<h4>" + course_text(s.title) + "</h4>\n<ul class=\"words\">\n";
            for (size_t i = 0; i < s.words.size(); ++i) word_item(s, i, nullptr);
            out += "</ul>\n";
        }
    }
    if (!any) out += std::string("<p>") + labels.nothing_left + "</p>\n";
    out += "</section>\n";
}

// With a journal: the words answered wrong or given away and not right since, and the scenes
// started and not finished.
void Page::missed_sheet(const PlayerReport& p) {
    out += std::string("<section class=\"sheet\">\n<h3>") + labels.practise + " " +
           html_escape(full_name(p)) + "</h3>\n";
    // Covers the whole sheet, while heading below covers one scene. In a scene whose second and
    // third words need practice, the second opens the introduction, title and list, the third just
    // adds its entry, and the list is closed after the loop.
    bool any = false;
    std::string started;
    for (const auto& [key, a] : p.answers) {
        const SceneLine& s = scene(key);
        const SceneResult& r =
            p.scenes[static_cast<size_t>(key.first)][static_cast<size_t>(key.second)];
        // Having an entry among the answers means the scene was begun. One that was played to its
        // end at least once is left out here, even if it does not count as done.
        if (!r.done && r.times_finished == 0)
            started += (started.empty() ? "" : ", ") + course_text(s.title);
        bool heading = false;
        for (size_t item = 0; item < a.words.size(); ++item) {
            const WordAnswers& word = a.words[item];
            if (!word.to_practise || item >= s.words.size()) continue;
            if (!any) out += std::string("<p>") + labels.missed_intro + "</p>\n";
            if (!heading) out += "<h4>" + course_text(s.title) + "</h4>\n<ul class=\"words\">\n";
            any = heading = true;
            // The mark tells a word that was given away from one that was answered wrong.
            word_item(s, item, word.shown ? labels.shown_mark : nullptr);
        }
        if (heading) out += "</ul>\n";
    }
    // Independent of the line after it: a child with no word to practise but a scene broken off
    // gets both sentences.
    if (!any) out += std::string("<p>") + labels.nothing_missed + "</p>\n";
    if (!started.empty())
        out += std::string("<p>") + labels.started_not_finished + " " + started + "</p>\n";
    out += "</section>\n";
}

// One language: its heading, the day, the warnings, the class and each player.
void Page::body() {
    out += "<h1>Parlaso: " + course_text(course.language_name) + "</h1>\n<p class=\"lead\">" +
           labels.heading + "</p>\n";
    if (!report.made_on.empty())
        out += std::string("<p class=\"made\">") + labels.made_on + " " +
               html_escape(report.made_on) + "</p>\n";
    for (const std::string& w : report.warnings)
        out += std::string("<p class=\"warning\">") + labels.warning + ": " + html_escape(w) +
               "</p>\n";
    if (report.players.empty()) out += std::string("<p>") + labels.nobody + "</p>\n";
    // With no players the missing journal is not mentioned, as the page has already said that
    // there is nobody to report on.
    if (!report.players.empty() && !report.journal)
        out += std::string("<p class=\"note\">") + labels.no_journal + "</p>\n";
    if (report.players.size() > 1) class_view();
    for (const PlayerReport& p : report.players) {
        player(p);
        // Between two players no table or section is open, so a long class goes out in pieces and
        // the buffer does not grow with the number of children.
        flush_when_full();
    }
}

}  // namespace

// Escapes in one pass over the characters, so the ampersand of an entity just written is not
// escaped again. Both kinds of quotation mark are replaced, which lets the result stand in an
// attribute as well as in text. Control characters, line breaks among them, are gone before the
// escaping starts.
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

std::string csv_field(const std::string& raw) {
    // A leading = + - @ ; (or a tab or carriage return, which are dropped with the other
    // control characters) would make a spreadsheet read the cell as a formula.
    const std::string text = without_controls(raw);
    // The test for empty text is needed: its text[0] is the terminating zero, which strchr also
    // finds, so an empty cell would become a lone apostrophe. A text of =1+1 becomes '=1+1.
    const bool formula = !text.empty() && std::strchr("=+-@;", text[0]) != nullptr;
    const std::string body = formula ? "'" + text : text;
    // Semicolons call for quotes too, since some spreadsheets split columns at them. Line breaks
    // need no test because without_controls has removed them.
    if (body.find_first_of(",\";") == std::string::npos) return body;
    std::string out = "\"";
    for (char c : body) {
        // Inside a quoted field a quotation mark is written twice: a;"b" becomes "a;""b""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// report_labels returns labels for a code it does not have as well, so the code is known just when
// the labels carry that same code. The comparison minds upper and lower case.
bool known_label_language(const std::string& code) {
    return std::strcmp(report_labels(code).code, code.c_str()) == 0;
}

// Gives the code of the labels that will really be used, which can differ from the course's own
// when there are none in its language.
std::string label_language_for(const CourseOutline& course) {
    return report_labels(course.language_code).code;
}

// Sends the page in order: the head with the styles and pictures of every language, then one body
// part per language. The sink is called many times, and its pieces make a page only when joined in
// that order. The labels are in one language throughout, whatever the courses teach.
void render_html(const std::vector<CourseReport>& parts, const std::string& labels_code,
                 const PageSink& sink) {
    const ReportLabels& labels = report_labels(labels_code);
    std::string languages;
    for (const CourseReport& part : parts)
        languages += (languages.empty() ? "" : ", ") + html_escape(part.course.language_name);
    std::string out = std::string("<!DOCTYPE html>\n<html lang=\"") + labels.code +
                      "\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Parlaso: " +
                      languages + "</title>\n<style>" + STYLE;
    sink(out);
    // The index i is passed here and again to Page below, which is what ties the picture rules to
    // the words that use them. A language's pictures go out as one piece, however large, and as an
    // empty one if it has none.
    for (size_t i = 0; i < parts.size(); ++i)
        sink(picture_styles(parts[i].course, parts[i].report, i));
    sink("</style>\n</head>\n<body>\n");
    for (size_t i = 0; i < parts.size(); ++i) {
        // Each language gets a fresh Page with an empty buffer.
        Page page{parts[i].course, parts[i].report, labels, sink, i, {}};
        // A page of one language goes without the article element; with several, the print style
        // starts every article after the first on a new sheet.
        if (parts.size() > 1) page.out += "<article class=\"language\">\n";
        page.body();
        if (parts.size() > 1) page.out += "</article>\n";
        // Sends what is left under the size limit; without it the end of this language would be
        // lost with the Page.
        page.flush();
    }
    sink("</body>\n</html>\n");
}

// One course is a list with a single part, so its pictures have part index 0 and no article is
// written.
void render_html(const CourseOutline& course, const Report& report, const std::string& labels_code,
                 const PageSink& sink) {
    render_html({{course, report}}, labels_code, sink);
}

// Gathers the pieces into one string, so the whole page is in memory at once; the forms that take
// a sink avoid that.
std::string render_html(const CourseOutline& course, const Report& report,
                        const std::string& labels_code) {
    std::string page;
    render_html(course, report, labels_code, [&](const std::string& piece) { page += piece; });
    return page;
}

std::string render_html(const CourseOutline& course, const Report& report) {
    return render_html(course, report, label_language_for(course));
}

namespace {

// A spreadsheet takes a table that begins with this mark for UTF-8, not its own code page.
constexpr const char* UTF8_MARK = "\xEF\xBB\xBF";

// Eighteen headings, which must keep step with the rows: seven columns from csv_player, five on
// the scene and six from the journal.
std::string csv_headings(const ReportLabels& labels) {
    std::string line;
    for (const char* heading :
         {labels.first_name, labels.second_name, labels.boy_column, labels.girl_column,
          labels.words_asked, labels.words_right, labels.parts_finished, labels.part,
          labels.scene_number, labels.scene, labels.finished, labels.times_played,
          labels.first_played, labels.last_played, labels.right_first, labels.right_second,
          labels.wrong_twice, labels.shown})
        line += (line.empty() ? "" : ",") + csv_field(heading);
    return line + "\r\n";
}

// The columns that say who the player is and how far they are, the same on each of their rows.
std::string csv_player(const CourseOutline& course, const PlayerReport& p,
                       const ReportLabels& labels) {
    // The titles are joined raw and go through csv_field as one cell, which quotes them because of
    // the commas.
    std::string complete;
    for (int m : p.modules_complete)
        complete += (complete.empty() ? "" : ", ") + course.modules[m].title;
    const std::string asked = p.counts_damaged ? labels.damaged : std::to_string(p.items_presented);
    const std::string right = p.counts_damaged ? labels.damaged : std::to_string(p.items_correct);
    // Ends with a comma, as the caller goes straight on with the scene's columns.
    return csv_field(p.first_name) + "," + csv_field(p.second_name) + "," + csv_field(p.boy_name) +
           "," + csv_field(p.girl_name) + "," + csv_field(asked) + "," + csv_field(right) + "," +
           csv_field(complete) + ",";
}

}  // namespace

// One row for each player and scene, played or not: two players and a course of 30 scenes make 60
// rows under the headings. The UTF-8 mark must be the very first bytes, so it is written once,
// before the headings.
void render_csv(const CourseOutline& course, const Report& report, const std::string& labels_code,
                const PageSink& sink) {
    const ReportLabels& labels = report_labels(labels_code);
    std::string out = UTF8_MARK + csv_headings(labels);
    for (const PlayerReport& p : report.players) {
        // Worked out once per player and put in front of each of that player's rows.
        const std::string head = csv_player(course, p, labels);
        for (size_t mi = 0; mi < course.modules.size(); ++mi) {
            const ModuleOutline& m = course.modules[mi];
            for (size_t si = 0; si < m.scenes.size(); ++si) {
                const SceneResult& r = p.scenes[mi][si];
                out += head + csv_field(m.title) + "," + std::to_string(m.scenes[si].number) + "," +
                       csv_field(m.scenes[si].title) + "," +
                       csv_field(r.done ? labels.yes : labels.not_yet) + "," +
                       std::to_string(r.times_finished);
                // The scenes are counted from zero in the key, whereas the table shows the scene's
                // own number.
                auto a = p.answers.find({static_cast<int>(mi), static_cast<int>(si)});
                // Six commas give six empty cells, so a scene without answers in the journal has
                // as many columns as the others.
                if (a == p.answers.end())
                    out += ",,,,,,\r\n";
                else
                    out += "," + a->second.first_time + "," + a->second.last_time + "," +
                           std::to_string(a->second.right_first) + "," +
                           std::to_string(a->second.right_second) + "," +
                           std::to_string(a->second.wrong_twice) + "," +
                           std::to_string(a->second.shown) + "\r\n";
            }
        }
        // Tested after a whole player, so a piece always ends with a complete row.
        if (out.size() >= PAGE_PIECE_BYTES) {
            sink(out);
            out.clear();
        }
    }
    // Sends the rest; with no players that is the headings alone, and it can be empty if the last
    // player has just filled a piece.
    sink(out);
}

std::string render_csv(const CourseOutline& course, const Report& report,
                       const std::string& labels_code) {
    std::string table;
    render_csv(course, report, labels_code, [&](const std::string& piece) { table += piece; });
    return table;
}

std::string render_csv(const CourseOutline& course, const Report& report) {
    return render_csv(course, report, label_language_for(course));
}

// Writes the journal as plain text, a line for each answer, in the order of the file. Lines that
// cannot be read do not stop it: they are counted and reported through warnings, which is added to
// and not cleared.
void render_journal(FILE* journal, const PageSink& sink, std::vector<std::string>& warnings) {
    JournalReader reader(journal);
    JournalEntry e;
    std::string out;
    long damaged = 0;
    // The next entry is read in the loop's condition, so a continue still moves on, and e is used
    // just after a step that is neither the end nor damaged.
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        if (step == JournalReader::Step::damaged) {
            // The first three damaged lines are named one by one and the rest are summed up after
            // the loop: five of them give three warnings and then "and 2 more lines that cannot be
            // read".
            if (++damaged <= 3)
                warnings.push_back("line " + std::to_string(reader.line_number()) +
                                   " cannot be read (" + reader.why() + ")");
            continue;
        }
        char try_text[32];
        std::snprintf(try_text, sizeof try_text, "try %d", e.try_number);
        // Nothing is escaped, as this is not HTML, but the names, the answer and the typed text
        // lose their control characters: a line break among them would split one entry over two
        // lines.
        out += e.time + "  " + without_controls(e.first_name) + " " +
               without_controls(e.second_name) + "  " + e.module + " scene " +
               std::to_string(e.scene) + " item " + std::to_string(e.item) + " (" +
               without_controls(joined_elision(e.answer)) + ")  " + try_text + ": \"" +
               without_controls(e.typed) + "\" " + outcome_name(e.outcome) + "\n";
        if (out.size() >= PAGE_PIECE_BYTES) {
            sink(out);
            out.clear();
        }
    }
    if (damaged > 3)
        warnings.push_back("and " + std::to_string(damaged - 3) +
                           " more lines that cannot be read");
    sink(out);
}
