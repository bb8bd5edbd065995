#include "course_build.h"

#include "content/completion_mark.h"
#include "content_hash.h"
#include "formats.h"
#include "formats/nav.h"
#include "formats/sce.h"
#include "platform/codepage.h"
#include "rules/course_rules.h"
#include "scenes/item_panel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxText = 39;     // fields of 40 bytes
constexpr int kMaxMessage = 38;  // a phrase-file line of 39 characters would split
constexpr int kMaxListWord = 8;  // lead words and prompt words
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

    bool reserve_file(const std::string& name, const Where& w) {
        auto found = produced.find(name);
        if (found != produced.end()) {
            error(w, "the file " + name + " is made twice (first by " + found->second.file + ":" +
                         std::to_string(found->second.line) + ")");
            return false;
        }
        produced[name] = w;
        return true;
    }
    void add_file(const std::string& name, Bytes data, const Where& w) {
        if (reserve_file(name, w)) files[name] = std::move(data);
    }

    const LanguageSource* language(const std::string& stem) const {
        for (const LanguageSource& l : c.languages)
            if (l.stem == stem) return &l;
        return nullptr;
    }

    // ---- text helpers ----

    static std::string to_upper(const LanguageSource& lang, const std::string& text) {
        return language_upper(text, lang.letters.value, lang.capitals.value);
    }
    std::string compare_form(const LanguageSource& lang, const std::string& text) const {
        return upper ? to_upper(lang, text) : text;
    }
    int width(const PlfFont& font, const LanguageSource& lang, const std::string& text) const {
        return std::max(plf_text_width(font, text), plf_text_width(font, to_upper(lang, text)));
    }
    static std::string utf8(const std::string& cp850) { return cp850_to_utf8(cp850); }

    // Every character of a shown text needs a glyph in the font.
    bool glyphs_present(const PlfFont& font, const char* font_name, const LanguageSource& lang,
                        const std::string& text, const Where& w) {
        if (!fonts.ok) return true;
        for (const std::string& form : {text, to_upper(lang, text)})
            for (unsigned char ch : form)
                if (font.advances[ch] == 0) {
                    error(w, std::string("the font ") + font_name + " has no letter '" + utf8(std::string(1, char(ch))) + "'");
                    return false;
                }
        return true;
    }

    bool typeable(const LanguageSource& lang, const std::string& text, const Where& w) {
        for (char ch : text) {
            if (!can_be_typed(uint8_t(ch), lang.letters.value, lang.capitals.value, " ")) {
                error(w, "the answer '" + utf8(text) + "' cannot be typed: " + lang.stem + " has no letter '" +
                             utf8(std::string(1, ch)) + "'");
                return false;
            }
        }
        return true;
    }

    bool fits_field(const std::string& text, int max, const Where& w, const std::string& what) {
        if (int(text.size()) <= max) return true;
        error(w, what + " '" + utf8(text) + "' is longer than " + std::to_string(max) + " characters");
        return false;
    }

    // ---- course level ----

    void check_course() {
        if (!c.default_language.given) error({"course.txt", 0}, "no default language: default LANGUAGE");
        else if (!language(c.default_language.value))
            error(c.default_language.where, "the default language " + c.default_language.value + " is not among the languages");
        if (!c.case_word.given) error({"course.txt", 0}, "no case: case upper or case mixed");
        upper = !c.case_word.given || c.case_word.value == "UPPER";
        if (c.languages.empty()) error({"course.txt", 0}, "no language: language STEM FILE");
        std::map<std::string, std::string> prefixes;
        for (const LanguageSource& l : c.languages) {
            if (!valid_stem(l.stem, 8)) error(l.where, "a language stem is 1 to 8 capital letters or digits: " + l.stem);
            std::string prefix = l.stem.substr(0, 3);
            if (prefixes.count(prefix))
                error(l.where, "the languages " + prefixes[prefix] + " and " + l.stem +
                                   " share the first three letters, which name the module text files");
            prefixes[prefix] = l.stem;
        }
        if (!c.title_picture.given) error({"course.txt", 0}, "no title picture: title-picture FILE");
        if (!c.name_picture.given) error({"course.txt", 0}, "no name-screen picture: name-picture FILE");
        std::set<std::string> names;
        for (const ModuleSource& m : c.modules) {
            if (std::find_if(std::begin(module_names), std::end(module_names),
                             [&](const char* n) { return m.name == n; }) == std::end(module_names))
                error(m.where, "the modules are HOUSE, CITY, COUNTRY and MODULE1 to MODULE7, not " + m.name);
            if (!names.insert(m.name).second) error(m.where, "the module " + m.name + " is named twice");
        }
        if (!names.count("HOUSE")) error({"course.txt", 0}, "no HOUSE module: module HOUSE FILE");
        bool close = false;
        for (const AnimationSource& a : c.animations) {
            if (a.file_name == "CLOSE.CRT") close = true;
            if (!valid_file_name(a.file_name)) error(a.frames.where, "not a DOS file name: " + a.file_name);
        }
        if (!close) error({"course.txt", 0}, "no closing animation: animation CLOSE.CRT FOLDER");
    }

    static bool valid_stem(const std::string& s, size_t max) {
        if (s.empty() || s.size() > max) return false;
        for (char ch : s)
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
        return true;
    }
    static bool valid_file_name(const std::string& s) {
        size_t dot = s.find('.');
        if (dot == std::string::npos) return false;
        return valid_stem(s.substr(0, dot), 8) && valid_stem(s.substr(dot + 1), 3);
    }

    // ---- fonts ----

    void build_fonts() {
        struct {
            const FontSource& src;
            PlfFont& font;
            const char* name;
            bool keyboard;
        } list[] = {{c.small_font, fonts.small, "SMALL", false},
                    {c.keyboard_font, fonts.keyboard, "SWKB", true},
                    {c.big_font, fonts.big, "BIG", false}};
        fonts.ok = true;
        for (auto& f : list) {
            if (!f.src.given) {
                error({"course.txt", 0}, std::string("no ") + f.name + " font: font " + f.name + " FILE [SIZE]");
                fonts.ok = false;
                continue;
            }
            std::string err;
            if (!render_plf(source_path(c.dir, f.src.path), f.src.size, f.keyboard, f.font, err)) {
                error(f.src.where, err);
                fonts.ok = false;
                continue;
            }
            if (f.font.width > 64 || f.font.height > 24) {
                error(f.src.where, "the font's cell is too large for the screen's fields");
                fonts.ok = false;
                continue;
            }
            add_file(std::string(f.name) + ".PLF", encode_plf(f.font), f.src.where);
        }
    }

    // ---- languages ----

    void build_languages() {
        for (const LanguageSource& l : c.languages) build_language(l);
        if (c.default_language.given && c.case_word.given)
            add_file("PL.CFG", text_bytes(c.default_language.value + " " + c.case_word.value + "\n"),
                     c.default_language.where);
    }

    static Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    void build_language(const LanguageSource& l) {
        Where file_where{l.path, 0};
        if (!l.letters.given) error(file_where, "no letters: letters WORD");
        if (!l.capitals.given) error(file_where, "no capitals: capitals WORD");
        if (l.letters.given && l.capitals.given) {
            if (l.letters.value.size() != l.capitals.value.size())
                error(l.capitals.where, "the capitals (" + std::to_string(l.capitals.value.size()) +
                                            ") and the letters (" + std::to_string(l.letters.value.size()) +
                                            ") differ in number");
            std::set<char> seen;
            for (char ch : l.letters.value)
                if (!seen.insert(ch).second) error(l.letters.where, "the letter '" + utf8(std::string(1, ch)) + "' stands twice");
            std::set<char> keys(l.capitals.value.begin(), l.capitals.value.end());
            if (seen.size() > 49 || keys.size() > 49) error(l.letters.where, "the on-screen keyboard holds at most 49 letters");
            for (bool mixed : {false, true}) {
                int letters = int(mixed ? l.letters.value.size() : keys.size());
                int rows = keyboard_rows(letters, mixed);
                if (rows < (mixed ? 4 : 3))
                    error(l.letters.where, std::string("too few letters: the on-screen keyboard in ") +
                                               (mixed ? "mixed" : "upper") + " case would have its keys overlap");
            }
            if (l.letters.value.size() > 127) error(l.letters.where, "at most 127 letters");
        }
        if (l.articles.size() > 9) error(l.articles[9].where, "at most 9 articles");
        for (const auto& a : l.articles) {
            fits_field(a.value, kMaxListWord, a.where, "the article");
            check_shown_text(l, a.value, a.where, "the article");
            if (!a.value.empty() && a.value[0] == '*') error(a.where, "an article may not begin with '*'");
        }
        if (!l.lead_in.given) error(file_where, "no lead-in of the item prompt: lead-in TEXT");
        else {
            fits_field(l.lead_in.value, kMaxListWord, l.lead_in.where, "the lead-in");
            check_shown_text(l, l.lead_in.value, l.lead_in.where, "the lead-in");
            if (!l.lead_in.value.empty() && l.lead_in.value[0] == '*') error(l.lead_in.where, "the lead-in may not begin with '*'");
        }
        check_messages(l);

        add_file(l.stem + ".LNG", text_bytes(l.letters.value + "\n" + l.capitals.value + "\n"), l.where);
        std::string phr;
        for (const auto& a : l.articles) phr += a.value + "\n";
        phr += "*\n" + l.lead_in.value + "\n*\n";
        int last = l.messages.empty() ? -1 : l.messages.rbegin()->first;
        for (int n = 0; n <= std::max(last, 51); ++n) {
            auto m = l.messages.find(n);
            phr += (m == l.messages.end() ? "" : m->second.value) + "\n";
        }
        add_file(l.stem + ".PHR", text_bytes(phr), l.where);
    }

    // Rows of the on-screen keyboard for answers (tab allowed).
    static int keyboard_rows(int letters, bool mixed) {
        return choose_keyboard_grid(keyboard_cells(letters, mixed, true)).rows;
    }

    void check_messages(const LanguageSource& l) {
        for (int n = 0; n <= 51; ++n) {
            if (n == 27 || n == 48) continue;  // the caption filler and an unused entry may stay empty
            if (!l.messages.count(n)) error({l.path, 0}, "message " + std::to_string(n) + " is missing");
        }
        for (const auto& [n, m] : l.messages) {
            if (!fits_field(m.value, kMaxMessage, m.where, "message " + std::to_string(n))) continue;
            check_shown_text(l, m.value, m.where, "message " + std::to_string(n));
            bool small = n == 49 || n == 50;
            glyphs_present(small ? fonts.small : fonts.big, small ? "SMALL" : "BIG", l, m.value, m.where);
            if (!fonts.ok) continue;
            int limit = n <= 2 ? 284 : 319;
            int w = width(small ? fonts.small : fonts.big, l, m.value);
            if (n == 45 && l.messages.count(46) && l.messages.count(47))
                w = width(fonts.big, l, m.value + " (" + l.messages.at(46).value.substr(0, 1) + "/" +
                                            l.messages.at(47).value.substr(0, 1) + ") ?");
            if (w > limit)
                error(m.where, "message " + std::to_string(n) + " is " + std::to_string(w) +
                                   " pixels wide; the screen has room for " + std::to_string(limit));
        }
        for (int n : {39, 40, 46, 47})
            if (l.messages.count(n) && l.messages.at(n).value.empty())
                error(l.messages.at(n).where, "message " + std::to_string(n) + " may not be empty");
        if (l.messages.count(46) && l.messages.count(47) && !l.messages.at(46).value.empty() &&
            !l.messages.at(47).value.empty()) {
            std::string yes = to_upper(l, l.messages.at(46).value.substr(0, 1));
            std::string no = to_upper(l, l.messages.at(47).value.substr(0, 1));
            if (yes == no) error(l.messages.at(47).where, "the words for yes and no begin with the same letter");
            typeable(l, l.messages.at(46).value.substr(0, 1), l.messages.at(46).where);
            typeable(l, l.messages.at(47).value.substr(0, 1), l.messages.at(47).where);
        }
    }

    // ---- pictures ----

    bool load_picture(const PictureRef& p, RgbaImage& image) {
        std::string err;
        if (!read_png(source_path(c.dir, p.path), image, err)) {
            error(p.where, "missing or unreadable picture " + p.path);
            return false;
        }
        return true;
    }

    // A 320 x 200 picture in a palette of its own, as PCX after the bytes given (a map's spots).
    void full_screen_picture(const PictureRef& p, const std::string& name, const Bytes& before, const Where& w) {
        ContentHash key;
        key.add("full screen").add(before.data(), before.size()).add_file(source_path(c.dir, p.path));
        add_job({{name, w}}, key, [this, p, before](std::vector<Bytes>& out, Diagnostics& d) {
            RgbaImage image;
            std::string err;
            if (!read_png(source_path(c.dir, p.path), image, err)) {
                d.add(p.where.file, p.where.line, "missing or unreadable picture " + p.path);
                return;
            }
            if (image.width != 320 || image.height != 200) {
                d.add(p.where.file, p.where.line, "the picture " + p.path + " is " + std::to_string(image.width) + " x " +
                                                      std::to_string(image.height) + "; it must be 320 x 200");
                return;
            }
            uint8_t palette[768];
            reduce_to_palette({&image}, palette);
            out[0] = before;
            put_bytes(out[0], encode_pcx(map_to_palette(image, palette, false)));
        });
    }

    void build_pcx(const PictureRef& p, const std::string& name) {
        if (p.given) full_screen_picture(p, name, {}, p.where);
    }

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
                 std::function<void(std::vector<Bytes>&, Diagnostics&)> make) {
        for (const auto& [name, where] : outputs) reserve_file(name, where);
        Job job;
        job.key = key.add(version).hex();
        job.outputs = std::move(outputs);
        job.make = std::move(make);
        jobs.push_back(std::move(job));
    }

    std::string cache_path(const Job& job, const std::string& name) const {
        return join_path(cache_dir, job.key + "-" + name);
    }
    bool load_cached(Job& job) const {
        if (cache_dir.empty()) return false;
        job.made.assign(job.outputs.size(), {});
        for (size_t k = 0; k < job.outputs.size(); ++k)
            if (!read_file(cache_path(job, job.outputs[k].first), job.made[k])) return false;
        return job.cached = true;
    }
    // Written under another name first, so that a build cut short never leaves half a file.
    void store_cached(const Job& job) const {
        std::error_code ec;
        fs::create_directories(cache_dir, ec);
        for (size_t k = 0; k < job.outputs.size(); ++k) {
            std::string path = cache_path(job, job.outputs[k].first);
            std::string part = path + ".part" + std::to_string(getpid());  // two builds may share the cache
            if (write_file(part, job.made[k])) fs::rename(part, path, ec);
        }
    }

    void run_jobs() {
        std::vector<Job*> to_make;
        for (Job& job : jobs)
            if (!load_cached(job)) to_make.push_back(&job);
        // One thread of ours per job and no OpenMP team inside it: libimagequant's teams spend
        // most of their time waiting for one another on pictures this small.
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        unsigned threads = std::min<unsigned>(cores, unsigned(to_make.size()));
        cores_per_job = int(threads ? cores / threads : 1);
        std::atomic<size_t> next{0};
        auto work = [&] {
            reduce_colours_on_this_thread_only();
            for (size_t k; (k = next++) < to_make.size();) {
                Job& job = *to_make[k];
                job.made.assign(job.outputs.size(), {});
                job.make(job.made, job.diag);
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
        for (const Job& job : jobs) {
            diag.list.insert(diag.list.end(), job.diag.list.begin(), job.diag.list.end());
            if (!job.diag.empty()) continue;
            for (size_t k = 0; k < job.outputs.size(); ++k) files[job.outputs[k].first] = job.made[k];
            if (!job.cached && !cache_dir.empty()) store_cached(job);
        }
    }

    // Removes what the cache holds for earlier versions of the course.
    void prune_cache() const {
        if (cache_dir.empty()) return;
        std::set<std::string> keys;
        for (const Job& job : jobs) keys.insert(job.key);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(cache_dir, ec)) {
            std::string name = entry.path().filename().string();
            if (name.size() > 33 && name[32] == '-' && !keys.count(name.substr(0, 32))) fs::remove(entry.path(), ec);
        }
    }

    // ---- animations ----

    std::vector<std::string> frame_names(const FramesRef& f) const {
        std::error_code ec;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(source_path(c.dir, f.dir), ec))
            if (entry.is_regular_file() && entry.path().extension() == ".png") names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    void hash_frames(ContentHash& key, const FramesRef& f) const {
        key.add(std::to_string(f.speed));
        for (const std::string& n : frame_names(f)) key.add(n).add_file(join_path(source_path(c.dir, f.dir), n));
    }

    static void frames_error(Diagnostics& d, const FramesRef& f, const std::string& m) { d.add(f.where.file, f.where.line, m); }

    // Runs body(k) for k from 0 to count - 1 on the cores this job may use.
    void for_each_on_cores(size_t count, const std::function<void(size_t)>& body) const {
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t k; (k = next++) < count;) body(k);
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < cores_per_job && size_t(t) < count; ++t) helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers) t.join();
    }

    bool load_frames(const FramesRef& f, std::vector<RgbaImage>& frames, Diagnostics& d) const {
        std::vector<std::string> names = frame_names(f);
        if (names.empty()) {
            frames_error(d, f, "no PNG frames in the folder " + f.dir);
            return false;
        }
        if (names.size() > 2000) {
            frames_error(d, f, "more than 2000 frames in " + f.dir);
            return false;
        }
        frames.assign(names.size(), {});
        std::vector<std::string> problems(names.size());
        for_each_on_cores(names.size(), [&](size_t k) {
            std::string err;
            if (!read_png(join_path(source_path(c.dir, f.dir), names[k]), frames[k], err))
                problems[k] = "unreadable frame " + f.dir + "/" + names[k];
            else if (frames[k].width != 320 || frames[k].height != 200)
                problems[k] = "the frame " + f.dir + "/" + names[k] + " is not 320 x 200";
        });
        for (const std::string& problem : problems)
            if (!problem.empty()) {
                frames_error(d, f, problem);
                return false;
            }
        return true;
    }

    bool speed_ok(const FramesRef& f) {
        if (f.speed >= 1 && f.speed <= 1000) return true;
        error(f.where, "the speed counts 1/70 s between frames: 1 to 1000");
        return false;
    }

    // The frames are read and put into the palette on the cores the other jobs leave free (a
    // rebuild after one scene changed has a job or two for all the cores).
    Bytes encode_animation(const FramesRef& f, const std::vector<RgbaImage>& frames, const uint8_t palette[768]) const {
        std::vector<std::vector<uint8_t>> indexed(frames.size());
        for_each_on_cores(frames.size(), [&](size_t k) { indexed[k] = map_to_palette(frames[k], palette, false).pixels; });
        return encode_fli(indexed, palette, f.speed);
    }

    void build_animation(const FramesRef& f, const std::string& name) {
        if (!speed_ok(f)) return;
        ContentHash key;
        key.add("animation");
        hash_frames(key, f);
        add_job({{name, f.where}}, key, [this, f](std::vector<Bytes>& out, Diagnostics& d) {
            std::vector<RgbaImage> frames;
            if (!load_frames(f, frames, d)) return;
            std::vector<const RgbaImage*> all;
            for (const RgbaImage& r : frames) all.push_back(&r);
            uint8_t palette[768];
            reduce_to_palette(all, palette);
            out[0] = encode_animation(f, frames, palette);
        });
    }

    static bool is_family_animation(const std::string& name) {
        return std::find_if(std::begin(family_animations), std::end(family_animations),
                            [&](const char* n) { return name == n; }) != std::end(family_animations);
    }

    // The family sequence reads the display's colours back only after its first animation and
    // shows every later caption with those colours, so its eight animations share one palette.
    void build_family_animations() {
        std::vector<FramesRef> family;
        std::vector<std::pair<std::string, Where>> outputs;
        ContentHash key;
        key.add("family");
        for (const AnimationSource& a : c.animations) {
            if (!is_family_animation(a.file_name) || !speed_ok(a.frames)) continue;
            family.push_back(a.frames);
            outputs.push_back({a.file_name, a.frames.where});
            key.add(a.file_name);
            hash_frames(key, a.frames);
        }
        if (family.empty()) return;
        add_job(outputs, key, [this, family](std::vector<Bytes>& out, Diagnostics& d) {
            std::vector<std::vector<RgbaImage>> frames(family.size());
            for (size_t k = 0; k < family.size(); ++k)
                if (!load_frames(family[k], frames[k], d)) return;
            std::vector<const RgbaImage*> all;
            for (const auto& f : frames)
                for (const RgbaImage& r : f) all.push_back(&r);
            uint8_t palette[768];
            reduce_to_palette(all, palette);
            for (size_t k = 0; k < family.size(); ++k) out[k] = encode_animation(family[k], frames[k], palette);
        });
    }

    void build_global_animations() {
        std::set<std::string> declared;
        for (const AnimationSource& a : c.animations) {
            if (!declared.insert(a.file_name).second) error(a.frames.where, "the animation " + a.file_name + " is named twice");
            if (!is_family_animation(a.file_name)) build_animation(a.frames, a.file_name);
        }
        build_family_animations();
        bool family = false;
        for (const ModuleSource& m : c.modules)
            for (const NodeSource& n : m.nodes)
                if (n.kind == 2) family = true;
        if (family)
            for (const char* name : family_animations)
                if (!declared.count(name))
                    error({"course.txt", 0}, std::string("the family sequence needs the animation ") + name);
    }

    // ---- modules ----

    void build_modules() {
        for (const ModuleSource& m : c.modules) build_module(m);
    }

    const ModuleSource* module(const std::string& name) const {
        for (const ModuleSource& m : c.modules)
            if (m.name == name) return &m;
        return nullptr;
    }
    static const NodeSource* node(const ModuleSource& m, int number) {
        for (const NodeSource& n : m.nodes)
            if (n.number == number) return &n;
        return nullptr;
    }

    bool check_structure(const ModuleSource& m, std::map<int, int>& parents) {
        bool ok = true;
        std::map<int, const NodeSource*> by_number;
        for (const NodeSource& n : m.nodes) {
            if (n.number < 1 || n.number > 49) {
                error(n.where, "node numbers run from 1 to 49");
                ok = false;
            } else if (by_number.count(n.number)) {
                error(n.where, "the node number " + std::to_string(n.number) + " is used twice (first on line " +
                                   std::to_string(by_number[n.number]->where.line) + ")");
                ok = false;
            } else {
                by_number[n.number] = &n;
            }
            if (!valid_stem(n.name, 8)) {
                error(n.where, "a node's name is 1 to 8 capital letters, digits or '_': " + n.name);
                ok = false;
            }
            if (n.kind == 1 && !(m.name == "HOUSE" && n.number == 1)) {
                error(n.where, "only node 1 of HOUSE is the world map");
                ok = false;
            }
            if (n.children.value.size() > 15) {
                error(n.children.where, "at most 15 children");
                ok = false;
            }
            if (n.items.size() > 12) {
                error(n.items[12].where, "at most 12 items");
                ok = false;
            }
        }
        if (!ok) return false;
        int highest = by_number.empty() ? 0 : by_number.rbegin()->first;
        for (int i = 1; i <= highest; ++i)
            if (!by_number.count(i)) {
                error({m.path, 0}, "node " + std::to_string(i) + " is missing: the numbers run without gaps from 1");
                ok = false;
            }
        if (m.name == "HOUSE") {
            if (highest < 34) error({m.path, 0}, "HOUSE needs at least 34 nodes (node 34 is the world map's second place)");
            if (by_number.count(1) && by_number[1]->kind != 1) error(by_number[1]->where, "node 1 of HOUSE is the world map: node 1 world NAME");
            if (highest < 34 || (by_number.count(1) && by_number[1]->kind != 1)) ok = false;
        }
        // The children lists form a tree rooted at node 1.
        std::map<int, int> listed_by;
        for (const auto& [number, n] : by_number) {
            for (int child : n->children.value) {
                if (!by_number.count(child)) {
                    error(n->children.where, "the child " + std::to_string(child) + " is not a node of " + m.name);
                    ok = false;
                } else if (child == 1) {
                    error(n->children.where, "node 1 is the root and cannot be a child");
                    ok = false;
                } else if (listed_by.count(child)) {
                    error(n->children.where, "node " + std::to_string(child) + " is already a child of node " +
                                                 std::to_string(listed_by[child]));
                    ok = false;
                } else {
                    listed_by[child] = number;
                }
            }
            if (n->kind == 2 && n->children.value.empty()) {
                error(n->where, "the family sequence needs a child: where it leads when it has finished");
                ok = false;
            }
        }
        if (!ok) return false;
        std::set<int> reached;
        std::function<void(int)> walk = [&](int k) {
            if (!reached.insert(k).second) return;
            for (int child : by_number[k]->children.value) walk(child);
        };
        if (by_number.count(1)) walk(1);
        for (const auto& [number, n] : by_number)
            if (!reached.count(number)) {
                error(n->where, "node " + std::to_string(number) + " cannot be reached from node 1 through the children lists");
                ok = false;
            }
        for (const auto& [number, n] : by_number) {
            int parent = number == 1 ? 0 : (listed_by.count(number) ? listed_by[number] : 0);
            if (n->parent.given) {
                parent = n->parent.value;
                if (parent != 0 && !by_number.count(parent)) {
                    error(n->parent.where, "the parent " + std::to_string(parent) + " is not a node of " + m.name);
                    ok = false;
                }
            }
            parents[number] = parent;
        }
        return ok;
    }

    void check_titles(const ModuleSource& m, const NodeSource& n) {
        for (const auto& [stem, t] : n.titles) {
            const LanguageSource* lang = language(stem);
            if (!lang) continue;
            if (!fits_field(t.value, kMaxText, t.where, "the title")) continue;
            if (t.value.find_first_of(",\t") != std::string::npos) error(t.where, "a title may not hold a comma or a tab");
            if (title_needed(m, n)) check_shown_text(*lang, t.value, t.where, "the title");
            glyphs_present(fonts.big, "BIG", *lang, t.value, t.where);
            glyphs_present(fonts.small, "SMALL", *lang, t.value, t.where);
            if (fonts.ok && n.kind == 3) {
                int w = width(fonts.big, *lang, t.value) + plf_text_width(fonts.big, TITLE_COMPLETION_MARK);
                if (w > 320) error(t.where, "the title is " + std::to_string(w) + " pixels wide with its mark; the screen has 320");
            }
        }
        if (!title_needed(m, n)) return;
        for (const LanguageSource& l : c.languages)
            if (!n.titles.count(l.stem) || n.titles.at(l.stem).value.empty())
                error(n.where, "node " + std::to_string(n.number) + " has no " + l.stem + " title");
    }

    // Titles are shown for scenes (their title screen), for the family sequence, and for every
    // node that a map shows as a label: the children of section maps, HOUSE's nodes 2 and 34
    // and the roots of the other modules.
    static bool title_needed(const ModuleSource& m, const NodeSource& n) {
        if (n.kind == 2 || n.kind == 3) return true;
        if (m.name == "HOUSE" ? (n.number == 2 || n.number == 34) : n.number == 1) return true;
        for (const NodeSource& other : m.nodes)
            if (other.kind == 4)
                for (int child : other.children.value)
                    if (child == n.number) return true;
        return false;
    }

    std::string title_of(const ModuleSource& m, int number, const std::string& stem) const {
        const NodeSource* n = node(m, number);
        if (!n || !n->titles.count(stem)) return "";
        return n->titles.at(stem).value;
    }

    // A link shows nothing and goes on at once to its first child, else to its parent. Links
    // that lead round in a circle would never show anything (the program breaks off to the
    // world map); each circle is named once, at its lowest node.
    void check_link_circles(const ModuleSource& m, const std::map<int, int>& parents) {
        auto is_link = [&](int number) {
            const NodeSource* n = node(m, number);
            return n && n->kind == 6;
        };
        auto next = [&](int number) {
            const NodeSource* n = node(m, number);
            return n->children.value.empty() ? parents.at(number) : n->children.value[0];
        };
        for (const NodeSource& start : m.nodes) {
            std::vector<int> path;
            int at = start.number;
            while (is_link(at) && std::find(path.begin(), path.end(), at) == path.end()) {
                path.push_back(at);
                at = next(at);
            }
            if (path.empty() || at != start.number || *std::min_element(path.begin(), path.end()) != at) continue;
            std::string circle;
            for (int k : path) circle += std::to_string(k) + " -> ";
            error(start.where, "the links " + circle + std::to_string(at) +
                                   " lead round in a circle and show nothing: give one of them a parent or a first child that shows something");
        }
    }

    void build_module(const ModuleSource& m) {
        std::map<int, int> parents;
        if (!check_structure(m, parents)) return;
        check_link_circles(m, parents);
        for (const NodeSource& n : m.nodes) {
            check_titles(m, n);
            switch (n.kind) {
                case 1:
                case 4:
                    build_nav(m, n);
                    break;
                case 3:
                    build_scene(n);
                    break;
                case 5:
                    if (!n.frames.given) error(n.where, "an animation node needs its frames: frames FOLDER [speed N]");
                    else build_animation(n.frames, n.name + ".NFL");
                    break;
                default:
                    break;
            }
        }
        Bytes sce;
        std::vector<const NodeSource*> order;
        for (const NodeSource& n : m.nodes) order.push_back(&n);
        std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->number < b->number; });
        for (const NodeSource* n : order) {
            SceneRecord record;
            record.number = uint16_t(n->number);
            n->name.copy(record.name, NODE_NAME_BYTES - 1);
            record.kind = uint16_t(n->kind);
            record.parent_number = uint16_t(parents[n->number]);
            record.item_count = int16_t(n->items.size());
            record.child_count = int16_t(n->children.value.size());
            uint8_t bytes[SCENE_RECORD_BYTES];
            encode_scene_record(record, bytes);
            sce.insert(sce.end(), bytes, bytes + SCENE_RECORD_BYTES);
            for (int child : n->children.value) put_u16(sce, unsigned(child));
        }
        add_file(m.name + ".SCE", sce, m.where);
        for (const LanguageSource& l : c.languages) build_module_text(m, order, l);
    }

    static std::string field(const std::string& text) {
        if (!text.empty() && text[0] == '"') return "\"" + text + "\"";
        return text;
    }

    void build_module_text(const ModuleSource& m, const std::vector<const NodeSource*>& order, const LanguageSource& l) {
        std::string out;
        for (const NodeSource* n : order) {
            bool has_title = n->titles.count(l.stem) > 0;
            if (!has_title && n->items.empty()) continue;
            std::vector<std::string> fields(72);
            for (size_t j = 0; j < n->items.size() && j < 12; ++j) {
                auto a = stored_answers.find({&n->items[j], l.stem});
                if (a == stored_answers.end()) continue;
                for (size_t r = 0; r < a->second.size() && r < 6; ++r) fields[r * 12 + j] = a->second[r];
            }
            size_t used = 72;
            while (used > 0 && fields[used - 1].empty()) --used;
            std::string line = std::to_string(n->number) + "," + field(has_title ? n->titles.at(l.stem).value : "");
            for (size_t k = 0; k < used; ++k) line += "," + field(fields[k]);
            if (line.size() > 998) error(n->where, "the " + l.stem + " line of node " + std::to_string(n->number) + " is longer than 998 characters");
            out += line + "\n";
        }
        std::string ext = l.stem.substr(0, 3);
        while (ext.size() < 3) ext += ' ';
        add_file(m.name + "." + ext, text_bytes(out), m.where);
    }

    // ---- navigation maps ----

    int resolve_target(const ModuleSource& m, const NodeSource& n, const Spot& s, std::string& label_of_module,
                       int& label_node) {
        label_node = 0;
        label_of_module.clear();
        if (s.target_word == "back" || s.target_word == "leave") return -1;
        int number = 0;
        bool is_number = true;
        for (char ch : s.target_word) is_number = is_number && ch >= '0' && ch <= '9';
        if (is_number && !s.target_word.empty()) number = std::stoi(s.target_word);
        if (n.kind == 1) {
            if (s.target_word == "34") {
                label_node = 34;
                return 0;
            }
            if (s.target_word == "2" || s.target_word == "start") {
                label_node = 2;
                return 1;
            }
            for (int k = 1; k < 10; ++k)
                if (s.target_word == module_names[k]) {
                    if (!module(module_names[k])) error(s.where, std::string("the course has no module ") + module_names[k]);
                    label_of_module = module_names[k];
                    return k + 1;
                }
            error(s.where, "a world-map spot leads to leave, 34, start (node 2) or a module (CITY, COUNTRY, MODULE1 to MODULE7), not " + s.target_word);
            return -2;
        }
        const auto& ch = n.children.value;
        auto at = std::find(ch.begin(), ch.end(), number);
        if (!is_number || at == ch.end()) {
            error(s.where, "a section-map spot leads back or to one of the node's children, not " + s.target_word);
            return -2;
        }
        (void)m;
        label_node = number;
        return int(at - ch.begin());
    }

    struct SpotLabel {
        const Spot* spot;
        LabelBox box;
    };
    std::map<std::string, std::vector<SpotLabel>> label_boxes;  // by language, for one map

    // The label is drawn on a black box with its completion mark.
    void check_spot_label(const Spot& s, const std::string& stem, const std::string& label) {
        const LanguageSource* lang = language(stem);
        if (!lang || !fonts.ok) return;
        glyphs_present(fonts.small, "SMALL", *lang, label, s.where);
        const LabelBox drawn = map_label_box(s.label_x, s.label_y, width(fonts.small, *lang, label),
                                             plf_text_width(fonts.small, COMPLETION_MARK), fonts.small.height);
        if (drawn.x1 < 0 || drawn.x2 > 319 || drawn.y1 < 0 || drawn.y2 > 199) {
            error(s.where, "the " + stem + " label '" + utf8(label) + "' does not fit on the screen at (" +
                               std::to_string(s.label_x) + ", " + std::to_string(s.label_y) + ")");
            return;
        }
        SpotLabel box{&s, drawn};
        for (const SpotLabel& other : label_boxes[stem])
            if (drawn.x1 <= other.box.x2 && other.box.x1 <= drawn.x2 && drawn.y1 <= other.box.y2 &&
                other.box.y1 <= drawn.y2)
                error(s.where, "the " + stem + " label '" + utf8(label) + "' covers the label of the spot on line " +
                                   std::to_string(other.spot->where.line));
        label_boxes[stem].push_back(box);
    }

    void build_nav(const ModuleSource& m, const NodeSource& n) {
        Bytes nav(NAV_HEAD_BYTES);
        encode_nav_head(NavHead{NAV_MAGIC, int16_t(n.spots.size())}, nav.data());
        std::set<int> targets;
        label_boxes.clear();
        for (const Spot& s : n.spots) {
            const int* b = s.box;
            if (b[0] < 0 || b[1] < 0 || b[2] > 319 || b[3] > 199 || b[0] > b[2] || b[1] > b[3])
                error(s.where, "the spot's box is off the screen (x 0 to 319, y 0 to 199, x1 <= x2, y1 <= y2)");
            else if (b[2] < CLICK_REACH_X1 || b[0] > CLICK_REACH_X2 || b[3] < CLICK_REACH_Y1 || b[1] > CLICK_REACH_Y2)
                error(s.where, "the mouse cannot reach the spot's box (clicks land within x 37 to 318, y 24 to 191)");
            std::string module_name;
            int label_node = 0;
            int target = resolve_target(m, n, s, module_name, label_node);
            targets.insert(target);
            if (target >= 0) {
                if (!s.has_label) error(s.where, "the spot needs the place of its label: label X Y");
                for (const LanguageSource& l : c.languages) {
                    std::string label;
                    if (!module_name.empty()) {
                        const ModuleSource* mm = module(module_name);
                        label = mm ? title_of(*mm, 1, l.stem) : "";
                    } else {
                        label = title_of(n.kind == 1 ? *module("HOUSE") : m, label_node, l.stem);
                    }
                    if (label.empty() && (n.kind == 4 || !module_name.empty() || label_node != 0))
                        error(s.where, "the spot's destination has no " + l.stem + " title to show");
                    else if (s.has_label)
                        check_spot_label(s, l.stem, label);
                }
            }
            const NavEntry entry{int16_t(target), int16_t(s.label_x), int16_t(s.label_y), int16_t(b[0]),
                                 int16_t(b[1]),  int16_t(b[2]),       int16_t(b[3])};
            nav.resize(nav.size() + NAV_ENTRY_BYTES);
            encode_nav_entry(entry, &nav[nav.size() - NAV_ENTRY_BYTES]);
        }
        if (n.kind == 4)
            for (size_t k = 0; k < n.children.value.size(); ++k)
                if (!targets.count(int(k)))
                    error(n.where, "the child " + std::to_string(n.children.value[k]) + " has no spot on the map");
        if (n.kind == 1 && !targets.count(-1))
            error(n.where, "the world map needs a spot that leads out: spot leave box ...");
        if (n.kind == 4 && !targets.count(-1))
            error(n.where, "the section map needs a spot that leads back: spot back box ...");
        if (!n.map_picture.given) {
            error(n.where, "a map needs its picture: picture FILE");
            return;
        }
        full_screen_picture(n.map_picture, n.name + ".NAV", nav, n.where);
    }

    // ---- picture scenes ----

    void check_place(const PictureRef& p, const RgbaImage& image) {
        if (p.x < 0 || p.y < 0 || p.x + image.width > 320 || p.y + image.height > 200)
            error(p.where, "the picture " + p.path + " (" + std::to_string(image.width) + " x " +
                               std::to_string(image.height) + ") at (" + std::to_string(p.x) + ", " +
                               std::to_string(p.y) + ") is off the screen");
    }

    void check_answers(const NodeSource& n) {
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
                for (const std::string& t : typed) {
                    std::string key = compare_form(l, t);
                    auto other = accepted.find(key);
                    if (other != accepted.end() && other->second != j)
                        error(a.where, "the answer '" + utf8(t) + "' is accepted by two items of this scene (also item " +
                                           std::to_string(other->second + 1) + ")");
                    accepted[key] = j;
                }
            }
        }
    }

    // The article the prompt shows for an answer: its first word when that is one of the
    // language's articles (the last one in the list that matches, as the program looks), else "".
    std::string article_of(const LanguageSource& l, const std::string& answer) const {
        std::string first = answer.substr(0, answer.find(' '));
        for (auto it = l.articles.rbegin(); it != l.articles.rend(); ++it)
            if (compare_form(l, it->value) == compare_form(l, first)) return first;
        return "";
    }

    static std::string without_article(const std::string& answer, const std::string& article) {
        if (article.empty()) return answer;
        return answer.size() > article.size() ? answer.substr(article.size() + 1) : "";
    }

    static std::string spelled_with_ss(std::string text) {
        for (size_t at; (at = text.find(kSharpS)) != std::string::npos;) text.replace(at, 1, "ss");
        return text;
    }

    // A text the screen shows. In a course in capitals every letter is shown as its capital; the
    // sharp s has none and would show as a small letter among capitals.
    void check_shown_text(const LanguageSource& l, const std::string& text, const Where& w, const std::string& what) {
        if (text.find(COMPLETION_MARK_CHAR) != std::string::npos)
            error(w, what + " '" + utf8(text) + "' holds '" + std::string(1, COMPLETION_MARK_CHAR) +
                         "', whose glyph is the done mark: leave it out");
        if (!upper || to_upper(l, text).find(kSharpS) == std::string::npos) return;
        std::string spelled = spelled_with_ss(text);
        error(w, what + " '" + utf8(text) + "' would show '" + utf8(std::string(1, kSharpS)) +
                     "' in capitals, which have none: write 'ss' ('" + utf8(to_upper(l, spelled)) + "')");
    }

    // What the player may type for an item, after its checks: the first answer without the
    // article the prompt shows, then the others, each without that same article; in mixed case
    // an answer with a sharp s is accepted spelled with ss as well.
    std::vector<std::string> item_answers(const LanguageSource& l, const Placed<std::vector<std::string>>& a,
                                          const ItemSource& item) {
        std::vector<std::string> typed;
        if (a.value.empty()) return typed;
        for (const std::string& s : a.value) {
            fits_field(s, kMaxText, a.where, "the answer");
            if (s.find_first_of(",\t") != std::string::npos) error(a.where, "an answer may not hold a comma or a tab");
            glyphs_present(fonts.big, "BIG", l, s, a.where);
            check_shown_text(l, s, a.where, "the answer");
        }
        std::string first = a.value[0].substr(0, a.value[0].find(' '));
        if (first.size() > 19) error(a.where, "the first word of '" + utf8(a.value[0]) + "' is longer than 19 characters");
        std::string article = article_of(l, a.value[0]);
        std::string expected = without_article(a.value[0], article);
        if (expected.empty()) {
            error(a.where, "the answer '" + utf8(a.value[0]) + "' is only an article: nothing is left to type");
            return typed;
        }
        bool token = (l.messages.count(39) && expected == l.messages.at(39).value) ||
                     (l.messages.count(40) && expected == l.messages.at(40).value);
        if (!token) typeable(l, expected, a.where);
        typed.push_back(expected);
        for (size_t r = 1; r < a.value.size(); ++r) {
            std::string other = other_answer(l, a, article, a.value[r]);
            if (other.empty()) continue;
            typeable(l, other, a.where);
            typed.push_back(other);
        }
        if (!upper && !token) add_ss_spellings(typed);
        if (typed.size() > 6 && a.value.size() <= 6)
            error(a.where, "with the spellings with ss the item accepts " + std::to_string(typed.size()) +
                               " answers; the program keeps 6");
        if (fonts.ok) {
            int panel = item_panel_width(item_width(item));
            std::string prompt = l.lead_in.value + " " + (article.empty() ? "" : article + " ");
            int room = 319 - panel - (width(fonts.big, l, prompt) + 1) - plf_text_width(fonts.big, "_");
            for (const std::string& t : typed)
                if (!token && width(fonts.big, l, t) > room)
                    error(a.where, "the answer '" + utf8(t) + "' is " + std::to_string(width(fonts.big, l, t)) +
                                       " pixels wide; the answer strip has room for " + std::to_string(room));
        }
        stored_answers[{&item, l.stem}] = {a.value[0]};
        auto& stored = stored_answers[{&item, l.stem}];
        stored.insert(stored.end(), typed.begin() + 1, typed.end());
        return typed;
    }

    // Another accepted answer as the player types it. The prompt shows the first answer's
    // article, so another one may repeat that article (it is taken off) but not bring its own.
    std::string other_answer(const LanguageSource& l, const Placed<std::vector<std::string>>& a,
                             const std::string& article, const std::string& text) {
        std::string own = article_of(l, text);
        if (own.empty()) return text;
        if (compare_form(l, own) != compare_form(l, article)) {
            error(a.where, "the answer '" + utf8(text) + "' begins with the article '" + utf8(own) +
                               "', but the prompt shows the first answer's " +
                               (article.empty() ? std::string("(none)") : "'" + utf8(article) + "'") +
                               ": accept only words of the same gender and number");
            return "";
        }
        std::string rest = without_article(text, own);
        if (rest.empty()) error(a.where, "the answer '" + utf8(text) + "' is only an article: nothing is left to type");
        return rest;
    }

    static void add_ss_spellings(std::vector<std::string>& typed) {
        size_t written = typed.size();
        for (size_t k = 0; k < written; ++k) {
            std::string spelled = spelled_with_ss(typed[k]);
            if (spelled != typed[k] && std::find(typed.begin(), typed.end(), spelled) == typed.end())
                typed.push_back(spelled);
        }
    }

    // The item's strings of the module text file, by item and language: the first answer as
    // written (the program takes its article off), then the others as the player types them.
    std::map<std::pair<const ItemSource*, std::string>, std::vector<std::string>> stored_answers;

    std::map<std::string, int> item_widths;
    int item_width(const ItemSource& item) const {
        auto it = item_widths.find(item.picture.path);
        return it == item_widths.end() ? 0 : it->second;
    }

    // A thing drawn into the picture stays there while the later items are asked, and each of
    // them brings its own item panel: none may cover any of it.
    struct DrawnIn {
        size_t item;
        const RgbaImage* image;
        const PictureRef* at;
        bool opaque;
    };
    void check_panel_cover(const NodeSource& n, const std::vector<DrawnIn>& drawn,
                           const std::vector<const RgbaImage*>& asked) {
        for (const DrawnIn& d : drawn) {
            int visible = 0, worst = 0;
            size_t worst_item = 0;
            for (int y = 0; y < d.image->height; ++y)
                for (int x = 0; x < d.image->width; ++x)
                    if (d.opaque || d.image->at(x, y)[3] >= 128) ++visible;
            for (size_t j = d.item + 1; j < asked.size(); ++j) {
                int covered = pixels_under_panel(d, *asked[j]);
                if (covered > worst) worst = covered, worst_item = j;
            }
            if (worst == 0) continue;
            const RgbaImage& panel_of = *asked[worst_item];
            error(n.items[d.item].where,
                  "the item's picture at (" + std::to_string(d.at->x) + ", " + std::to_string(d.at->y) + ") is " +
                      std::to_string((100 * worst + visible - 1) / visible) +
                      " % hidden under the item panel while item " + std::to_string(worst_item + 1) +
                      " is asked (the panel covers columns " + std::to_string(item_panel_left(panel_of.width)) +
                      " to 319, rows " + std::to_string(item_panel_top_row(panel_of.height)) + " to 199)");
        }
    }
    static int pixels_under_panel(const DrawnIn& d, const RgbaImage& asked) {
        int left = item_panel_left(asked.width), top = item_panel_top_row(asked.height), covered = 0;
        for (int y = std::max(0, top - d.at->y); y < d.image->height; ++y)
            for (int x = std::max(0, left - d.at->x); x < d.image->width; ++x)
                if (d.opaque || d.image->at(x, y)[3] >= 128) ++covered;
        return covered;
    }

    // A scene without items, or without any text in a language, would count as done at once.
    void check_scene_text(const NodeSource& n) {
        if (n.items.empty()) {
            error(n.where, "the scene " + n.name + " asks for nothing: it needs an item (without one it counts as done at once)");
            return;
        }
        for (const LanguageSource& l : c.languages) {
            bool any = n.titles.count(l.stem) && !n.titles.at(l.stem).value.empty();
            for (const ItemSource& item : n.items) any = any || item.answers.count(l.stem);
            if (!any)
                error(n.where, "the scene " + n.name + " has no " + l.stem + " line: neither a title nor answers "
                               "(in " + l.stem + " it would count as done without asking anything)");
        }
    }

    void build_scene(const NodeSource& n) {
        if (!n.reward.given) error(n.where, "a scene needs its reward animation: reward FOLDER [speed N]");
        else build_animation(n.reward, n.name + ".CRT");
        if (n.map_picture.given) error(n.map_picture.where, "a scene has a background, not a map picture");
        if (!n.spots.empty()) error(n.spots[0].where, "only maps have spots");
        check_scene_text(n);
        std::vector<RgbaImage> images;
        std::vector<const PictureRef*> refs;
        bool ok = true;
        auto take = [&](const PictureRef& p) {
            RgbaImage image;
            if (!load_picture(p, image)) {
                ok = false;
                return;
            }
            check_place(p, image);
            images.push_back(std::move(image));
            refs.push_back(&p);
        };
        if (n.background.given) take(n.background);
        std::vector<std::pair<size_t, size_t>> item_records;  // per item: its image, the one drawn in
        for (const ItemSource& item : n.items) {
            take(item.picture);
            size_t shown = images.size() - 1;
            if (ok) {
                const RgbaImage& im = images.back();
                item_widths[item.picture.path] = im.width;
                if (im.width > 299 || im.height > 149)
                    error(item.picture.where, "the item picture " + item.picture.path + " is larger than the item panel allows (299 x 149)");
            }
            if (item.place.given) take(item.place);
            item_records.push_back({shown, images.size() - 1});
        }
        if (n.closing.given) take(n.closing);
        if (ok) {
            std::vector<DrawnIn> drawn;
            std::vector<const RgbaImage*> asked;
            for (size_t j = 0; j < n.items.size(); ++j) {
                const ItemSource& item = n.items[j];
                const PictureRef& at = item.place.given ? item.place : item.picture;
                drawn.push_back({j, &images[item_records[j].second], &at, at.opaque});
                asked.push_back(&images[item_records[j].first]);
            }
            check_panel_cover(n, drawn, asked);
        }
        check_answers(n);
        if (!ok) return;
        // The records in file order: each image's place, flags and whether colour 0 shows through.
        std::vector<PicRecord> records;
        std::vector<bool> transparent;
        size_t k = 0;
        auto record = [&](uint8_t flags, bool see_through) {
            PicRecord r;
            r.flags = flags;
            r.x = refs[k]->x;
            r.y = refs[k]->y;
            records.push_back(r);
            transparent.push_back(see_through);
            ++k;
        };
        if (n.background.given) record(0x08 | 0x01, false);
        for (const ItemSource& item : n.items) {
            uint8_t flags = (item.picture.opaque ? 0x01 : 0) | (item.place.given ? 0 : 0x04);
            record(flags, !item.picture.opaque);
            if (item.place.given) record(item.place.opaque ? 0x01 : 0, !item.place.opaque);
        }
        if (n.closing.given) record(n.closing.opaque ? 0x01 : 0, !n.closing.opaque);
        ContentHash key;
        key.add("scene");
        for (size_t r = 0; r < records.size(); ++r) {
            int numbers[] = {records[r].flags, records[r].x, records[r].y, transparent[r], images[r].width, images[r].height};
            key.add(numbers, sizeof numbers).add(images[r].pixels.data(), images[r].pixels.size());
        }
        auto held = std::make_shared<std::vector<RgbaImage>>(std::move(images));
        key.add(n.closing.given ? "closing" : "no closing");
        bool closing = n.closing.given;
        add_job({{n.name + ".PIC", n.where}}, key, [held, records, transparent, closing](std::vector<Bytes>& out, Diagnostics&) {
            out[0] = encode_scene(*held, records, transparent, closing);
        });
    }

    static Bytes encode_scene(const std::vector<RgbaImage>& images, std::vector<PicRecord> records,
                              const std::vector<bool>& transparent, bool closing) {
        std::vector<const RgbaImage*> all;
        for (const RgbaImage& im : images) all.push_back(&im);
        PicFile pic;
        reduce_to_palette(all, pic.palette);
        for (size_t k = 0; k < records.size(); ++k) records[k].image = map_to_palette(images[k], pic.palette, transparent[k]);
        pic.records = std::move(records);
        if (!closing) {
            PicRecord r;  // nothing to draw: one transparent pixel pair
            r.image.width = 2;
            r.image.height = 1;
            r.image.pixels = {0, 0};
            pic.records.push_back(r);
        }
        return encode_pic(pic);
    }
};

}  // namespace

void build_course_files(const CourseSource& course, std::map<std::string, Bytes>& files, Diagnostics& diag,
                        const std::string& cache_dir) {
    Builder b{course, files, diag};
    b.cache_dir = cache_dir;
    b.check_course();
    b.build_fonts();
    b.build_languages();
    b.build_pcx(course.title_picture, "TITLE.PCX");
    b.build_pcx(course.name_picture, "PLNAME.PCX");
    b.build_global_animations();
    b.build_modules();
    b.run_jobs();
    if (course.credits.given) {
        Bytes text;
        if (!read_file(source_path(course.dir, course.credits.value), text))
            diag.add(course.credits.where.file, course.credits.where.line, "cannot read the credits file " + course.credits.value);
        else
            b.add_file("CREDITS.TXT", text, course.credits.where);
    }
    if (diag.empty()) b.prune_cache();
}

namespace {
// A file that a course build makes: its extension is one of the program's, or it is a module
// text file (a module's name and a language's first three letters). Player files are not.
bool is_course_file(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string stem = upper_ascii(name.substr(0, dot)), ext = upper_ascii(name.substr(dot + 1));
    for (const char* e : {"CFG", "LNG", "PHR", "SCE", "NAV", "PIC", "PCX", "CRT", "NFL", "PLF"})
        if (ext == e) return true;
    if (name == "CREDITS.TXT") return true;
    for (const char* m : module_names)
        if (stem == m && ext != "USR") return true;
    return false;
}
}  // namespace

int remove_stale_files(const std::string& out_dir, const std::map<std::string, Bytes>& files) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out_dir, ec)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || files.count(name) || !is_course_file(name)) continue;
        if (fs::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

int build_course(const std::string& source_dir, const std::string& out_dir, const std::string& cache_dir) {
    CourseSource course;
    Diagnostics diag;
    parse_course(source_dir, course, diag);
    std::map<std::string, Bytes> files;
    if (diag.empty()) build_course_files(course, files, diag, cache_dir);
    if (!diag.empty()) {
        for (const Diagnostic& d : diag.list) std::fprintf(stderr, "%s\n", format_diagnostic(d).c_str());
        std::fprintf(stderr, "%zu mistake%s; nothing was written.\n", diag.list.size(), diag.list.size() == 1 ? "" : "s");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    for (const auto& [name, data] : files) {
        if (!write_file(join_path(out_dir, name), data)) {
            std::fprintf(stderr, "%s: cannot write\n", join_path(out_dir, name).c_str());
            return 1;
        }
    }
    int removed = remove_stale_files(out_dir, files);
    std::printf("%zu files written to %s", files.size(), out_dir.c_str());
    if (removed) std::printf(", %d left from an earlier build removed", removed);
    std::printf("\n");
    return 0;
}
