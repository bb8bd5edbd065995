/*
 * Turns the text of a course into a CourseSource and gathers the mistakes of form in Diagnostics
 * instead of stopping at the first. Each file is cut into numbered lines of words, and a parser
 * for that kind of file picks the action by the line's first word. The whole of course.txt is
 * taken before the language, module and hard-words files it names, because module lines are told
 * apart by the language stems it declares. Texts are converted to code page 850 on the way in. A
 * Reader ties each message to its file and line.
 */
#include "course_source.h"

#include "formats/course_options.h"
#include "formats/sce.h"
#include "formats/sound_bank.h"
#include "formats/text_words.h"
#include "platform/codepage.h"
#include "sound/sound_key.h"

#include <sstream>

namespace {

struct Line {
    // Counts from 1 and includes the lines that are left out, so it agrees with what an editor
    // shows. That leaves 0 free to mean the whole file, or no line yet.
    int number = 0;
    std::vector<std::string> words;
    std::string rest;  // the text after the first word, spaces at both ends taken off
};

// Lines with words; blank lines and lines whose first visible character is '#' are left out.
std::vector<Line> split_lines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // A UTF-8 byte order mark can stand only at the very start. Left in place, it would stick
        // to the first word, and that line would match neither a keyword nor '#'.
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        std::string t = trim(raw);
        // Besides dropping comments, this keeps empty lines away from the parsers, which read
        // words[0] without a check.
        if (t.empty() || t[0] == '#') continue;
        Line line;
        line.number = number;
        line.words = split_words(t);
        size_t gap = t.find_first_of(" \t");
        // Cut from the line itself rather than joined from the words, so spaces inside a text
        // survive: "7 Well  done" gives "Well  done". A line of one word gets an empty rest.
        line.rest = gap == std::string::npos ? "" : trim(t.substr(gap));
        lines.push_back(line);
    }
    return lines;
}

// The limits are those of a signed 16-bit number, so 32767 is taken and 32768 is refused.
bool parse_int(const std::string& word, int& value) {
    return parse_number(word, -32768, 32767, value);
}

// UTF-8 to code page 850; a character that code page 850 cannot hold is a mistake.
bool to_cp850(const std::string& utf8, std::string& out, const Where& where, Diagnostics& diag) {
    // On a mistake, out keeps what was converted before the bad character: when the third
    // character fails, the first two stay. Callers that ignore the result therefore store a
    // shortened text, with the mistake already in diag.
    out.clear();
    size_t at = 0;
    while (at < utf8.size()) {
        char32_t ch = next_utf8(utf8, at);
        int code = unicode_to_cp850(ch);
        // U+FFFD, the replacement character, is refused whatever code the table may give for it.
        if (ch == 0xFFFD || code < 0) {
            std::string shown;
            append_utf8(shown, ch);
            diag.add(where.file, where.line,
                     "the character '" + shown + "' cannot be written in code page 850");
            return false;
        }
        out.push_back(char(code));
    }
    return true;
}

struct Reader {
    std::string dir;
    std::string file;  // as shown in messages: relative to the course folder
    // A reference, so all readers add to the caller's one list, which must outlive them.
    Diagnostics& diag;

    Where at(const Line& l) const { return {file, l.number}; }
    void error(const Line& l, const std::string& message) { diag.add(file, l.number, message); }

    // n counts the keyword too: "voice FILE" needs 2. After a true result, words[0] to words[n -
    // 1] may be read without a further check.
    bool need_words(const Line& l, size_t n, const char* form) {
        if (l.words.size() >= n) return true;
        error(l, std::string("expected: ") + form);
        return false;
    }
    // The index may lie past the end of the line; that gives the same message as a word that is no
    // number. Callers can thus ask for i + 1 or i + 2 without testing the length first.
    bool number(const Line& l, size_t index, int& value, const char* what) {
        if (index < l.words.size() && parse_int(l.words[index], value)) return true;
        error(l, std::string("expected a number for ") + what);
        return false;
    }
};

// A file that cannot be read is reported at named_at, the line that names it, since it has no line
// of its own to point to. The lines are left untouched in that case.
bool load_lines(const std::string& dir, const std::string& file, std::vector<Line>& lines,
                Diagnostics& diag, const Where& named_at) {
    std::string text;
    std::string why;
    if (!read_text_file(join_source_path(dir, file), text, why)) {
        diag.add(named_at.file, named_at.line, "cannot read the file " + file + ": " + why);
        return false;
    }
    lines = split_lines(text);
    return true;
}

// The caller must have checked that words[at] exists. The folder stands at 1 after reward or
// frames, but at 2 for an animation, whose first word is the .CRT name. Without a speed word, the
// default of FramesRef stays.
FramesRef parse_frames(Reader& r, const Line& l, size_t at) {
    FramesRef f;
    f.where = r.at(l);
    f.given = true;
    f.dir = l.words[at];
    for (size_t i = at + 1; i < l.words.size(); ++i) {
        if (l.words[i] == "speed" && r.number(l, i + 1, f.speed, "the speed")) {
            ++i;
        } else {
            r.error(l, "unknown word '" + l.words[i] + "' (expected: speed N)");
        }
    }
    return f;
}

// FILE [at X Y] [opaque] ... returns the index after what it took.
size_t parse_picture(Reader& r, const Line& l, size_t at, PictureRef& p, bool needs_place) {
    p.where = r.at(l);
    p.given = true;
    p.path = l.words[at++];
    bool placed = false;
    // Stops at the first word it does not know and leaves it to the caller. In "item A.PNG at 10
    // 20 place B.PNG at 30 40" the scan starts at 1 and returns 5, the index of "place".
    while (at < l.words.size()) {
        const std::string& w = l.words[at];
        if (w == "at") {
            if (r.number(l, at + 1, p.x, "x") && r.number(l, at + 2, p.y, "y")) placed = true;
            // Steps over both numbers even when they are missing or wrong, so they are not taken
            // for further words. The index returned can thus lie beyond the end of the line;
            // compare it with <, not with !=.
            at += 3;
        } else if (w == "opaque") {
            p.opaque = true;
            ++at;
        } else {
            break;
        }
    }
    if (needs_place && !placed) r.error(l, "the picture " + p.path + " needs its place: at X Y");
    return at;
}

// ---- recordings ----

// The text that a `voice FILE` line below it would speak.
struct SpokenLine {
    // The stem of a language from course.txt. The parsers empty the whole record at each line that
    // is not a voice line, then fill it again if that line gave a text.
    std::string language;
    std::string text;
};

void parse_voice(Reader& r, const Line& l, const SpokenLine* above,
                 std::vector<RecordingSource>& out) {
    if (!r.need_words(l, 2, "voice FILE")) return;
    // A null pointer means that no node is open in a module file; an empty text means that the
    // line above gave nothing to speak.
    if (!above || above->text.empty()) {
        r.error(l, "a voice belongs under a message, a title or an item's answers");
        return;
    }
    // The path is the rest of the line, not words[1], so a file name with spaces stays whole. The
    // text is stored with it, which lets the recording be matched by language and text later on.
    out.push_back({r.at(l), above->language, above->text, l.rest});
}

// ---- language files ----

void parse_pronunciation(Reader& r, const Line& l, LanguageSource& lang, Diagnostics& diag) {
    if (!r.need_words(l, 3, "pronounce WORD SPOKEN")) return;
    PronunciationSource p;
    p.where = r.at(l);
    // The rest begins with the word itself, so cutting off its length leaves the spoken form with
    // its inner spaces: "Nile nail e" without its first 4 bytes gives "nail e".
    const std::string spoken = trim(l.rest.substr(l.words[1].size()));
    if (!to_cp850(l.words[1], p.word, p.where, diag) || !to_cp850(spoken, p.spoken, p.where, diag))
        return;
    // Words are compared by sound_key, not by spelling, so two spellings with the same key count
    // as one word. The first entry stays and the later one is dropped.
    for (const PronunciationSource& other : lang.pronunciations)
        if (sound_key(other.word) == sound_key(p.word)) {
            r.error(l, "'" + l.words[1] + "' is pronounced twice (first on line " +
                           std::to_string(other.where.line) + ")");
            return;
        }
    lang.pronunciations.push_back(p);
}

void parse_language(const std::string& dir, LanguageSource& lang, Diagnostics& diag) {
    std::vector<Line> lines;
    if (!load_lines(dir, lang.path, lines, diag, lang.where)) return;
    Reader r{dir, lang.path, diag};
    SpokenLine above;
    for (const Line& l : lines) {
        const std::string& key = l.words[0];
        int n = 0;
        if (key == "voice") {
            // A voice line leaves above as it is, so several recordings may follow one message.
            // Blank lines and comments were dropped earlier and do not come between them either.
            parse_voice(r, l, &above, lang.recordings);
            continue;
        }
        // Emptied before the line is judged. A voice under a refused message is then reported,
        // rather than being tied to the text of an earlier message.
        above = {};
        // A negative number such as -1 also gets in here and is told the range. One beyond 16
        // bits, such as 99999, is not parsed and ends as an unknown keyword.
        if (parse_int(key, n)) {
            if (n < 0 || n > 59) {
                r.error(l, "message numbers run from 0 to 59");
                continue;
            }
            // Tested with count because operator[] would create the entry and make every number
            // look taken.
            if (lang.messages.count(n)) {
                r.error(l, "message " + std::to_string(n) + " is given twice (first on line " +
                               std::to_string(lang.messages[n].where.line) + ")");
                continue;
            }
            Placed<std::string>& m = lang.messages[n];
            m.where = r.at(l);
            m.given = true;
            to_cp850(l.rest, m.value, m.where, diag);
            above = {lang.stem, m.value};
        } else if (key == "speech") {
            if (r.need_words(l, 2, "speech VOICE")) lang.speech = {l.words[1], r.at(l), true};
        } else if (key == "pronounce") {
            parse_pronunciation(r, l, lang, diag);
        } else if (key == "letters" || key == "capitals") {
            if (!r.need_words(l, 2, "letters WORD")) continue;
            // The mistake is noted, but the first word is still taken, so the value is not missing
            // as well.
            if (l.words.size() > 2) r.error(l, "the letters are one word without spaces");
            Placed<std::string>& p = key == "letters" ? lang.letters : lang.capitals;
            p.where = r.at(l);
            p.given = true;
            to_cp850(l.words[1], p.value, p.where, diag);
        } else if (key == "articles") {
            for (size_t i = 1; i < l.words.size(); ++i) {
                Placed<std::string> a;
                a.where = r.at(l);
                a.given = true;
                // Several articles lines add up. A word that cannot be converted is left out while
                // the others on its line are kept.
                if (to_cp850(l.words[i], a.value, a.where, diag)) lang.articles.push_back(a);
            }
        } else if (key == "lead-in") {
            lang.lead_in.where = r.at(l);
            lang.lead_in.given = true;
            to_cp850(l.rest, lang.lead_in.value, lang.lead_in.where, diag);
        } else {
            r.error(l, "unknown keyword '" + key +
                           "' (expected: letters, capitals, articles, lead-in, speech, voice, "
                           "pronounce or a message number)");
        }
    }
}

// ---- module files ----

const struct {
    const char* word;
    int kind;
} kKinds[] = {{"world", KIND_WORLD_MAP},          {"family", KIND_FAMILY_SEQUENCE},
              {"scene", KIND_PICTURE_SCENE},      {"section", KIND_SECTION_MAP},
              {"animation", KIND_ANIMATION_LINK}, {"link", KIND_PLAIN}};

// Gives a full answer only once all of course.txt has been read, since its language lines fill
// this list.
bool is_language(const CourseSource& course, const std::string& word) {
    for (const LanguageSource& l : course.languages)
        if (l.stem == word) return true;
    return false;
}

void parse_spot(Reader& r, const Line& l, NodeSource& node) {
    Spot s;
    s.where = r.at(l);
    // Seven is the form without a label: spot, the target, box and four numbers.
    if (!r.need_words(l, 7, "spot TARGET [label X Y] box X1 Y1 X2 Y2")) return;
    s.target_word = l.words[1];
    size_t i = 2;
    bool box = false;
    while (i < l.words.size()) {
        if (l.words[i] == "label") {
            // If x is wrong, y is not looked at, so a broken label gives one message. The spot is
            // still kept, without its label.
            s.has_label = r.number(l, i + 1, s.label_x, "the label's x") &&
                          r.number(l, i + 2, s.label_y, "the label's y");
            // The keyword and its numbers are passed over together. In "spot 3 label 10 20 box 0 0
            // 50 40" i goes from 2 to 5 to 10, the number of words, and the loop ends.
            i += 3;
        } else if (l.words[i] == "box") {
            box = true;
            // All four numbers are tried, so each wrong one is reported. A single failure clears
            // box, and the spot is then dropped below.
            for (int k = 0; k < 4; ++k)
                if (!r.number(l, i + 1 + k, s.box[k], "the box")) box = false;
            i += 5;
        } else {
            r.error(l, "unknown word '" + l.words[i] +
                           "' in a spot (expected: label X Y, box X1 Y1 X2 Y2)");
            return;
        }
    }
    if (!box) {
        r.error(l, "a spot needs its box: box X1 Y1 X2 Y2");
        return;
    }
    node.spots.push_back(s);
}

void parse_node_line(Reader& r, const Line& l, NodeSource& node, const CourseSource& course) {
    const std::string& key = l.words[0];
    // Languages are looked up before the keywords, so a stem spelt like one of the keywords below
    // turns those lines into titles.
    if (is_language(course, key)) {
        Placed<std::string>& t = node.titles[key];
        if (t.given) r.error(l, "the " + key + " title is given twice");
        t.given = true;
        t.where = r.at(l);
        to_cp850(l.rest, t.value, t.where, r.diag);
    } else if (key == "parent") {
        // The parent counts as given only when its number could be read, unlike the children,
        // which count as given even with an empty list.
        node.parent.given = r.number(l, 1, node.parent.value, "the parent");
        node.parent.where = r.at(l);
    } else if (key == "children") {
        node.children.given = true;
        node.children.where = r.at(l);
        for (size_t i = 1; i < l.words.size(); ++i) {
            int c = 0;
            if (r.number(l, i, c, "a child")) node.children.value.push_back(c);
        }
    } else if (key == "picture") {
        if (r.need_words(l, 2, "picture FILE")) parse_picture(r, l, 1, node.map_picture, false);
    } else if (key == "spot") {
        parse_spot(r, l, node);
    } else if (key == "background") {
        if (r.need_words(l, 2, "background FILE [at X Y]"))
            parse_picture(r, l, 1, node.background, false);
    } else if (key == "closing") {
        if (r.need_words(l, 2, "closing FILE at X Y [opaque]"))
            parse_picture(r, l, 1, node.closing, true);
    } else if (key == "reward") {
        if (r.need_words(l, 2, "reward FOLDER [speed N]")) node.reward = parse_frames(r, l, 1);
    } else if (key == "frames") {
        if (r.need_words(l, 2, "frames FOLDER [speed N]")) node.frames = parse_frames(r, l, 1);
    } else if (key == "item") {
        if (!r.need_words(l, 4, "item FILE at X Y [opaque] [place FILE at X Y]")) return;
        ItemSource item;
        item.where = r.at(l);
        size_t i = parse_picture(r, l, 1, item.picture, true);
        // A bare "place" at the end of the line has no file to read, so it is left for the
        // unknown-word message below.
        if (i < l.words.size() && l.words[i] == "place" && i + 1 < l.words.size()) {
            i = parse_picture(r, l, i + 1, item.place, true);
        }
        if (i < l.words.size()) r.error(l, "unknown word '" + l.words[i] + "' in an item");
        // Kept even when a picture had a mistake, so that the answers under it go to this item and
        // not to the one before.
        node.items.push_back(item);
    } else {
        r.error(l, "unknown keyword '" + key + "'");
    }
}

void parse_answers(Reader& r, const Line& l, ItemSource& item) {
    Placed<std::vector<std::string>>& a = item.answers[l.words[0]];
    // A second line for the same language is reported, yet its answers are added after those
    // already there.
    if (a.given) r.error(l, "the " + l.words[0] + " answers of this item are given twice");
    a.given = true;
    a.where = r.at(l);
    std::string rest = l.rest;
    size_t start = 0;
    while (true) {
        size_t bar = rest.find('|', start);
        // For "cat | kitten" the first bar is at 4 and gives "cat"; start becomes 5, no bar
        // follows, and the rest gives "kitten". The part after the last bar always counts, so "cat
        // |" and a line without answers both report an empty answer.
        std::string part =
            trim(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        std::string cp;
        if (part.empty()) {
            r.error(l, "an empty answer");
        } else if (to_cp850(part, cp, a.where, r.diag)) {
            a.value.push_back(cp);
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

// "level N", then lines "LANGUAGE word | word ...": the words first fit for level N.
void parse_hard_words(const std::string& dir, CourseSource& course, Diagnostics& diag) {
    std::vector<Line> lines;
    const Placed<std::string>& named = course.hard_words_path;
    if (!load_lines(dir, named.value, lines, diag, named.where)) return;
    Reader r{dir, named.value, diag};
    // 0 means that no usable level is in force.
    int level = 0;
    for (const Line& l : lines) {
        if (l.words[0] == "level") {
            // A wrong level goes back to 0 instead of keeping the last one, so the words under it
            // are refused rather than filed under the level before.
            if (!r.number(l, 1, level, "the level") || level < 1) level = 0;
            continue;
        }
        if (level == 0) {
            r.error(l, "the words need a level first: level N");
            continue;
        }
        // std::getline yields no part after a closing bar and none for an empty rest, so neither
        // counts as an empty word here. The middle of "a || b" does.
        std::istringstream parts(l.rest);
        for (std::string part; std::getline(parts, part, '|');) {
            HardWord w{r.at(l), l.words[0], level, ""};
            if (trim(part).empty())
                r.error(l, "an empty word");
            else if (to_cp850(trim(part), w.word, w.where, diag))
                course.hard_words.push_back(w);
        }
    }
}

void parse_module(const std::string& dir, ModuleSource& module, const CourseSource& course,
                  Diagnostics& diag) {
    std::vector<Line> lines;
    if (!load_lines(dir, module.path, lines, diag, module.where)) return;
    Reader r{dir, module.path, diag};
    // Points into module.nodes, which may move its elements when it grows, so it must be set again
    // after each push_back.
    NodeSource* node = nullptr;
    // Once an item has been seen, a language line means answers instead of a title. This holds
    // until the next node that is taken.
    bool in_item = false;
    SpokenLine above;
    for (const Line& l : lines) {
        const std::string& key = l.words[0];
        if (key == "voice") {
            parse_voice(r, l, node ? &above : nullptr, module.recordings);
            continue;
        }
        above = {};
        if (key == "node") {
            if (!r.need_words(l, 4, "node NUMBER KIND NAME")) {
                // With no node open, the lines below are refused up to the next good node line,
                // instead of changing the node before.
                node = nullptr;
                continue;
            }
            NodeSource n;
            n.where = r.at(l);
            r.number(l, 1, n.number, "the node number");
            n.kind_word = l.words[2];
            for (const auto& k : kKinds)
                if (n.kind_word == k.word) n.kind = k.kind;
            // 0 is what a new NodeSource holds, so it marks a word that was not found. A kind
            // added to kKinds must therefore not have the value 0. The node is kept all the same,
            // so that its own lines are checked too.
            if (n.kind == 0) {
                r.error(l, "unknown kind '" + n.kind_word +
                               "' (expected: world, family, scene, section, animation or link)");
            }
            n.name = l.words[3];
            if (l.words.size() > 4) r.error(l, "too many words after the node's name");
            module.nodes.push_back(n);
            node = &module.nodes.back();
            in_item = false;
            continue;
        }
        if (!node) {
            r.error(l, "this line stands before the first node");
            continue;
        }
        if (key == "item") in_item = true;
        if (in_item && key != "item" && is_language(course, key)) {
            parse_answers(r, l, node->items.back());
            const auto& answers = node->items.back().answers[key].value;
            // A voice below speaks the first answer in the list; the other answers get no
            // recording this way.
            if (!answers.empty()) above = {key, answers.front()};
            continue;
        }
        if (in_item && key != "item") {
            r.error(l, "after the first item, only items and their answers may follow");
            continue;
        }
        parse_node_line(r, l, *node, course);
        // parse_node_line has just filled this title, so the lookup finds it and a voice line can
        // follow.
        if (is_language(course, key)) above = {key, node->titles[key].value};
    }
}

// ---- course.txt ----

void parse_font_line(Reader& r, const Line& l, CourseSource& c) {
    // Reads words[1] and words[2] unchecked, relying on the count of 3 in course_keywords.
    FontSource* f = l.words[1] == "SMALL"  ? &c.small_font
                    : l.words[1] == "SWKB" ? &c.keyboard_font
                    : l.words[1] == "BIG"  ? &c.big_font
                                           : nullptr;
    if (!f) {
        r.error(l, "the fonts are SMALL, SWKB and BIG");
        return;
    }
    f->where = r.at(l);
    f->path = l.words[2];
    f->given = true;
    // The size is optional; without it the default in FontSource stays.
    if (l.words.size() > 3) r.number(l, 3, f->size, "the font size");
}

// Each line alone, so that a mistake is told at its own line; the lines taken are kept in
// order for the course's options file.
void parse_option_line(Reader& r, const Line& l, CourseSource& c) {
    std::vector<CourseOptionsProblem> problems;
    // A trial run whose options are thrown away: just its problems matter. A line with a problem
    // never reaches options_text.
    parse_course_options(l.rest, problems);
    for (const CourseOptionsProblem& p : problems) r.error(l, p.message);
    if (!problems.empty()) return;
    c.options_text += l.rest + "\n";
    // Lines count from 1, so 0 shows that no option has been taken yet and that this is the first.
    if (c.options_where.line == 0) c.options_where = r.at(l);
    std::vector<CourseOptionsProblem> none;
    // Parsed again from all the lines taken so far, so the options reflect the whole text and not
    // this line alone.
    c.options = parse_course_options(c.options_text, none);
}

// A keyword of course.txt: the words its line needs at least, the form that a shorter line is
// told, and what the line sets.
struct CourseKeyword {
    const char* key;
    // Must cover the highest word that parse reads without a check: animation reads words[1] and
    // words[2], so it asks for 3.
    size_t words;
    const char* form;
    // A plain function pointer, so the lambdas in the table can capture nothing and get all they
    // need as arguments.
    void (*parse)(Reader& r, const Line& l, CourseSource& c);
};

const CourseKeyword course_keywords[] = {
    {"default", 2, "default LANGUAGE",
     [](Reader& r, const Line& l, CourseSource& c) {
         c.default_language = {l.words[1], r.at(l), true};
     }},
    {"case", 2, "case upper|mixed",
     [](Reader& r, const Line& l, CourseSource& c) {
         // Folded to capitals first, so "Mixed" and "mixed" are both stored as MIXED. A wrong word
         // is reported but stored as well.
         c.case_word = {upper_ascii(l.words[1]), r.at(l), true};
         if (c.case_word.value != "UPPER" && c.case_word.value != "MIXED")
             r.error(l, "the case is upper or mixed");
     }},
    {"language", 3, "language STEM FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         // Notes just the stem, the path and the line; the file is opened after course.txt is
         // finished.
         c.languages.push_back({.stem = l.words[1], .path = l.words[2], .where = r.at(l)});
     }},
    {"title-picture", 2, "title-picture FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         parse_picture(r, l, 1, c.title_picture, false);
     }},
    {"name-picture", 2, "name-picture FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         parse_picture(r, l, 1, c.name_picture, false);
     }},
    {"font", 3, "font SMALL|SWKB|BIG FILE [SIZE]", parse_font_line},
    {"animation", 3, "animation FILE.CRT FOLDER [speed N]",
     [](Reader& r, const Line& l, CourseSource& c) {
         c.animations.push_back({upper_ascii(l.words[1]), parse_frames(r, l, 2)});
     }},
    {"module", 3, "module NAME FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         c.modules.push_back({.where = r.at(l), .name = l.words[1], .path = l.words[2]});
     }},
    {"option", 3, "option KEY VALUES...", parse_option_line},
    {"credits", 2, "credits FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         c.credits = {l.words[1], r.at(l), true};
     }},
    {"hard-words", 2, "hard-words FILE",
     [](Reader& r, const Line& l, CourseSource& c) {
         c.hard_words_path = {l.words[1], r.at(l), true};
     }},
};

void parse_course_line(Reader& r, const Line& l, CourseSource& c) {
    for (const CourseKeyword& k : course_keywords) {
        if (l.words[0] != k.key) continue;
        // A line that is too short gets the form as its message and is not parsed. The return
        // after it keeps a known keyword from also being called unknown.
        if (r.need_words(l, k.words, k.form)) k.parse(r, l, c);
        return;
    }
    r.error(l, "unknown keyword '" + l.words[0] + "'");
}

}  // namespace

void parse_course(const std::string& dir, CourseSource& course, Diagnostics& diag) {
    course.dir = dir;
    std::vector<Line> lines;
    // Without course.txt there is nothing to go on with. A language or module file that cannot be
    // read is merely skipped, and the rest are still checked.
    if (!load_lines(dir, "course.txt", lines, diag, {"course.txt", 0})) return;
    Reader r{dir, "course.txt", diag};
    for (const Line& l : lines) parse_course_line(r, l, course);
    for (LanguageSource& lang : course.languages) parse_language(dir, lang, diag);
    // Here m lies inside the same course that is passed along for its languages. parse_module may
    // fill m, but course.modules must not grow during this loop, or the reference would dangle.
    for (ModuleSource& m : course.modules) parse_module(dir, m, course, diag);
    if (course.hard_words_path.given) parse_hard_words(dir, course, diag);
}
