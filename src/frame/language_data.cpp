#include "frame/language_data.h"

#include "formats/course_config.h"
#include "formats/file_closer.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "rules/course_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

LanguageState language_data;

namespace {
constexpr int MEMORY_CHECK_BLOCKS = 16;
constexpr size_t MEMORY_CHECK_BLOCK_BYTES = 10240;

using File = UniqueFile;

File open_text(const std::string& name) {
    return File(fopen_resource_file(name.c_str(), "r"));
}

// A language and a case chosen on the command line win over the course's defaults.
void read_configuration() {
    File cfg = open_text("PL.CFG");
    if (!cfg) fatal_error(ErrorCode::configuration, "PL.CFG", cannot_open_problem);
    CourseConfig config;
    const bool understood = read_course_config(cfg.get(), config);
    cfg.reset();
    if (!understood)
        fatal_error(ErrorCode::configuration, "PL.CFG",
                    "it names no case (UPPER or MIXED) or no language");
    if (program_settings.language_stem.empty()) program_settings.language_stem = config.language;
    if (program_settings.case_mode == CaseMode::unset)
        program_settings.case_mode = config.upper_case ? CaseMode::upper : CaseMode::mixed;
}

// Optional: a course without the file keeps the DOS program's look and rules. A line that
// cannot be used is said and passed over, so that a slip in one line never stops a child.
void read_course_options() {
    language_data.course_options = CourseOptions();
    File file = open_text(COURSE_OPTIONS_FILE);
    if (!file) return;
    std::string text(COURSE_OPTIONS_MAX_BYTES, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    std::vector<CourseOptionsProblem> problems;
    language_data.course_options = parse_course_options(text, problems);
    for (const CourseOptionsProblem& p : problems)
        std::fprintf(stderr, "parlas: %s line %d: %s (passed over)\n", COURSE_OPTIONS_FILE, p.line,
                     p.message.c_str());
}

// One white-space separated word; only the first `size` - 1 characters are kept, the rest of
// the word is passed over so that it cannot become the next word.
void read_word(FILE* stream, char* word, size_t size) {
    int c;
    do c = std::fgetc(stream);
    while (c != EOF && std::isspace(c));
    size_t length = 0;
    for (; c != EOF && !std::isspace(c); c = std::fgetc(stream))
        if (length + 1 < size) word[length++] = static_cast<char>(c);
    word[length] = '\0';
}

void read_letters() {
    File lng = open_text(program_settings.language_stem + ".LNG");
    if (!lng)
        fatal_error(ErrorCode::language_file, program_settings.language_stem + ".LNG",
                    cannot_open_problem);
    std::memset(language_data.lower_letters, 0, sizeof language_data.lower_letters);
    std::memset(language_data.upper_letters, 0, sizeof language_data.upper_letters);
    read_word(lng.get(), language_data.lower_letters, sizeof language_data.lower_letters);
    read_word(lng.get(), language_data.upper_letters, sizeof language_data.upper_letters);
}

// The display, the fonts and the content tree need this much at once.
void check_free_memory() {
    void* blocks[MEMORY_CHECK_BLOCKS] = {};
    bool enough = true;
    for (int i = 0; i < MEMORY_CHECK_BLOCKS && enough; ++i) {
        blocks[i] = heap_alloc(MEMORY_CHECK_BLOCK_BYTES);
        enough = blocks[i] != nullptr;
    }
    for (void* block : blocks) heap_free(block);
    if (!enough) fatal_error(ErrorCode::not_enough_memory);
}

// One entry: up to a line feed, `size` - 1 characters or the end; the line feed is dropped.
// True when the end of the file was noticed.
bool read_entry(FILE* stream, char* entry, int size) {
    if (std::fgets(entry, size, stream)) {
        if (char* feed = std::strrchr(entry, '\n')) *feed = '\0';
    }
    return std::feof(stream) != 0;
}

// Lists 1 and 2: ended by a line beginning with '*' (kept), by `limit` entries or by the end,
// where the entry being read is not counted.
int16_t read_marked_list(FILE* stream, char (*entries)[10], int16_t limit) {
    int16_t count = 0;
    while (count < limit) {
        if (read_entry(stream, entries[count], 10)) break;
        if (entries[count++][0] == '*') break;
    }
    return count;
}

// The leave question is answered by the first letters of the yes and the no message: an
// empty one would answer it before the player did. Two equal letters are taken: that letter
// is yes.
bool answers_can_be_given() {
    return language_data.messages[MESSAGE_YES][0] != '\0' &&
           language_data.messages[MESSAGE_NO][0] != '\0';
}

void read_phrases() {
    File phr = open_text(program_settings.language_stem + ".PHR");
    if (!phr)
        fatal_error(ErrorCode::phrase_file, program_settings.language_stem + ".PHR",
                    cannot_open_problem);
    language_data.lead_word_count = read_marked_list(phr.get(), language_data.lead_words, 10);
    language_data.prompt_word_count = read_marked_list(phr.get(), language_data.prompt_words, 20);
    language_data.message_count = 0;
    while (language_data.message_count < 60) {
        bool ended = read_entry(phr.get(), language_data.messages[language_data.message_count], 40);
        ++language_data.message_count;
        if (ended) break;
    }
}
}  // namespace

void read_language_files() {
    std::memset(language_data.lead_words, 0, sizeof language_data.lead_words);
    std::memset(language_data.prompt_words, 0, sizeof language_data.prompt_words);
    std::memset(language_data.messages, 0, sizeof language_data.messages);
    language_data.lead_word_count = language_data.prompt_word_count = language_data.message_count =
        0;
    scan_resource_directory();
    read_configuration();
    read_course_options();
    read_letters();
    check_free_memory();
    read_phrases();
}

void load_language_data() {
    read_language_files();
    // Without letters no name can be typed, and the name screen could never be left.
    if (language_data.lower_letters[0] == '\0' && language_data.upper_letters[0] == '\0')
        fatal_error(ErrorCode::language_file, program_settings.language_stem + ".LNG",
                    "it holds no letters");
    if (!answers_can_be_given())
        fatal_error(ErrorCode::phrase_file, program_settings.language_stem + ".PHR",
                    "its yes or its no message is empty");
}

char to_language_upper(char c) {
    return language_upper(c, language_data.lower_letters, language_data.upper_letters);
}

void reset_language_data() {
    language_data = LanguageState{};
}
