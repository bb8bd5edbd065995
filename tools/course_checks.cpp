// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a course source: every mistake the program would meet, named where it stands.
#include "course_builder.h"

#include "formats/course_config.h"
#include "formats/module_text.h"
#include "formats/sce.h"

// Holds the parsed course against the limits of the program and reports each mistake through
// error() with its place, mostly going on afterwards so that one run lists many mistakes.
// check_course settles upper, which compare_form and check_shown_text read, so it has to run
// before the checks of messages, titles and answers. check_structure fills the parents that
// check_link_circles follows, and check_answers fills answer_lists, which check_plain_spellings
// and check_hard_words go through later. Checks that measure in pixels stay silent when the fonts
// did not load, as their results would mean nothing.
std::string Builder::compare_form(const LanguageSource& lang, const std::string& text) const {
    return upper ? to_upper(lang, text) : text;
}

// Takes the wider of the text as written and the text in capitals, so a limit checked against this
// width holds for both forms.
int Builder::width(const PlfFont& font, const LanguageSource& lang, const std::string& text) const {
    return std::max(plf_text_width(font, text), plf_text_width(font, to_upper(lang, text)));
}

// An advance of 0 stands for a letter the font lacks. Only the first such letter is reported, and
// without loaded fonts the answer is true, so that a font problem does not bring an error for
// every text.
bool Builder::glyphs_present(const PlfFont& font, const char* font_name, const LanguageSource& lang,
                             const std::string& text, const Where& w) {
    if (!fonts.ok) return true;
    // Both forms are tried, since a font may have a small letter but not its capital. The bytes
    // are read as unsigned char because letters above 127 would otherwise give a negative index
    // into advances.
    for (const std::string& form : {text, to_upper(lang, text)})
        for (unsigned char ch : form)
            if (font.advances[ch] == 0) {
                error(w, std::string("the font ") + font_name + " has no letter '" +
                             utf8(std::string(1, char(ch))) + "'");
                return false;
            }
    return true;
}

// Each letter must be among the language's letters or capitals; the last argument adds the space
// to them. Stops at the first letter that fails, so a text brings one error at most.
bool Builder::typeable(const LanguageSource& lang, const std::string& text, const Where& w) {
    for (char ch : text) {
        if (!can_be_typed(uint8_t(ch), lang.letters.value, lang.capitals.value, " ")) {
            error(w, "the answer '" + utf8(text) + "' cannot be typed: " + lang.stem +
                         " has no letter '" + utf8(std::string(1, ch)) + "'");
            return false;
        }
    }
    return true;
}

// Counts the bytes of the stored text, not those of its UTF-8 form, which is made for the message
// only. A text of exactly max bytes still fits.
bool Builder::fits_field(const std::string& text, int max, const Where& w,
                         const std::string& what) {
    if (int(text.size()) <= max) return true;
    error(w, what + " '" + utf8(text) + "' is longer than " + std::to_string(max) + " characters");
    return false;
}

void Builder::check_course() {
    if (!c.default_language.given)
        error({"course.txt", 0}, "no default language: default LANGUAGE");
    else if (!language(c.default_language.value))
        error(c.default_language.where,
              "the default language " + c.default_language.value + " is not among the languages");
    if (!c.case_word.given) error({"course.txt", 0}, "no case: case upper or case mixed");
    // A missing case word counts as upper, so the later checks have a definite setting to work
    // with even though the error is already reported.
    upper = !c.case_word.given || c.case_word.value == "UPPER";
    if (c.languages.empty()) error({"course.txt", 0}, "no language: language STEM FILE");
    std::map<std::string, std::string> prefixes;
    for (const LanguageSource& l : c.languages) {
        if (!valid_stem(l.stem, LANGUAGE_STEM_MAX))
            error(l.where, "a language stem is 1 to " + std::to_string(LANGUAGE_STEM_MAX) +
                               " capital letters or digits: " + l.stem);
        // Two stems may differ and still clash here: ENGLISH and ENGLAND both give ENG. A stem
        // shorter than three letters is its own prefix.
        std::string prefix = l.stem.substr(0, 3);
        if (prefixes.count(prefix))
            error(l.where, "the languages " + prefixes[prefix] + " and " + l.stem +
                               " share the first three letters, which name the module text files");
        // After a clash the newer stem takes the place of the older, so a third language with this
        // prefix is compared with the second.
        prefixes[prefix] = l.stem;
    }
    if (!c.title_picture.given) error({"course.txt", 0}, "no title picture: title-picture FILE");
    if (!c.name_picture.given)
        error({"course.txt", 0}, "no name-screen picture: name-picture FILE");
    std::set<std::string> names;
    for (const ModuleSource& m : c.modules) {
        if (std::find_if(std::begin(module_names), std::end(module_names),
                         [&](const char* n) { return m.name == n; }) == std::end(module_names))
            error(m.where,
                  "the modules are HOUSE, CITY, COUNTRY and MODULE1 to MODULE7, not " + m.name);
        // Unknown names go into the set as well, so a wrong name used twice gets both errors.
        // insert() reports false in second when the name was there before.
        if (!names.insert(m.name).second)
            error(m.where, "the module " + m.name + " is named twice");
    }
    if (!names.count("HOUSE")) error({"course.txt", 0}, "no HOUSE module: module HOUSE FILE");
    // The closing animation is searched for by its exact file name while the names are checked, so
    // a name in small letters does not count.
    bool close = false;
    for (const AnimationSource& a : c.animations) {
        if (a.file_name == "CLOSE.CRT") close = true;
        if (!valid_file_name(a.file_name))
            error(a.frames.where, "not a DOS file name: " + a.file_name);
    }
    if (!close) error({"course.txt", 0}, "no closing animation: animation CLOSE.CRT FOLDER");
}

int Builder::keyboard_rows(int letters, bool mixed) {
    return choose_keyboard_grid(keyboard_cells(letters, mixed, true)).rows;
}

// Works in three passes: which numbers are missing, whether each given text can be shown, and then
// the rules for the words that must not be empty or must differ.
void Builder::check_messages(const LanguageSource& l) {
    for (int n = 0; n <= MESSAGE_LAST; ++n) {
        if (n == 27 || n == 48) continue;  // the caption filler and an unused entry may stay empty
        if (!l.messages.count(n))
            error({l.path, 0}, "message " + std::to_string(n) + " is missing");
    }
    for (const auto& [n, m] : l.messages) {
        // A text that is too long is not measured or searched for glyphs, so it brings only the
        // length error.
        if (!fits_field(m.value, kMaxMessage, m.where, "message " + std::to_string(n))) continue;
        check_shown_text(l, m.value, m.where, "message " + std::to_string(n));
        bool small = n == MESSAGE_NOTICE_FIRST_LINE || n == MESSAGE_NOTICE_SECOND_LINE;
        glyphs_present(small ? fonts.small : fonts.big, small ? "SMALL" : "BIG", l, m.value,
                       m.where);
        if (!fonts.ok) continue;
        // Messages 0 to 2 have 284 pixels, the others 319. A text exactly as wide as its limit
        // passes.
        int limit = n <= 2 ? 284 : 319;
        int w = width(small ? fonts.small : fonts.big, l, m.value);
        // The leave question is measured with the letters that follow it: with the words YES and
        // NO, 'Stop' is measured as 'Stop (Y/N) ?'. substr(0, 1) of an empty word gives an empty
        // string, so an empty yes or no does no harm at this point.
        if (n == MESSAGE_LEAVE_QUESTION && l.messages.count(MESSAGE_YES) &&
            l.messages.count(MESSAGE_NO))
            w = width(fonts.big, l,
                      m.value + " (" + l.messages.at(MESSAGE_YES).value.substr(0, 1) + "/" +
                          l.messages.at(MESSAGE_NO).value.substr(0, 1) + ") ?");
        if (w > limit)
            error(m.where, "message " + std::to_string(n) + " is " + std::to_string(w) +
                               " pixels wide; the screen has room for " + std::to_string(limit));
        // The left edge depends on the width, so the right end is worked out from both. The result
        // matters for the scene-end message alone, which must keep SCENE_END_GAP columns free
        // before the click icon even when it is narrow enough for the screen.
        const int end = scene_end_message_left(w) + w;
        if (n == MESSAGE_SCENE_END && end > SCENE_END_CLICK_X - SCENE_END_GAP)
            error(m.where, "message 44 ends at column " + std::to_string(end) +
                               ", against the click icon at column " +
                               std::to_string(SCENE_END_CLICK_X) + "; it may end at column " +
                               std::to_string(SCENE_END_CLICK_X - SCENE_END_GAP));
    }
    // Only messages that are present are tested for emptiness; an absent one has been reported in
    // the first loop.
    for (int n : {MESSAGE_BOY_TOKEN, MESSAGE_GIRL_TOKEN, MESSAGE_YES, MESSAGE_NO})
        if (l.messages.count(n) && l.messages.at(n).value.empty())
            error(l.messages.at(n).where, "message " + std::to_string(n) + " may not be empty");
    // The first letters can be compared only when both words are there and not empty; the other
    // cases have their own errors above.
    auto yes = l.messages.find(MESSAGE_YES), no = l.messages.find(MESSAGE_NO);
    if (yes != l.messages.end() && no != l.messages.end() && !yes->second.value.empty() &&
        !no->second.value.empty()) {
        const std::string yes_letter = yes->second.value.substr(0, 1),
                          no_letter = no->second.value.substr(0, 1);
        // Compared in capitals, so 'ja' and 'Jamais' clash although their first letters differ in
        // case.
        if (to_upper(l, yes_letter) == to_upper(l, no_letter))
            error(no->second.where, "the words for yes and no begin with the same letter");
        // Only the first letter of each word has to be on the keyboard; the rest of the word is
        // not tested here.
        typeable(l, yes_letter, yes->second.where);
        typeable(l, no_letter, no->second.where);
    }
}

// Both ends are allowed. The longest wait, 1000 steps of 1/70 s, is a little over 14 seconds.
bool Builder::speed_ok(const FramesRef& f) {
    if (f.speed >= 1 && f.speed <= 1000) return true;
    error(f.where, "the speed counts 1/70 s between frames: 1 to 1000");
    return false;
}

// Checks in stages, each relying on the one before: single nodes, gaps in the numbers, the
// children lists, and reachability from node 1. It returns early where a later stage would look up
// nodes that may not exist. parents is filled only in the last stage, so after an early return it
// is as the caller passed it.
bool Builder::check_structure(const ModuleSource& m, std::map<int, int>& parents) {
    bool ok = true;
    std::map<int, const NodeSource*> by_number;
    for (const NodeSource& n : m.nodes) {
        if (n.number < 1 || n.number > MAX_NODE_NUMBER) {
            error(n.where, "node numbers run from 1 to " + std::to_string(MAX_NODE_NUMBER));
            ok = false;
        } else if (by_number.count(n.number)) {
            error(n.where, "the node number " + std::to_string(n.number) +
                               " is used twice (first on line " +
                               std::to_string(by_number[n.number]->where.line) + ")");
            ok = false;
        } else {
            // Only the first node with a valid number is kept, so a duplicate's error can name the
            // line of the first use.
            by_number[n.number] = &n;
        }
        if (!valid_stem(n.name, 8)) {
            error(n.where, "a node's name is 1 to 8 capital letters, digits or '_': " + n.name);
            ok = false;
        }
        if (n.kind == KIND_WORLD_MAP && !(m.name == "HOUSE" && n.number == 1)) {
            error(n.where, "only node 1 of HOUSE is the world map");
            ok = false;
        }
        if (n.children.value.size() > MAX_CHILDREN) {
            error(n.children.where, "at most " + std::to_string(MAX_CHILDREN) + " children");
            ok = false;
        }
        // The error points at the first item too many, which exists because the size is above
        // MAX_ITEMS.
        if (n.items.size() > MAX_ITEMS) {
            error(n.items[MAX_ITEMS].where, "at most " + std::to_string(MAX_ITEMS) + " items");
            ok = false;
        }
    }
    // Nodes with a bad or repeated number are not in by_number, so going on would report gaps and
    // unknown children that are only results of the errors above.
    if (!ok) return false;
    // The map is sorted by number, so its last entry is the highest. With nodes 1, 2 and 4 the
    // highest is 4, and the loop finds that 3 is missing.
    int highest = by_number.empty() ? 0 : by_number.rbegin()->first;
    for (int i = 1; i <= highest; ++i)
        if (!by_number.count(i)) {
            error({m.path, 0},
                  "node " + std::to_string(i) + " is missing: the numbers run without gaps from 1");
            ok = false;
        }
    if (m.name == "HOUSE") {
        if (highest < HOUSE_DESTINATION_NODE)
            error({m.path, 0},
                  "HOUSE needs at least 34 nodes (node 34 is the world map's second place)");
        if (by_number.count(1) && by_number[1]->kind != KIND_WORLD_MAP)
            error(by_number[1]->where, "node 1 of HOUSE is the world map: node 1 world NAME");
        // Repeats the conditions of the two errors above, so either of them makes the module fail.
        // count(1) comes before the lookup because operator[] would add a null node for a missing
        // number.
        if (highest < HOUSE_DESTINATION_NODE ||
            (by_number.count(1) && by_number[1]->kind != KIND_WORLD_MAP))
            ok = false;
    }
    // The children lists form a tree rooted at node 1.
    std::map<int, int> listed_by;
    // listed_by keeps the first node that lists a child, so a second mention is an error even
    // inside the same list. With node 1 barred as a child, each node then has one lister at most.
    for (const auto& [number, n] : by_number) {
        for (int child : n->children.value) {
            if (!by_number.count(child)) {
                error(n->children.where,
                      "the child " + std::to_string(child) + " is not a node of " + m.name);
                ok = false;
            } else if (child == 1) {
                error(n->children.where, "node 1 is the root and cannot be a child");
                ok = false;
            } else if (listed_by.count(child)) {
                error(n->children.where, "node " + std::to_string(child) +
                                             " is already a child of node " +
                                             std::to_string(listed_by[child]));
                ok = false;
            } else {
                listed_by[child] = number;
            }
        }
        if (n->kind == KIND_FAMILY_SEQUENCE && n->children.value.empty()) {
            error(n->where,
                  "the family sequence needs a child: where it leads when it has finished");
            ok = false;
        }
    }
    // The walk below looks up children with operator[] and follows the pointer, so every listed
    // child must be known to exist by now.
    if (!ok) return false;
    std::set<int> reached;
    // Visits all nodes below k, and reached stops a second visit. std::function gives the lambda a
    // name it can call itself by.
    std::function<void(int)> walk = [&](int k) {
        if (!reached.insert(k).second) return;
        for (int child : by_number[k]->children.value) walk(child);
    };
    if (by_number.count(1)) walk(1);
    // Finds nodes that no list mentions, and also rings apart from the root: if 5 lists 6 and 6
    // lists 5, each has just one lister and passes the loop above, but neither is reached from
    // node 1.
    for (const auto& [number, n] : by_number)
        if (!reached.count(number)) {
            error(n->where, "node " + std::to_string(number) +
                                " cannot be reached from node 1 through the children lists");
            ok = false;
        }
    // The parent is the node that lists this one, or 0 for node 1 and for a node without a lister.
    // A parent given in the source overrides this: if node 2 lists node 5 and node 5 names parent
    // 3, parents[5] is 3. A given 0 is accepted too.
    for (const auto& [number, n] : by_number) {
        int parent = number == 1 ? 0 : (listed_by.count(number) ? listed_by[number] : 0);
        if (n->parent.given) {
            parent = n->parent.value;
            if (parent != 0 && !by_number.count(parent)) {
                error(n->parent.where,
                      "the parent " + std::to_string(parent) + " is not a node of " + m.name);
                ok = false;
            }
        }
        parents[number] = parent;
    }
    return ok;
}

// Goes over the titles twice: first each title that is given, for its form and width, then each
// language of the course, for a title that is needed but absent or empty.
void Builder::check_titles(const ModuleSource& m, const NodeSource& n) {
    for (const auto& [stem, t] : n.titles) {
        const LanguageSource* lang = language(stem);
        // A title in a language the course does not have gives no alphabet to check it against, so
        // it is passed over.
        if (!lang) continue;
        if (!fits_field(t.value, kMaxText, t.where, "the title")) continue;
        if (t.value.find_first_of(",\t") != std::string::npos)
            error(t.where, "a title may not hold a comma or a tab");
        if (title_needed(m, n)) check_shown_text(*lang, t.value, t.where, "the title");
        glyphs_present(fonts.big, "BIG", *lang, t.value, t.where);
        glyphs_present(fonts.small, "SMALL", *lang, t.value, t.where);
        if (fonts.ok && n.kind == KIND_PICTURE_SCENE) {
            // The mark is measured apart from the title because it is drawn in one form only,
            // while width() also tries the capitals. A sum of exactly 320 still fits.
            int w =
                width(fonts.big, *lang, t.value) + plf_text_width(fonts.big, TITLE_COMPLETION_MARK);
            if (w > 320)
                error(t.where, "the title is " + std::to_string(w) +
                                   " pixels wide with its mark; the screen has 320");
        }
    }
    if (!title_needed(m, n)) return;
    for (const LanguageSource& l : c.languages)
        if (!n.titles.count(l.stem) || n.titles.at(l.stem).value.empty())
            error(n.where, "node " + std::to_string(n.number) + " has no " + l.stem + " title");
}

// A plain node leads on to its first child or, without children, to its parent; a ring of such
// nodes would never arrive anywhere. Needs the parents of a module that passed check_structure,
// since at() throws for a node that is not in the map.
void Builder::check_link_circles(const ModuleSource& m, const std::map<int, int>& parents) {
    auto is_link = [&](int number) {
        const NodeSource* n = node(m, number);
        return n && n->kind == KIND_PLAIN;
    };
    // Called only for numbers that is_link has accepted, so the node is there. A parent of 0, or
    // any number without a node, is not a link and ends the path.
    auto next = [&](int number) {
        const NodeSource* n = node(m, number);
        return n->children.value.empty() ? parents.at(number) : n->children.value[0];
    };
    for (const NodeSource& start : m.nodes) {
        std::vector<int> path;
        int at = start.number;
        // The path ends at the first node that is not a link, or at a link it has already passed.
        while (is_link(at) && std::find(path.begin(), path.end(), at) == path.end()) {
            path.push_back(at);
            at = next(at);
        }
        // Each circle is reported once, from its smallest number. For 4 -> 7 -> 5 -> 4 the start 4
        // reports it; 5 and 7 also return to themselves but are not the smallest. A start that
        // merely leads into a circle ends at another number and is skipped.
        if (path.empty() || at != start.number || *std::min_element(path.begin(), path.end()) != at)
            continue;
        std::string circle;
        for (int k : path) circle += std::to_string(k) + " -> ";
        error(start.where, "the links " + circle + std::to_string(at) +
                               " lead round in a circle and show nothing: give one of them a "
                               "parent or a first child that shows something");
    }
}

// Tests one label against the screen and against the labels of the same language taken before it,
// so a pair that overlaps is reported once, at the later spot.
void Builder::check_spot_label(const Spot& s, const std::string& stem, const std::string& label) {
    const LanguageSource* lang = language(stem);
    if (!lang || !fonts.ok) return;
    glyphs_present(fonts.small, "SMALL", *lang, label, s.where);
    // The box takes in the width of the completion mark, so a label must have room for it from the
    // beginning.
    const LabelBox drawn =
        map_label_box(s.label_x, s.label_y, width(fonts.small, *lang, label),
                      plf_text_width(fonts.small, COMPLETION_MARK), fonts.small.height);
    if (drawn.x1 < 0 || drawn.x2 > 319 || drawn.y1 < 0 || drawn.y2 > 199) {
        error(s.where, "the " + stem + " label '" + utf8(label) +
                           "' does not fit on the screen at (" + std::to_string(s.label_x) + ", " +
                           std::to_string(s.label_y) + ")");
        // A label off the screen is not recorded, so later labels are not compared with it.
        return;
    }
    SpotLabel box{&s, drawn};
    // The edges belong to the boxes: two boxes overlap when each begins no later than the other
    // ends, in columns and in rows. Columns 10 to 50 and 50 to 80 clash; 10 to 50 and 51 to 80 do
    // not.
    for (const SpotLabel& other : label_boxes[stem])
        if (drawn.x1 <= other.box.x2 && other.box.x1 <= drawn.x2 && drawn.y1 <= other.box.y2 &&
            other.box.y1 <= drawn.y2)
            error(s.where, "the " + stem + " label '" + utf8(label) +
                               "' covers the label of the spot on line " +
                               std::to_string(other.spot->where.line));
    label_boxes[stem].push_back(box);
}

// x and y count from 0, so a picture 20 wide at x 300 ends exactly at the edge (300 + 20 = 320)
// and passes.
void Builder::check_place(const PictureRef& p, const RgbaImage& image) {
    if (p.x < 0 || p.y < 0 || p.x + image.width > 320 || p.y + image.height > 200)
        error(p.where, "the picture " + p.path + " (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + ") at (" + std::to_string(p.x) + ", " +
                           std::to_string(p.y) + ") is off the screen");
}

// For each language, checks that every item has an answer and that no answer is accepted by two
// items of the scene, for then it would not tell which item is meant. It also gathers the lists
// for the checks over the whole course.
void Builder::check_answers(const NodeSource& n) {
    for (const LanguageSource& l : c.languages) {
        std::map<std::string, size_t> accepted;  // compare form -> item index
        for (size_t j = 0; j < n.items.size(); ++j) {
            const ItemSource& item = n.items[j];
            auto found = item.answers.find(l.stem);
            if (found == item.answers.end()) {
                error(item.where, "the item has no " + l.stem + " answer");
                continue;
            }
            const auto& a = found->second;
            if (a.value.size() > 6) error(a.where, "at most 6 answers per item and language");
            std::vector<std::string> typed = item_answers(l, a, item);
            // Empty lists are left out because check_hard_words takes the front of each list
            // without asking.
            if (!typed.empty()) answer_lists[l.stem].push_back({a.where, typed});
            for (const std::string& t : typed) {
                std::string key = compare_form(l, t);
                auto other = accepted.find(key);
                // The same form twice within one item does no harm, so only another item's index
                // counts as a clash. Under upper, 'Cat' and 'CAT' share a key.
                if (other != accepted.end() && other->second != j)
                    error(a.where, "the answer '" + utf8(t) +
                                       "' is accepted by two items of this scene (also item " +
                                       std::to_string(other->second + 1) + ")");
                // Stored after the test, as the error still needs the earlier item. From here on
                // the key belongs to this item, so a third one would be told about this one.
                accepted[key] = j;
            }
        }
    }
}

// The done mark is refused in either case setting; the search for letters without a capital
// matters only when text is shown in capitals. A text can get one error of each kind.
void Builder::check_shown_text(const LanguageSource& l, const std::string& text, const Where& w,
                               const std::string& what) {
    if (text.find(COMPLETION_MARK_CHAR) != std::string::npos)
        error(w, what + " '" + utf8(text) + "' holds '" + std::string(1, COMPLETION_MARK_CHAR) +
                     "', whose glyph is the done mark: leave it out");
    if (!upper) return;
    const std::string shown = to_upper(l, text);
    // to_upper leaves a letter unchanged when it knows no capital for it, so a small letter that
    // is still here would stand among the capitals. Only the first is reported.
    const auto small = std::find_if(shown.begin(), shown.end(), is_small_letter);
    if (small == shown.end()) return;
    const std::string letter(1, *small);
    if (*small == kSharpS) {
        error(w, what + " '" + utf8(text) + "' would show '" + utf8(letter) +
                     "' in capitals, which have none: write 'ss' ('" +
                     utf8(to_upper(l, spelled_with_ss(text))) + "') or fold letters");
        return;
    }
    error(w, what + " '" + utf8(text) + "' would show a small '" + utf8(letter) +
                 "' among capitals: " + l.stem + " has no capital for it (add the letter to " +
                 l.stem + "'s letters and capitals, or write the text otherwise)");
}

namespace {
// Whether the answer holds a letter that a child may type plainly.
bool has_foldable_letter(const std::string& answer, const LetterFolds& folds) {
    // An entry whose plain spelling is the letter itself does not count, since typing it plainly
    // changes nothing.
    for (char ch : answer)
        for (const PlainSpelling& s : folds.plain)
            if (s.letter == ch && s.plain != std::string(1, ch)) return true;
    return false;
}
}  // namespace

// Asks for consistency within a language, not for plain spellings as such. If 'café' also lists
// 'cafe' but 'forêt' stands alone, 'forêt' is reported; if no answer has a plain spelling, nothing
// is. With folding on, the question does not arise. Needs the lists from check_answers.
void Builder::check_plain_spellings() {
    if (c.options.fold_letters) return;
    for (const auto& [stem, lists] : answer_lists) {
        const LetterFolds& folds = letter_folds(stem);
        std::vector<std::pair<const AnswerList*, std::string>> refused;
        std::string accepted_example;
        for (const AnswerList& list : lists)
            for (const std::string& s : list.typed) {
                if (!has_foldable_letter(s, folds)) continue;
                // A plain spelling must come from the same item's list, hold no foldable letter
                // itself, and equal s once the letters are folded. One that is plain only in part
                // does not count.
                const bool plain =
                    std::any_of(list.typed.begin(), list.typed.end(), [&](const std::string& t) {
                        return t != s && !has_foldable_letter(t, folds) &&
                               folded_equal(s.c_str(), t.c_str(), folds);
                    });
                if (!plain)
                    refused.push_back({&list, s});
                else if (accepted_example.empty())
                    accepted_example = s;
            }
        // Without one accepted example the language treats all its answers alike, so the refused
        // ones are not reported.
        if (accepted_example.empty()) continue;
        for (const auto& [list, s] : refused)
            error(list->where, "the " + stem + " answer '" + utf8(s) +
                                   "' is not accepted in a plain spelling, while others are "
                                   "(such as '" +
                                   utf8(accepted_example) +
                                   "'): add its plain spelling, or fold letters "
                                   "(option fold-letters yes in course.txt)");
    }
}

// Looks only at the first answer of each item, which is what the item asks for; the other accepted
// answers may be hard words. front() and the language lookup rely on check_answers, which stores
// no empty list and uses the stems of the course's own languages.
void Builder::check_hard_words() {
    for (const auto& [stem, lists] : answer_lists) {
        const LanguageSource* l = language(stem);
        for (const AnswerList& list : lists)
            for (const HardWord& hard : c.hard_words)
                if (hard.language == stem &&
                    compare_form(*l, hard.word) == compare_form(*l, list.typed.front()))
                    error(list.where, "the item asks for '" + utf8(list.typed.front()) +
                                          "', a word of level " + std::to_string(hard.level) +
                                          " in the hard-words file (" + hard.where.file + ":" +
                                          std::to_string(hard.where.line) +
                                          "): ask for an everyday word");
    }
}

// Each item's picture is held against the panels of the items asked after it, and only the worst
// case is reported. The asked pictures give the panels their size, so asked must follow the order
// of n.items and have no null entry after a drawn item.
void Builder::check_panel_cover(const NodeSource& n, const std::vector<DrawnIn>& drawn,
                                const std::vector<const RgbaImage*>& asked) {
    for (const DrawnIn& d : drawn) {
        int visible = 0, worst = 0;
        size_t worst_item = 0;
        // Only pixels that can be seen count: all of an opaque picture, otherwise those with an
        // alpha of at least 128. The share in the message refers to these, not to the whole
        // rectangle.
        for (int y = 0; y < d.image->height; ++y)
            for (int x = 0; x < d.image->width; ++x)
                if (d.opaque || d.image->at(x, y)[3] >= 128) ++visible;
        for (size_t j = d.item + 1; j < asked.size(); ++j) {
            int covered = pixels_under_panel(d, *asked[j]);
            // The comparison is strict, so among items that hide equally much the first is named.
            if (covered > worst) worst = covered, worst_item = j;
        }
        if (worst == 0) continue;
        const RgbaImage& panel_of = *asked[worst_item];
        // The percentage is rounded up so that a small overlap does not read as 0: 1 of 300 pixels
        // gives (100 + 299) / 300 = 1.
        error(n.items[d.item].where,
              "the item's picture at (" + std::to_string(d.at->x) + ", " + std::to_string(d.at->y) +
                  ") is " + std::to_string((100 * worst + visible - 1) / visible) +
                  " % hidden under the item panel while item " + std::to_string(worst_item + 1) +
                  " is asked (the panel covers columns " +
                  std::to_string(item_panel_left(panel_of.width)) + " to 319, rows " +
                  std::to_string(item_panel_top_row(panel_of.height)) + " to 199)");
    }
}

// Compares whole rectangles, so even a transparent margin under the keyboard counts, unlike in
// check_panel_cover.
void Builder::check_keyboard_cover(const NodeSource& n, const std::vector<DrawnIn>& drawn) {
    for (const DrawnIn& d : drawn) {
        // Last column and row that the picture covers: at x 10 with width 5 that is 14. The
        // picture is clear when it lies wholly beyond one of the four sides of the keyboard.
        const int right = d.at->x + d.image->width - 1, bottom = d.at->y + d.image->height - 1;
        if (d.at->x > FOLDED_KEYBOARD_RIGHT || right < FOLDED_KEYBOARD_LEFT ||
            d.at->y > FOLDED_KEYBOARD_BOTTOM_ROW || bottom < FOLDED_KEYBOARD_TOP_ROW)
            continue;
        error(n.items[d.item].where,
              "the item's picture at (" + std::to_string(d.at->x) + ", " + std::to_string(d.at->y) +
                  ") reaches under the folded keyboard, which covers columns " +
                  std::to_string(FOLDED_KEYBOARD_LEFT) + " to " +
                  std::to_string(FOLDED_KEYBOARD_RIGHT) + " and rows " +
                  std::to_string(FOLDED_KEYBOARD_TOP_ROW) + " to " +
                  std::to_string(FOLDED_KEYBOARD_BOTTOM_ROW) +
                  " while the items are asked: move it right of column " +
                  std::to_string(FOLDED_KEYBOARD_RIGHT) + " or below row " +
                  std::to_string(FOLDED_KEYBOARD_BOTTOM_ROW));
    }
}

// A scene with nothing to ask would count as done at once. That can hold for all languages, when
// there are no items, or for a single one, when it has neither a title nor an answer entry.
void Builder::check_scene_text(const NodeSource& n) {
    if (n.items.empty()) {
        error(n.where,
              "the scene " + n.name +
                  " asks for nothing: it needs an item (without one it counts as done at once)");
        return;
    }
    for (const LanguageSource& l : c.languages) {
        // One title that is not empty or one item with an answer entry is enough here;
        // check_answers reports the single items without an answer.
        bool any = n.titles.count(l.stem) && !n.titles.at(l.stem).value.empty();
        for (const ItemSource& item : n.items) any = any || item.answers.count(l.stem);
        if (!any)
            error(n.where, "the scene " + n.name + " has no " + l.stem +
                               " line: neither a title nor answers "
                               "(in " +
                               l.stem + " it would count as done without asking anything)");
    }
}
