/*
 * Gathers the player's typed answers in memory as encoded lines and appends them to a journal file
 * beside the player file. The switch, the text and its count are shared by the whole file, and
 * note_answer does nothing until start_answer_journal has turned the switch on.
 * write_answer_journal passes the gathered text through append_lines and clears it only after a
 * successful write, so a failed save leaves the same lines for the next call.
 */
#include "profile/answer_journal.h"

#include "content/nodes.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "platform/settings.h"
#include "profile/player_file.h"
#include "profile/record_file.h"
#include "text_input/font.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

bool journal_on = false;
// Whole lines noted since the last write, in the order given.
std::string waiting;
size_t waiting_count = 0;

// strnlen stops at PLAYER_NAME_SIZE, so a field without a closing zero is still read within its
// bounds.
std::string field_text(const char* field) {
    return cp850_to_utf8(std::string(field, strnlen(field, PLAYER_NAME_SIZE)));
}

// In upper-case mode the item's text as the screen shows it, whichever of its letters an
// earlier comparison has already turned into capitals.
std::string as_shown(const char* text) {
    std::string shown;
    for (; *text != '\0'; ++text)
        shown += static_cast<char>(displayed_char(static_cast<uint8_t>(*text)));
    return cp850_to_utf8(shown);
}

std::string journal_path_beside(const std::string& player_file_path) {
    const size_t slash = player_file_path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : player_file_path.substr(0, slash);
    const std::string name = journal_file_name(program_settings.language_stem);
    // An existing journal is found whatever the case of its name, so that it is continued and no
    // second one is begun beside it.
    const std::string found = find_file_nocase(dir, name);
    return found.empty() ? join_path(dir, name) : found;
}

// Where the journal's whole lines end: the length, less a last line that has no line feed.
long end_of_whole_lines(RecordFile& file, long length) {
    constexpr long CHUNK = 512;
    uint8_t bytes[CHUNK];
    // Searches backward in chunks, so that usually only the tail is read: a length of 1300 gives
    // bytes 788 to 1299 first, then 276 to 787, then 0 to 275. For "ab", a line feed and "cd" the
    // result is 3; it is 0 without any line feed and -1 when a read fails.
    for (long end = length; end > 0;) {
        const long start = std::max(0L, end - CHUNK);
        if (!file.read_at(start, bytes, static_cast<size_t>(end - start))) return -1;
        for (long at = end - 1; at >= start; --at)
            if (bytes[at - start] == '\n') return at + 1;
        end = start;
    }
    return 0;
}

// The journal's first line is this format's: a file of the same name that is something else
// is never written to.
bool is_our_journal(RecordFile& file, long length) {
    const std::string start = journal_start();
    const size_t first_line = start.find('\n') + 1;
    if (length < static_cast<long>(first_line)) return false;
    std::string bytes(first_line, '\0');
    return file.read_at(0, reinterpret_cast<uint8_t*>(bytes.data()), first_line) &&
           bytes == start.substr(0, first_line);
}

bool append_lines(RecordFile& file, std::string& error) {
    const long length = file.length();
    if (length < 0) return false;
    if (length > 0 && !is_our_journal(file, length)) {
        // After a failed read error stays empty, and write_answer_journal then fills in the file's
        // own reason.
        if (file.error().empty()) error = "it is not an answers journal; it is left alone";
        return false;
    }
    const long end = end_of_whole_lines(file, length);
    if (end < 0) return false;
    // A file that passed the check has a line feed in its first line, so end is 0 only for an
    // empty file, and the opening lines go in just once.
    const std::string lines = (end == 0 ? journal_start() : "") + waiting;
    // Cut before writing: new lines shorter than the broken one would otherwise leave its end
    // behind them.
    if (end != length && !file.cut_to(end)) return false;
    if (file.write_at(end, reinterpret_cast<const uint8_t*>(lines.data()), lines.size()))
        return true;
    // Saved first, as cut_to may change the file's error. The cut takes back a partly written
    // batch, which stays in waiting and will be written again in full.
    const std::string why = file.error();
    file.cut_to(end);
    error = why;
    return false;
}

}  // namespace

void start_answer_journal() {
    journal_on = setting_flag("PARLASO_JOURNAL", true) && language_data.course_options.journal;
    waiting.clear();
    waiting_count = 0;
}

void note_answer(const SceneNode& node, int item_index, int try_number, const char* typed,
                 AnswerOutcome outcome) {
    if (!journal_on) return;
    JournalEntry entry;
    entry.time = journal_time(static_cast<int64_t>(std::time(nullptr)));
    entry.first_name = field_text(player_state.record.first_name);
    entry.second_name = field_text(player_state.record.second_name);
    entry.module = module_names[content_state.current_module];
    entry.scene = node.number;
    // Items and tries count from 0 in the program and from 1 in the journal: item_index 2 with
    // try_number 0 is noted as item 3, try 1.
    entry.item = item_index + 1;
    entry.answer = as_shown(node.item_strings(item_index));
    entry.typed = cp850_to_utf8(typed);
    entry.try_number = try_number + 1;
    entry.outcome = outcome;
    waiting += encode_journal_line(entry);
    ++waiting_count;
}

bool write_answer_journal(const std::string& player_file_path, std::string& error) {
    // With nothing to write the file is not even opened, so no empty journal is created.
    if (!journal_on || waiting.empty()) return true;
    const std::string path = journal_path_beside(player_file_path);
    RecordFile file(path, RecordFile::Mode::create);
    error.clear();
    if (!file.is_open() || !append_lines(file, error)) {
        if (error.empty()) error = file.error();
        error = "the answers could not be written to " +
                journal_file_name(program_settings.language_stem) + ": " + error;
        return false;
    }
    waiting.clear();
    waiting_count = 0;
    return true;
}

size_t answers_waiting() {
    return waiting_count;
}

void reset_answer_journal() {
    journal_on = false;
    waiting.clear();
    waiting_count = 0;
}
