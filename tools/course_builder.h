// The course tool's builder: the checks of a course source (course_checks.cpp) and the
// writers of the program's files (course_writers.cpp), over one set of outputs and mistakes.
#pragma once

#include "content/completion_mark.h"
#include "content_hash.h"
#include "course_build.h"
#include "formats.h"
#include "formats/course_options.h"
#include "formats/nav.h"
#include "formats/sce.h"
#include "platform/codepage.h"
#include "rules/course_rules.h"
#include "rules/letter_folds.h"
#include "scenes/item_panel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

constexpr int kMaxText = 39;      // fields of 40 bytes
constexpr int kMaxMessage = 38;   // a phrase-file line of 39 characters would split
constexpr int kMaxListWord = 8;   // lead words and prompt words
constexpr char kSharpS = '\xE1';  // code page 850

struct Fonts {
    PlfFont small, keyboard, big;
    bool ok = false;
};

struct Builder {
    const CourseSource& c;
    std::map<std::string, Bytes>& files;
    Diagnostics& diag;
    Fonts fonts;
    bool upper = true;
    std::map<std::string, Where> produced;

    void error(const Where& w, const std::string& m) { diag.add(w.file, w.line, m); }

    bool reserve_file(const std::string& name, const Where& w);
    void add_file(const std::string& name, Bytes data, const Where& w);

    const LanguageSource* language(const std::string& stem) const;

    // ---- text helpers ----

    // The text as the program shows it among capitals.
    std::string to_upper(const LanguageSource& lang, const std::string& text) const;
    std::string compare_form(const LanguageSource& lang, const std::string& text) const;
    int width(const PlfFont& font, const LanguageSource& lang, const std::string& text) const;
    static std::string utf8(const std::string& cp850) { return cp850_to_utf8(cp850); }

    // Every character of a shown text needs a glyph in the font.
    bool glyphs_present(const PlfFont& font, const char* font_name, const LanguageSource& lang,
                        const std::string& text, const Where& w);

    bool typeable(const LanguageSource& lang, const std::string& text, const Where& w);

    bool fits_field(const std::string& text, int max, const Where& w, const std::string& what);

    // ---- course level ----

    void check_course();

    static bool valid_stem(const std::string& s, size_t max);
    static bool valid_file_name(const std::string& s);

    // ---- fonts ----

    void build_fonts();

    // ---- languages ----

    void build_languages();
    void build_options();

    static Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    void build_language(const LanguageSource& l);

    // Rows of the on-screen keyboard for answers (tab allowed).
    static int keyboard_rows(int letters, bool mixed);

    void check_messages(const LanguageSource& l);

    // ---- pictures ----

    bool load_picture(const PictureRef& p, RgbaImage& image);

    // A 320 x 200 picture in a palette of its own, as PCX after the bytes given (a map's spots).
    void full_screen_picture(const PictureRef& p, const std::string& name, const Bytes& before,
                             const Where& w);

    void build_pcx(const PictureRef& p, const std::string& name);

    // ---- the long work: on every core, kept in the cache ----

    // Reducing colours and encoding frames takes most of a build. That work is a job: its
    // inputs are hashed when the checks have passed, and it runs only when the cache holds no
    // result under that hash, on all cores at once.
    struct Job {
        std::vector<std::pair<std::string, Where>> outputs;
        std::string key;
        std::function<void(std::vector<Bytes>&, Diagnostics&)> make;
        std::vector<Bytes> made;
        Diagnostics diag;
        bool cached = false;
    };
    std::vector<Job> jobs;
    std::string cache_dir;  // empty: no cache
    int cores_per_job = 1;
    std::string version = own_program_hash();

    void add_job(std::vector<std::pair<std::string, Where>> outputs, ContentHash key,
                 std::function<void(std::vector<Bytes>&, Diagnostics&)> make);

    std::string cache_path(const Job& job, const std::string& name) const;
    bool load_cached(Job& job) const;
    // Written under another name first, so that a build cut short never leaves half a file.
    void store_cached(const Job& job) const;

    void run_jobs();

    // Removes what the cache holds for earlier versions of the course.
    void prune_cache() const;

    // ---- animations ----

    std::vector<std::string> frame_names(const FramesRef& f) const;

    void hash_frames(ContentHash& key, const FramesRef& f) const;

    static void frames_error(Diagnostics& d, const FramesRef& f, const std::string& m) {
        d.add(f.where.file, f.where.line, m);
    }

    // Runs body(k) for k from 0 to count - 1 on the cores this job may use.
    void for_each_on_cores(size_t count, const std::function<void(size_t)>& body) const;

    bool load_frames(const FramesRef& f, std::vector<RgbaImage>& frames, Diagnostics& d) const;

    bool speed_ok(const FramesRef& f);

    // The frames are read and put into the palette on the cores the other jobs leave free (a
    // rebuild after one scene changed has a job or two for all the cores).
    Bytes encode_animation(const FramesRef& f, const std::vector<RgbaImage>& frames,
                           const uint8_t palette[768]) const;

    void build_animation(const FramesRef& f, const std::string& name);

    static bool is_family_animation(const std::string& name);

    // The family sequence reads the display's colours back only after its first animation and
    // shows every later caption with those colours, so its eight animations share one palette.
    void build_family_animations();

    void build_global_animations();

    // ---- modules ----

    void build_modules();

    const ModuleSource* module(const std::string& name) const;
    static const NodeSource* node(const ModuleSource& m, int number);

    bool check_structure(const ModuleSource& m, std::map<int, int>& parents);

    void check_titles(const ModuleSource& m, const NodeSource& n);

    // Titles are shown for scenes (their title screen), for the family sequence, and for every
    // node that a map shows as a label: the children of section maps, HOUSE's nodes 2 and 34
    // and the roots of the other modules.
    static bool title_needed(const ModuleSource& m, const NodeSource& n);

    std::string title_of(const ModuleSource& m, int number, const std::string& stem) const;

    // A link shows nothing and goes on at once to its first child, else to its parent. Links
    // that lead round in a circle would never show anything (the program breaks off to the
    // world map); each circle is named once, at its lowest node.
    void check_link_circles(const ModuleSource& m, const std::map<int, int>& parents);

    void build_module(const ModuleSource& m);

    static std::string field(const std::string& text);

    void build_module_text(const ModuleSource& m, const std::vector<const NodeSource*>& order,
                           const LanguageSource& l);

    // ---- navigation maps ----

    int resolve_target(const ModuleSource& m, const NodeSource& n, const Spot& s,
                       std::string& label_of_module, int& label_node);

    struct SpotLabel {
        const Spot* spot;
        LabelBox box;
    };
    std::map<std::string, std::vector<SpotLabel>> label_boxes;  // by language, for one map

    // The label is drawn on a black box with its completion mark.
    void check_spot_label(const Spot& s, const std::string& stem, const std::string& label);

    void build_nav(const ModuleSource& m, const NodeSource& n);

    // ---- picture scenes ----

    void check_place(const PictureRef& p, const RgbaImage& image);

    void check_answers(const NodeSource& n);
    // What each item accepts per language, for the checks over the whole course.
    struct AnswerList {
        Where where;
        std::vector<std::string> typed;  // the first past its article, then the others
    };
    std::map<std::string, std::vector<AnswerList>> answer_lists;
    // Without folded letters, plain spellings accepted for some answers and not for others.
    void check_plain_spellings();
    void check_hard_words();

    // The article the prompt shows for an answer: its first word when that is one of the
    // language's articles (the last one in the list that matches, as the program looks), else "".
    std::string article_of(const LanguageSource& l, const std::string& answer) const;

    static std::string without_article(const std::string& answer, const std::string& article);

    static std::string spelled_with_ss(std::string text);

    // A text the screen shows. In a course in capitals every letter is shown as its capital; the
    // sharp s has none and would show as a small letter among capitals.
    void check_shown_text(const LanguageSource& l, const std::string& text, const Where& w,
                          const std::string& what);

    // What the player may type for an item, after its checks: the first answer without the
    // article the prompt shows, then the others, each without that same article; in mixed case
    // an answer with a sharp s is accepted spelled with ss as well.
    std::vector<std::string> item_answers(const LanguageSource& l,
                                          const Placed<std::vector<std::string>>& a,
                                          const ItemSource& item);

    // Another accepted answer as the player types it. The prompt shows the first answer's
    // article, so another one may repeat that article (it is taken off) but not bring its own.
    std::string other_answer(const LanguageSource& l, const Placed<std::vector<std::string>>& a,
                             const std::string& article, const std::string& text);

    static void add_ss_spellings(std::vector<std::string>& typed);

    // The item's strings of the module text file, by item and language: the first answer as
    // written (the program takes its article off), then the others as the player types them.
    std::map<std::pair<const ItemSource*, std::string>, std::vector<std::string>> stored_answers;

    std::map<std::string, int> item_widths;
    int item_width(const ItemSource& item) const;

    // A thing drawn into the picture stays there while the later items are asked, and each of
    // them brings its own item panel: none may cover any of it.
    struct DrawnIn {
        size_t item;
        const RgbaImage* image;
        const PictureRef* at;
        bool opaque;
    };
    void check_panel_cover(const NodeSource& n, const std::vector<DrawnIn>& drawn,
                           const std::vector<const RgbaImage*>& asked);
    static int pixels_under_panel(const DrawnIn& d, const RgbaImage& asked);
    // The folded keyboard stays over the top left corner while every item is asked.
    void check_keyboard_cover(const NodeSource& n, const std::vector<DrawnIn>& drawn);

    // A scene without items, or without any text in a language, would count as done at once.
    void check_scene_text(const NodeSource& n);

    void build_scene(const NodeSource& n);

    static Bytes encode_scene(const std::vector<RgbaImage>& images, std::vector<PicRecord> records,
                              const std::vector<bool>& transparent, bool closing);
};
