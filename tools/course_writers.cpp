// The writers of the program's files from a course source, and the cache of the long work.
#include "course_builder.h"

#include "formats/course_options.h"
#include "formats/module_text.h"

// Claims a file name for the place in the source that asks for it. The first claim stays in
// produced, so a later one can name the place it clashes with. Files made at once and files made
// by jobs both come through here, so a clash between the two kinds is found as well.
bool Builder::reserve_file(const std::string& name, const Where& w) {
    auto found = produced.find(name);
    if (found != produced.end()) {
        error(w, "the file " + name + " is made twice (first by " + found->second.file + ":" +
                     std::to_string(found->second.line) + ")");
        return false;
    }
    produced[name] = w;
    return true;
}

// The data of a second claim is dropped and the first file stays as it was.
void Builder::add_file(const std::string& name, Bytes data, const Where& w) {
    if (reserve_file(name, w)) files[name] = std::move(data);
}

// Null when no language has the stem; otherwise a pointer into the course, which stays good as
// long as c.languages is not changed.
const LanguageSource* Builder::language(const std::string& stem) const {
    for (const LanguageSource& l : c.languages)
        if (l.stem == stem) return &l;
    return nullptr;
}

// With fold_letters on, a capital for which capital_spelling has an entry is replaced by that
// spelling. The spelling is a string, so the result need not be as long as the text that came in.
std::string Builder::to_upper(const LanguageSource& lang, const std::string& text) const {
    const std::string upper_text = language_upper(text, lang.letters.value, lang.capitals.value);
    if (!c.options.fold_letters) return upper_text;
    std::string shown;
    for (char ch : upper_text) {
        const char* spelled = capital_spelling(ch, letter_folds(lang.stem));
        shown += spelled ? std::string(spelled) : std::string(1, ch);
    }
    return shown;
}

// Takes 1 to max characters, each a capital A to Z, a digit or an underscore. Small letters and
// letters outside ASCII are refused.
bool Builder::valid_stem(const std::string& s, size_t max) {
    if (s.empty() || s.size() > max) return false;
    for (char ch : s)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
    return true;
}

// Splits at the first dot: SWKB.PLF gives a stem of 4 and an extension of 3. A second dot lands in
// the extension and is refused there, since valid_stem takes no dot; A.B.C fails on "B.C". A name
// with no dot, or with nothing after it, fails too.
bool Builder::valid_file_name(const std::string& s) {
    size_t dot = s.find('.');
    if (dot == std::string::npos) return false;
    return valid_stem(s.substr(0, dot), 8) && valid_stem(s.substr(dot + 1), 3);
}

// Tries the three fonts in turn and goes on after a failure, so that one run reports the trouble
// of each. fonts.ok ends true only when all three were rendered and fit; item_answers measures no
// widths without it.
void Builder::build_fonts() {
    // The entries hold references, so render_plf writes straight into fonts.small, fonts.keyboard
    // and fonts.big, where the later checks look for them.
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
            error({"course.txt", 0},
                  std::string("no ") + f.name + " font: font " + f.name + " FILE [SIZE]");
            fonts.ok = false;
            continue;
        }
        std::string err;
        if (!render_plf(join_source_path(c.dir, f.src.path), f.src.size, f.keyboard, f.font, err)) {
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

// PL.CFG holds one line, the default language and the case word with a space between them. It is
// made only when the course gives both.
void Builder::build_languages() {
    for (const LanguageSource& l : c.languages) build_language(l);
    if (c.default_language.given && c.case_word.given)
        add_file("PL.CFG", text_bytes(c.default_language.value + " " + c.case_word.value + "\n"),
                 c.default_language.where);
    build_options();
}

// Written in its own form from what the lines chose; a course that chooses nothing beyond
// the DOS files gets no file, and plays as the DOS program played.
void Builder::build_options() {
    std::vector<CourseOptionsProblem> problems;
    const std::string text = format_course_options(parse_course_options(c.options_text, problems));
    if (!text.empty()) add_file(COURSE_OPTIONS_FILE, text_bytes(text), c.options_where);
}

// Checks one language and writes its .LNG file of letters and its .PHR file of phrases. An error
// does not end the method, so the problems of the letters, articles, lead-in and messages come out
// in one run.
void Builder::build_language(const LanguageSource& l) {
    Where file_where{l.path, 0};
    if (!l.letters.given) error(file_where, "no letters: letters WORD");
    if (!l.capitals.given) error(file_where, "no capitals: capitals WORD");
    if (l.letters.given && l.capitals.given) {
        if (l.letters.value.size() != l.capitals.value.size())
            error(l.capitals.where, "the capitals (" + std::to_string(l.capitals.value.size()) +
                                        ") and the letters (" +
                                        std::to_string(l.letters.value.size()) +
                                        ") differ in number");
        std::set<char> seen;
        for (char ch : l.letters.value)
            if (!seen.insert(ch).second)
                error(l.letters.where,
                      "the letter '" + utf8(std::string(1, ch)) + "' stands twice");
        // Letters may share a capital, and the upper-case keyboard is counted by different
        // capitals: letters "aàb" with capitals "AAB" make 3 letters but 2 keys.
        std::set<char> keys(l.capitals.value.begin(), l.capitals.value.end());
        if (seen.size() > KEYBOARD_MAX_LETTERS || keys.size() > KEYBOARD_MAX_LETTERS)
            error(l.letters.where, "the on-screen keyboard holds at most " +
                                       std::to_string(KEYBOARD_MAX_LETTERS) + " letters");
        // The same alphabet has to fit both keyboards. The mixed one is counted by letters and
        // must come to at least 4 rows, the upper-case one by its different capitals and at least
        // 3.
        for (bool mixed : {false, true}) {
            int letters = int(mixed ? l.letters.value.size() : keys.size());
            int rows = keyboard_rows(letters, mixed);
            if (rows < (mixed ? 4 : 3))
                error(l.letters.where, std::string("too few letters: the on-screen keyboard in ") +
                                           (mixed ? "mixed" : "upper") +
                                           " case would have its keys overlap");
        }
        if (l.letters.value.size() > 127) error(l.letters.where, "at most 127 letters");
    }
    // Index 9 is the tenth article, the first one too many, so the error points at its line.
    if (l.articles.size() > 9) error(l.articles[9].where, "at most 9 articles");
    // The .PHR file below uses lines of a lone '*' to close the articles and the lead-in. That is
    // why neither may begin with that character.
    for (const auto& a : l.articles) {
        fits_field(a.value, kMaxListWord, a.where, "the article");
        check_shown_text(l, a.value, a.where, "the article");
        if (!a.value.empty() && a.value[0] == '*')
            error(a.where, "an article may not begin with '*'");
    }
    if (!l.lead_in.given)
        error(file_where, "no lead-in of the item prompt: lead-in TEXT");
    else {
        fits_field(l.lead_in.value, kMaxListWord, l.lead_in.where, "the lead-in");
        check_shown_text(l, l.lead_in.value, l.lead_in.where, "the lead-in");
        if (!l.lead_in.value.empty() && l.lead_in.value[0] == '*')
            error(l.lead_in.where, "the lead-in may not begin with '*'");
    }
    check_messages(l);

    add_file(l.stem + ".LNG", text_bytes(l.letters.value + "\n" + l.capitals.value + "\n"),
             l.where);
    // The order in the .PHR file is fixed: the articles one to a line, a '*', the lead-in, a '*',
    // then the messages.
    std::string phr;
    for (const auto& a : l.articles) phr += a.value + "\n";
    phr += "*\n" + l.lead_in.value + "\n*\n";
    // The messages are a map sorted by number, so the last entry has the highest one; -1 stands
    // for no messages.
    int last = l.messages.empty() ? -1 : l.messages.rbegin()->first;
    // A message is known by its line, so a number that is not given still gets an empty line.
    // Numbers 0 to 51 are written at the least, which makes 52 lines; a highest message of 60
    // makes 61.
    for (int n = 0; n <= std::max(last, 51); ++n) {
        auto m = l.messages.find(n);
        phr += (m == l.messages.end() ? "" : m->second.value) + "\n";
    }
    add_file(l.stem + ".PHR", text_bytes(phr), l.where);
}

// Reads the picture at once, while the course is being checked. Scenes need this because their
// checks look at the pixels; full-screen pictures are read later, inside their job.
bool Builder::load_picture(const PictureRef& p, RgbaImage& image) {
    std::string err;
    if (!read_png(join_source_path(c.dir, p.path), image, err)) {
        error(p.where, "missing or unreadable picture " + p.path + ": " + err);
        return false;
    }
    return true;
}

// Queues a 320 x 200 picture as a PCX image with the bytes of before in front of it. build_pcx
// passes none; build_nav passes the table of the map's spots, so the .NAV file is that table
// followed by the picture.
void Builder::full_screen_picture(const PictureRef& p, const std::string& name, const Bytes& before,
                                  const Where& w) {
    // The key has to take in whatever the output depends on, or a stale file would come out of the
    // cache. The leading word keeps this kind of job apart from the others.
    ContentHash key;
    key.add("full screen")
        .add(before.data(), before.size())
        .add_file(join_source_path(c.dir, p.path));
    // The job runs in run_jobs, long after this call has returned, so p and before are captured by
    // value. Its errors go to d, the job's own list, because other jobs may be running at the same
    // moment.
    add_job({{name, w}}, key, [this, p, before](std::vector<Bytes>& out, Diagnostics& d) {
        RgbaImage image;
        std::string err;
        if (!read_png(join_source_path(c.dir, p.path), image, err)) {
            d.add(p.where.file, p.where.line,
                  "missing or unreadable picture " + p.path + ": " + err);
            return;
        }
        if (image.width != 320 || image.height != 200) {
            d.add(p.where.file, p.where.line,
                  "the picture " + p.path + " is " + std::to_string(image.width) + " x " +
                      std::to_string(image.height) + "; it must be 320 x 200");
            return;
        }
        uint8_t palette[768];
        reduce_to_palette({&image}, palette);
        out[0] = before;
        put_bytes(out[0], encode_pcx(map_to_palette(image, palette, false)));
    });
}

void Builder::build_pcx(const PictureRef& p, const std::string& name) {
    if (p.given) full_screen_picture(p, name, {}, p.where);
}

// Queues work for run_jobs; nothing is made here. The names are claimed now, so a clash is
// reported in the order of the source and not in the order in which threads finish. The make
// function must fill one slot of its vector per output, in the same order.
void Builder::add_job(std::vector<std::pair<std::string, Where>> outputs, ContentHash key,
                      std::function<void(std::vector<Bytes>&, Diagnostics&)> make) {
    for (const auto& [name, where] : outputs) reserve_file(name, where);
    Job job;
    // The version is part of the key, so files cached under another version are not picked up.
    job.key = key.add(version).hex();
    job.outputs = std::move(outputs);
    job.make = std::move(make);
    jobs.push_back(std::move(job));
}

// prune_cache takes these names apart again and counts on a key of 32 characters before the '-'.
// Change the two together.
std::string Builder::cache_path(const Job& job, const std::string& name) const {
    return join_path(cache_dir, job.key + "-" + name);
}

// A job counts as cached only when each of its outputs can be read. One missing file means the
// whole job is made again, and run_jobs then clears whatever was loaded here.
bool Builder::load_cached(Job& job) const {
    if (cache_dir.empty()) return false;
    job.made.assign(job.outputs.size(), {});
    for (size_t k = 0; k < job.outputs.size(); ++k)
        if (!read_file(cache_path(job, job.outputs[k].first), job.made[k])) return false;
    return job.cached = true;
}

// Writes under a temporary name and renames, so that a reader does not meet a half-written file
// under the final name. A failure is passed over: the result is already in files, and the next
// build finds the output missing and makes it again.
void Builder::store_cached(const Job& job) const {
    std::error_code ec;
    fs::create_directories(cache_dir, ec);
    for (size_t k = 0; k < job.outputs.size(); ++k) {
        std::string path = cache_path(job, job.outputs[k].first);
        std::string part =
            path + ".part" + std::to_string(getpid());  // two builds may share the cache
        if (write_file(part, job.made[k])) fs::rename(part, path, ec);
    }
}

// Loads what the cache has, makes the rest on a pool of threads, then gathers the results on the
// calling thread. The gathering follows the order of jobs, so the messages come out in the same
// order however the threads were timed.
void Builder::run_jobs() {
    // These are pointers into jobs, so nothing may be added to jobs until the pool has been
    // joined.
    std::vector<Job*> to_make;
    for (Job& job : jobs)
        if (!load_cached(job)) to_make.push_back(&job);
    // One thread of ours per job and no OpenMP team inside it: libimagequant's teams spend
    // most of their time waiting for one another on pictures this small.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than jobs to make; with everything cached this is 0, which the next line has
    // to guard against before it divides.
    unsigned threads = std::min<unsigned>(cores, unsigned(to_make.size()));
    // What is left over goes to the loops inside a job: 8 cores and 3 jobs give 3 threads with 2
    // cores each, 8 cores and 20 jobs give 8 threads with 1. It must be set before the pool
    // starts, since for_each_on_cores reads it from within the jobs.
    cores_per_job = int(threads ? cores / threads : 1);
    std::atomic<size_t> next{0};
    auto work = [&] {
        reduce_colours_on_this_thread_only();
        // The atomic counter hands out each index once, so no two threads take the same job and no
        // lock is needed.
        for (size_t k; (k = next++) < to_make.size();) {
            Job& job = *to_make[k];
            // Gives the make function its empty slots, and throws away what a load_cached that
            // failed half way may have left.
            job.made.assign(job.outputs.size(), {});
            job.make(job.made, job.diag);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (const Job& job : jobs) {
        diag.list.insert(diag.list.end(), job.diag.list.begin(), job.diag.list.end());
        // A job with any message yields no files and is not stored, so the next build runs it
        // again and repeats the message.
        if (!job.diag.empty()) continue;
        // Copied, not moved, because store_cached still has to write job.made.
        for (size_t k = 0; k < job.outputs.size(); ++k) files[job.outputs[k].first] = job.made[k];
        if (!job.cached && !cache_dir.empty()) store_cached(job);
    }
}

// Removes the entries whose key belongs to no job of this build. It has to come after the jobs are
// queued: with an empty list, each file named in the cache's pattern would go.
void Builder::prune_cache() const {
    if (cache_dir.empty()) return;
    std::set<std::string> keys;
    for (const Job& job : jobs) keys.insert(job.key);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache_dir, ec)) {
        std::string name = entry.path().filename().string();
        // The pattern is 32 characters of key, a '-' and at least one character of name, hence a
        // length over 33. Other files in the folder are left alone. Temporary files left behind by
        // store_cached fit the pattern and go with their key.
        if (name.size() > 33 && name[32] == '-' && !keys.count(name.substr(0, 32)))
            fs::remove(entry.path(), ec);
    }
}

// The PNG files of the folder in the order they will play. A folder that cannot be read gives an
// empty list, which load_frames reports.
std::vector<std::string> Builder::frame_names(const FramesRef& f) const {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(join_source_path(c.dir, f.dir), ec))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            names.push_back(entry.path().filename());
    // A directory is listed in no set order, so the names are sorted, character by character:
    // "f10.png" comes before "f2.png", and numbers need leading zeros to play in order.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes in the speed, and the name and file of each frame in playing order, so adding, removing,
// renaming or editing a frame gives a new key.
void Builder::hash_frames(ContentHash& key, const FramesRef& f) const {
    key.add(std::to_string(f.speed));
    for (const std::string& n : frame_names(f))
        key.add(n).add_file(join_path(join_source_path(c.dir, f.dir), n));
}

// Runs body once for each index below count. The calling thread works too, so helpers start from
// 1: with 4 cores per job and 3 items there are 2 helpers, with 1 core none. Calls overlap and
// come in no fixed order, so body should write only to the slot of its own index.
void Builder::for_each_on_cores(size_t count, const std::function<void(size_t)>& body) const {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next++) < count;) body(k);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < cores_per_job && size_t(t) < count; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
}

// Fills frames in playing order, or reports one problem and returns false. It takes 1 to 2000
// frames, each 320 x 200.
bool Builder::load_frames(const FramesRef& f, std::vector<RgbaImage>& frames,
                          Diagnostics& d) const {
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
    // One slot per frame lets the threads write without a lock. Reading the slots in order
    // afterwards reports the first bad frame by position, not the one a thread happened to meet
    // first.
    std::vector<std::string> problems(names.size());
    for_each_on_cores(names.size(), [&](size_t k) {
        std::string err;
        if (!read_png(join_path(join_source_path(c.dir, f.dir), names[k]), frames[k], err))
            problems[k] = "unreadable frame " + f.dir + "/" + names[k] + ": " + err;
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

// The palette comes from the caller, which may share it among several animations. The frames are
// mapped to it on several cores, and encode_fli then gets them back in playing order.
Bytes Builder::encode_animation(const FramesRef& f, const std::vector<RgbaImage>& frames,
                                const uint8_t palette[768]) const {
    std::vector<std::vector<uint8_t>> indexed(frames.size());
    for_each_on_cores(frames.size(), [&](size_t k) {
        indexed[k] = map_to_palette(frames[k], palette, false).pixels;
    });
    return encode_fli(indexed, palette, f.speed);
}

// Queues one animation with a palette of its own. The palette is chosen from all the frames
// together, so they must all be loaded before the first can be mapped. Besides the course's own
// animations, this makes the .NFL file of an animation node and the .CRT file of a scene's reward.
void Builder::build_animation(const FramesRef& f, const std::string& name) {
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

bool Builder::is_family_animation(const std::string& name) {
    return std::find_if(std::begin(family_animations), std::end(family_animations),
                        [&](const char* n) { return name == n; }) != std::end(family_animations);
}

// The family animations share one palette, so they are made by one job with several outputs. A
// change to one frame therefore makes all of them anew, and a bad frame in one keeps back the
// files of all.
void Builder::build_family_animations() {
    std::vector<FramesRef> family;
    std::vector<std::pair<std::string, Where>> outputs;
    ContentHash key;
    key.add("family");
    for (const AnimationSource& a : c.animations) {
        if (!is_family_animation(a.file_name) || !speed_ok(a.frames)) continue;
        // family and outputs grow together, so out[k] in the job below is the file made from
        // family[k].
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
        for (size_t k = 0; k < family.size(); ++k)
            out[k] = encode_animation(family[k], frames[k], palette);
    });
}

// Queues the course's animations, leaving the family ones to their common job. The family set has
// to be complete only if some module has a family sequence node; without one, a course may leave
// members of it out.
void Builder::build_global_animations() {
    std::set<std::string> declared;
    for (const AnimationSource& a : c.animations) {
        if (!declared.insert(a.file_name).second)
            error(a.frames.where, "the animation " + a.file_name + " is named twice");
        if (!is_family_animation(a.file_name)) build_animation(a.frames, a.file_name);
    }
    build_family_animations();
    bool family = false;
    for (const ModuleSource& m : c.modules)
        for (const NodeSource& n : m.nodes)
            if (n.kind == KIND_FAMILY_SEQUENCE) family = true;
    if (family)
        for (const char* name : family_animations)
            if (!declared.count(name))
                error({"course.txt", 0},
                      std::string("the family sequence needs the animation ") + name);
}

void Builder::build_modules() {
    for (const ModuleSource& m : c.modules) build_module(m);
}

const ModuleSource* Builder::module(const std::string& name) const {
    for (const ModuleSource& m : c.modules)
        if (m.name == name) return &m;
    return nullptr;
}

const NodeSource* Builder::node(const ModuleSource& m, int number) {
    for (const NodeSource& n : m.nodes)
        if (n.number == number) return &n;
    return nullptr;
}

// True when the program shows the node's title: for a family sequence or a scene, for the nodes
// the world map leads to, and for a child of a section map. The world map leads to two nodes of
// HOUSE and to node 1 of the other modules, which is where build_nav takes its labels from.
bool Builder::title_needed(const ModuleSource& m, const NodeSource& n) {
    if (n.kind == KIND_FAMILY_SEQUENCE || n.kind == KIND_PICTURE_SCENE) return true;
    const bool house = m.name == "HOUSE";
    if (house ? (n.number == HOUSE_START_NODE || n.number == HOUSE_DESTINATION_NODE)
              : n.number == 1)
        return true;
    for (const NodeSource& other : m.nodes)
        if (other.kind == KIND_SECTION_MAP)
            for (int child : other.children.value)
                if (child == n.number) return true;
    return false;
}

// A missing node and a missing title both give an empty string, and build_nav reports either as a
// destination without a title.
std::string Builder::title_of(const ModuleSource& m, int number, const std::string& stem) const {
    const NodeSource* n = node(m, number);
    if (!n || !n->titles.count(stem)) return "";
    return n->titles.at(stem).value;
}

// Builds the files of one module: first those of its nodes, then the .SCE table and one text file
// per language. If check_structure fails, nothing is made for the module, as the later steps rely
// on the parents it fills in.
void Builder::build_module(const ModuleSource& m) {
    std::map<int, int> parents;
    if (!check_structure(m, parents)) return;
    check_link_circles(m, parents);
    for (const NodeSource& n : m.nodes) {
        check_titles(m, n);
        switch (n.kind) {
        case KIND_WORLD_MAP:
        case KIND_SECTION_MAP: build_nav(m, n); break;
        case KIND_PICTURE_SCENE: build_scene(n); break;
        case KIND_ANIMATION_LINK:
            if (!n.frames.given)
                error(n.where, "an animation node needs its frames: frames FOLDER [speed N]");
            else
                build_animation(n.frames, n.name + ".NFL");
            break;
        default: break;
        }
    }
    Bytes sce;
    // Pointers are sorted, not the nodes: the course stays as it is, and stored_answers, which is
    // keyed by the address of an item, stays valid.
    std::vector<const NodeSource*> order;
    for (const NodeSource& n : m.nodes) order.push_back(&n);
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->number < b->number; });
    for (const NodeSource* n : order) {
        SceneRecord record;
        record.number = uint16_t(n->number);
        // copy writes no terminator, so a long name is cut to leave the last byte of the field as
        // the new record has it.
        n->name.copy(record.name, NODE_NAME_BYTES - 1);
        record.kind = uint16_t(n->kind);
        // A node with no entry in parents gets 0 here, because the map's operator[] adds a zero.
        record.parent_number = uint16_t(parents[n->number]);
        record.item_count = int16_t(n->items.size());
        record.child_count = int16_t(n->children.value.size());
        uint8_t bytes[SCENE_RECORD_BYTES];
        encode_scene_record(record, bytes);
        sce.insert(sce.end(), bytes, bytes + SCENE_RECORD_BYTES);
        // The child numbers follow their record directly, so records differ in length and
        // child_count tells how many to read. Their order matters: the spots of a section map lead
        // to a child by its index in this list.
        for (int child : n->children.value) put_u16(sce, unsigned(child));
    }
    add_file(m.name + ".SCE", sce, m.where);
    for (const LanguageSource& l : c.languages) build_module_text(m, order, l);
}

// A text that starts with a quote mark gets one more at each end, so "Hi" with its marks becomes
// ""Hi"". Other texts are written as they are.
std::string Builder::field(const std::string& text) {
    if (!text.empty() && text[0] == '"') return "\"" + text + "\"";
    return text;
}

// Writes a line per node: its number, its title, then up to 72 answer fields. The answers come
// from stored_answers, so item_answers must have run for the module's items before this. A node
// with neither title nor items gets no line.
void Builder::build_module_text(const ModuleSource& m, const std::vector<const NodeSource*>& order,
                                const LanguageSource& l) {
    std::string out;
    for (const NodeSource* n : order) {
        bool has_title = n->titles.count(l.stem) > 0;
        if (!has_title && n->items.empty()) continue;
        std::vector<std::string> fields(72);
        for (size_t j = 0; j < n->items.size() && j < MAX_ITEMS; ++j) {
            auto a = stored_answers.find({&n->items[j], l.stem});
            if (a == stored_answers.end()) continue;
            // Answers are laid out by rank and then by item: the first answers of all items, then
            // the second ones, and so on up to 6. An item without stored answers leaves its places
            // empty.
            for (size_t r = 0; r < a->second.size() && r < 6; ++r)
                fields[r * MAX_ITEMS + j] = a->second[r];
        }
        // Empty fields are dropped only at the end of the line. Those in the middle must stay,
        // since the position of a field tells its item and rank.
        size_t used = 72;
        while (used > 0 && fields[used - 1].empty()) --used;
        std::string line =
            std::to_string(n->number) + "," + field(has_title ? n->titles.at(l.stem).value : "");
        for (size_t k = 0; k < used; ++k) line += "," + field(fields[k]);
        if (line.size() > 998)
            error(n->where, "the " + l.stem + " line of node " + std::to_string(n->number) +
                                " is longer than 998 characters");
        out += line + "\n";
    }
    // The extension is the first three characters of the stem, filled up with spaces: EN gives "EN
    // ". Two languages that agree in these three clash, and reserve_file reports it.
    std::string ext = l.stem.substr(0, 3);
    while (ext.size() < 3) ext += ' ';
    add_file(m.name + "." + ext, text_bytes(out), m.where);
}

// Turns a spot's word into the number stored in the .NAV file, and tells whose title labels the
// spot. -1 leads out and -2 is a reported error; neither has a label. On a world map 0 and 1 are
// the two nodes of HOUSE and higher numbers are modules; on a section map the number is the
// child's index.
int Builder::resolve_target(const ModuleSource& m, const NodeSource& n, const Spot& s,
                            std::string& label_of_module, int& label_node) {
    label_node = 0;
    label_of_module.clear();
    if (s.target_word == "back" || s.target_word == "leave") return -1;
    int number = 0;
    bool is_number = parse_number(s.target_word, 0, 32767, number);
    if (n.kind == KIND_WORLD_MAP) {
        if (s.target_word == std::to_string(HOUSE_DESTINATION_NODE)) {
            label_node = HOUSE_DESTINATION_NODE;
            return 0;
        }
        if (s.target_word == std::to_string(HOUSE_START_NODE) || s.target_word == "start") {
            label_node = HOUSE_START_NODE;
            return 1;
        }
        // 0 and 1 are taken by HOUSE, so the module at k = 1 gets 2, and the one at k = 9 gets 10.
        for (int k = 1; k < 10; ++k)
            if (s.target_word == module_names[k]) {
                if (!module(module_names[k]))
                    error(s.where, std::string("the course has no module ") + module_names[k]);
                label_of_module = module_names[k];
                return k + 1;
            }
        error(s.where, "a world-map spot leads to leave, 34, start (node 2) or a module (CITY, "
                       "COUNTRY, MODULE1 to MODULE7), not " +
                           s.target_word);
        return -2;
    }
    const auto& ch = n.children.value;
    auto at = std::find(ch.begin(), ch.end(), number);
    // is_number is tested as well because number stays 0 when the word is no number. With children
    // 5, 8 and 9 the word "8" gives index 1.
    if (!is_number || at == ch.end()) {
        error(s.where, "a section-map spot leads back or to one of the node's children, not " +
                           s.target_word);
        return -2;
    }
    (void)m;
    label_node = number;
    return int(at - ch.begin());
}

// Builds the .NAV file of a map: a head with the count of spots, an entry for each, then the
// picture. A spot with an error still gets its entry, so the count in the head holds.
void Builder::build_nav(const ModuleSource& m, const NodeSource& n) {
    Bytes nav(NAV_HEAD_BYTES);
    encode_nav_head(NavHead{NAV_MAGIC, int16_t(n.spots.size())}, nav.data());
    std::set<int> targets;
    label_boxes.clear();
    for (const Spot& s : n.spots) {
        const int* b = s.box;
        if (b[0] < 0 || b[1] < 0 || b[2] > 319 || b[3] > 199 || b[0] > b[2] || b[1] > b[3])
            error(s.where,
                  "the spot's box is off the screen (x 0 to 319, y 0 to 199, x1 <= x2, y1 <= y2)");
        else if (b[2] < CLICK_REACH_X1 || b[0] > CLICK_REACH_X2 || b[3] < CLICK_REACH_Y1 ||
                 b[1] > CLICK_REACH_Y2)
            error(s.where, "the mouse cannot reach the spot's box (clicks land within x 37 to 318, "
                           "y 24 to 191)");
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
                    // A module is labelled with the title of its node 1; the other spots of a
                    // world map take theirs from HOUSE.
                    label = mm ? title_of(*mm, 1, l.stem) : "";
                } else {
                    label = title_of(n.kind == KIND_WORLD_MAP ? *module("HOUSE") : m, label_node,
                                     l.stem);
                }
                if (label.empty() &&
                    (n.kind == KIND_SECTION_MAP || !module_name.empty() || label_node != 0))
                    error(s.where, "the spot's destination has no " + l.stem + " title to show");
                else if (s.has_label)
                    check_spot_label(s, l.stem, label);
            }
        }
        const NavEntry entry{int16_t(target), int16_t(s.label_x), int16_t(s.label_y), int16_t(b[0]),
                             int16_t(b[1]),   int16_t(b[2]),      int16_t(b[3])};
        nav.resize(nav.size() + NAV_ENTRY_BYTES);
        encode_nav_entry(entry, &nav[nav.size() - NAV_ENTRY_BYTES]);
    }
    // targets holds indexes here, not node numbers, so the child at place k is looked up as k. A
    // child without a spot could not be reached from the map.
    if (n.kind == KIND_SECTION_MAP)
        for (size_t k = 0; k < n.children.value.size(); ++k)
            if (!targets.count(int(k)))
                error(n.where, "the child " + std::to_string(n.children.value[k]) +
                                   " has no spot on the map");
    if (n.kind == KIND_WORLD_MAP && !targets.count(-1))
        error(n.where, "the world map needs a spot that leads out: spot leave box ...");
    if (n.kind == KIND_SECTION_MAP && !targets.count(-1))
        error(n.where, "the section map needs a spot that leads back: spot back box ...");
    if (!n.map_picture.given) {
        error(n.where, "a map needs its picture: picture FILE");
        return;
    }
    full_screen_picture(n.map_picture, n.name + ".NAV", nav, n.where);
}

// Gives the first word of the answer if it matches one of the language's articles, else an empty
// string. The word comes back as the answer spells it, not as the list does, so its length can be
// used to cut it off again.
std::string Builder::article_of(const LanguageSource& l, const std::string& answer) const {
    std::string first = answer.substr(0, answer.find(' '));
    for (auto it = l.articles.rbegin(); it != l.articles.rend(); ++it)
        if (compare_form(l, it->value) == compare_form(l, first)) return first;
    return "";
}

// The article must be the answer's own first word, as article_of returns it; the 1 skips the space
// after it. "the dog" without "the" is "dog", and "the" alone leaves nothing, which callers
// report.
std::string Builder::without_article(const std::string& answer, const std::string& article) {
    if (article.empty()) return answer;
    return answer.size() > article.size() ? answer.substr(article.size() + 1) : "";
}

std::string Builder::spelled_with_ss(std::string text) {
    for (size_t at; (at = text.find(kSharpS)) != std::string::npos;) text.replace(at, 1, "ss");
    return text;
}

// Checks the answers of one item in one language and returns what may be typed, with the articles
// removed. It also fills stored_answers, from which build_module_text writes. When the first
// answer is missing or only an article, the list is empty and nothing is stored.
std::vector<std::string> Builder::item_answers(const LanguageSource& l,
                                               const Placed<std::vector<std::string>>& a,
                                               const ItemSource& item) {
    std::vector<std::string> typed;
    if (a.value.empty()) return typed;
    for (const std::string& s : a.value) {
        fits_field(s, kMaxText, a.where, "the answer");
        if (s.find_first_of(",\t") != std::string::npos)
            error(a.where, "an answer may not hold a comma or a tab");
        glyphs_present(fonts.big, "BIG", l, s, a.where);
        check_shown_text(l, s, a.where, "the answer");
    }
    std::string first = a.value[0].substr(0, a.value[0].find(' '));
    if (first.size() > 19)
        error(a.where, "the first word of '" + utf8(a.value[0]) + "' is longer than 19 characters");
    std::string article = article_of(l, a.value[0]);
    std::string expected = without_article(a.value[0], article);
    if (expected.empty()) {
        error(a.where,
              "the answer '" + utf8(a.value[0]) + "' is only an article: nothing is left to type");
        return typed;
    }
    // An answer equal to one of the two token messages skips the tests for typing and width, and
    // gets no spellings with ss.
    bool token = false;
    for (int n : {MESSAGE_BOY_TOKEN, MESSAGE_GIRL_TOKEN})
        token = token || (l.messages.count(n) && expected == l.messages.at(n).value);
    if (!token) typeable(l, expected, a.where);
    typed.push_back(expected);
    for (size_t r = 1; r < a.value.size(); ++r) {
        std::string other = other_answer(l, a, article, a.value[r]);
        if (other.empty()) continue;
        typeable(l, other, a.where);
        typed.push_back(other);
    }
    if (!upper && !token && !c.options.fold_letters) add_ss_spellings(typed);
    // The message blames the added spellings, so it is given only when the written answers were 6
    // or fewer: 5 answers, two of them with a sharp s, can become 7.
    if (typed.size() > 6 && a.value.size() <= 6)
        error(a.where, "with the spellings with ss the item accepts " +
                           std::to_string(typed.size()) + " answers; the program keeps 6");
    if (fonts.ok) {
        // The width comes from item_widths, which build_scene fills as it loads the pictures,
        // before it calls check_answers.
        int panel = item_panel_width(item_width(item));
        std::string prompt = l.lead_in.value + " " + (article.empty() ? "" : article + " ");
        // What is left of the line after the panel, the prompt with one pixel of space, and the
        // "_". With a panel of 100, a prompt of 80 and a "_" of 8 the room is 319 - 100 - 81 - 8 =
        // 130 pixels.
        int room = 319 - panel - (width(fonts.big, l, prompt) + 1) - plf_text_width(fonts.big, "_");
        for (const std::string& t : typed)
            if (!token && width(fonts.big, l, t) > room)
                error(a.where,
                      "the answer '" + utf8(t) + "' is " + std::to_string(width(fonts.big, l, t)) +
                          " pixels wide; the answer strip has room for " + std::to_string(room));
    }
    // The first answer is stored with its article, unlike typed[0]; the rest are stored as typed,
    // without one.
    stored_answers[{&item, l.stem}] = {a.value[0]};
    auto& stored = stored_answers[{&item, l.stem}];
    stored.insert(stored.end(), typed.begin() + 1, typed.end());
    return typed;
}

// Gives a further answer without its article, or an empty string after an error. One without an
// article is taken as it is. One with an article must match that of the first answer, since the
// prompt already shows it: after "the dog", "the hound" gives "hound" and "a hound" is refused.
std::string Builder::other_answer(const LanguageSource& l,
                                  const Placed<std::vector<std::string>>& a,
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
    if (rest.empty())
        error(a.where,
              "the answer '" + utf8(text) + "' is only an article: nothing is left to type");
    return rest;
}

void Builder::add_ss_spellings(std::vector<std::string>& typed) {
    // The count is fixed before the loop because the list grows inside it; the added spellings
    // need no second look.
    size_t written = typed.size();
    for (size_t k = 0; k < written; ++k) {
        std::string spelled = spelled_with_ss(typed[k]);
        if (spelled != typed[k] && std::find(typed.begin(), typed.end(), spelled) == typed.end())
            typed.push_back(spelled);
    }
}

// 0 stands for a picture that was not loaded.
int Builder::item_width(const ItemSource& item) const {
    auto it = item_widths.find(item.picture.path);
    return it == item_widths.end() ? 0 : it->second;
}

// Counts the pixels of a drawn picture that the item panel would hide. The panel is taken to reach
// from its left and top edges to the far corner of the screen, so no right or bottom edge is
// tested.
int Builder::pixels_under_panel(const DrawnIn& d, const RgbaImage& asked) {
    int left = item_panel_left(asked.width), top = item_panel_top_row(asked.height), covered = 0;
    // Screen positions become positions in the picture: with the panel at row 100, a picture at y
    // 60 is counted from its row 40, and one at y 120 from its row 0.
    for (int y = std::max(0, top - d.at->y); y < d.image->height; ++y)
        for (int x = std::max(0, left - d.at->x); x < d.image->width; ++x)
            if (d.opaque || d.image->at(x, y)[3] >= 128) ++covered;
    return covered;
}

// Checks a scene and queues its .PIC file. Unlike the other jobs, this one gets its pictures
// already loaded, since the checks on sizes and covered pixels need them. The order is background,
// then each item with its place picture, then closing, and the records must follow the same order.
void Builder::build_scene(const NodeSource& n) {
    if (!n.reward.given)
        error(n.where, "a scene needs its reward animation: reward FOLDER [speed N]");
    else
        build_animation(n.reward, n.name + ".CRT");
    if (n.map_picture.given)
        error(n.map_picture.where, "a scene has a background, not a map picture");
    if (!n.spots.empty()) error(n.spots[0].where, "only maps have spots");
    check_scene_text(n);
    std::vector<RgbaImage> images;
    std::vector<const PictureRef*> refs;
    bool ok = true;
    // images and refs grow together, so an index means the same picture in both. A failed load
    // adds to neither and clears ok; the other pictures are still tried, so that their problems
    // are reported too.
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
                error(item.picture.where, "the item picture " + item.picture.path +
                                              " is larger than the item panel allows (299 x 149)");
        }
        if (item.place.given) take(item.place);
        // Without a place picture both indexes are the same. With a background, a first item that
        // has a place picture and a second that has none, the pairs are (1, 2) and (3, 3). They
        // hold only while ok does, and are not used otherwise.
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
        check_keyboard_cover(n, drawn);
    }
    check_answers(n);
    if (!ok) return;
    // The records in file order: each image's place, flags and whether colour 0 shows through.
    std::vector<PicRecord> records;
    std::vector<bool> transparent;
    size_t k = 0;
    // Each call takes the next picture through k, so the calls below must come in the order in
    // which take was called.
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
        // 0x01 marks an opaque picture, and 0x04 an item without a place picture of its own, whose
        // one picture serves for both.
        uint8_t flags = (item.picture.opaque ? 0x01 : 0) | (item.place.given ? 0 : 0x04);
        record(flags, !item.picture.opaque);
        if (item.place.given) record(item.place.opaque ? 0x01 : 0, !item.place.opaque);
    }
    if (n.closing.given) record(n.closing.opaque ? 0x01 : 0, !n.closing.opaque);
    ContentHash key;
    key.add("scene");
    for (size_t r = 0; r < records.size(); ++r) {
        // The size is in the key beside the pixels, since the same bytes could make a picture of 2
        // x 3 or of 3 x 2.
        int numbers[] = {records[r].flags, records[r].x,    records[r].y,
                         transparent[r],   images[r].width, images[r].height};
        key.add(numbers, sizeof numbers).add(images[r].pixels.data(), images[r].pixels.size());
    }
    // std::function needs a lambda that can be copied; sharing the pictures keeps such a copy
    // cheap. The move empties images, so the key has to be finished with the pixels before it.
    auto held = std::make_shared<std::vector<RgbaImage>>(std::move(images));
    key.add(n.closing.given ? "closing" : "no closing");
    bool closing = n.closing.given;
    add_job({{n.name + ".PIC", n.where}}, key,
            [held, records, transparent, closing](std::vector<Bytes>& out, Diagnostics&) {
                out[0] = encode_scene(*held, records, transparent, closing);
            });
}

// Maps the pictures of a scene to one palette chosen from all of them. images, records and
// transparent run in parallel, and the records are taken by value so that the mapped pixels can be
// put into them.
Bytes Builder::encode_scene(const std::vector<RgbaImage>& images, std::vector<PicRecord> records,
                            const std::vector<bool>& transparent, bool closing) {
    std::vector<const RgbaImage*> all;
    for (const RgbaImage& im : images) all.push_back(&im);
    PicFile pic;
    reduce_to_palette(all, pic.palette);
    for (size_t k = 0; k < records.size(); ++k)
        records[k].image = map_to_palette(images[k], pic.palette, transparent[k]);
    pic.records = std::move(records);
    // The last record of the file is thus the closing picture in either case, real or empty.
    if (!closing) {
        PicRecord r;  // nothing to draw: one transparent pixel pair
        r.image.width = 2;
        r.image.height = 1;
        r.image.pixels = {0, 0};
        pic.records.push_back(r);
    }
    return encode_pic(pic);
}
