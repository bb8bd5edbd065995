// SPDX-License-Identifier: GPL-3.0-or-later
// The answers journal: its lines (escaped so that no name can break one, damaged ones refused),
// its reader (line by line, a cut or foreign file skipped with a reason), and whole runs of the
// program on the fixture course: every typed answer is there after the run, a cut line is cut
// away, a journal that cannot be written is said and loses nothing else, and turning it off
// writes nothing and leaves the player file as it is.
#include "formats/answer_journal.h"
#include "support/fixture_course.h"
#include "support/program_process.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A valid entry that the tests alter one part at a time. Its values are chosen so that the texts
// replaced in the damaged lines are found in the intended field.
JournalEntry sample_entry() {
    JournalEntry e;
    e.time = "2027-03-01T09:30:05Z";
    e.first_name = "ANNA";
    e.second_name = "SMITH";
    e.module = "HOUSE";
    e.scene = 12;
    e.item = 3;
    e.answer = "the apple";
    e.typed = "aple";
    e.try_number = 1;
    e.outcome = AnswerOutcome::wrong;
    return e;
}

TEST(JournalLine, EveryTextComesBackAndNoneBreaksTheLine) {
    // The texts hold what could break a line or be mistaken for an escape: tabs, line ends,
    // control bytes, backslashes, and a name that already reads like a hex escape. The last must
    // come back as those four characters, not as the letter A.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"ANNA", "SMITH"},        {"JOSÉ", "MÜLLER-LÜDENSCHEIDT"},
        {"TAB\tIN", "NEW\nLINE"}, {"BACK\\SLASH\\t", "CR\rAND\x01\x7F"},
        {"\\x41", "=SUM(A1)"},
    };
    for (const auto& [first, second] : names) {
        JournalEntry e = sample_entry();
        e.first_name = first;
        e.second_name = second;
        e.typed = second;
        e.outcome = AnswerOutcome::shown;
        e.try_number = 2;
        const std::string line = encode_journal_line(e);
        ASSERT_EQ(line.back(), '\n');
        // The first newline found must be the last byte, so a newline inside a name has to be
        // escaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        // Ten fields need nine tabs. A raw tab from the name "TAB\tIN" would make ten and shift
        // every later field.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), JOURNAL_FIELD_COUNT - 1) << line;
        JournalEntry back;
        std::string why;
        // The decoder takes the line without its newline, so the last byte is left off here.
        ASSERT_TRUE(
            decode_journal_line(std::string_view(line).substr(0, line.size() - 1), back, why))
            << why << ": " << line;
        EXPECT_EQ(back, e);
    }
}

TEST(JournalLine, DamagedLinesAreRefusedWithAReason) {
    const std::string good = encode_journal_line(sample_entry());
    const std::string line = good.substr(0, good.size() - 1);
    // Replaces the first occurrence in the valid line. The text must be present, since replace()
    // throws when find() gives npos. "aple" meets the typed answer first, because "the apple" has
    // a double p.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = line;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each row but the first and the last spoils one thing in a line that is otherwise valid. The
    // two UTF-8 rows differ: C3 starts a two-byte character but N cannot continue it, while C0 AF
    // spells the slash in two bytes although one is enough.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"no fields", ""},
        {"a field short", line.substr(0, line.rfind('\t'))},
        {"a field more", line + "\textra"},
        {"a local time", replaced("05Z", "05+01")},
        {"month 13", replaced("2027-03", "2027-13")},
        {"an empty name", replaced("ANNA", "")},
        {"a bad escape", replaced("ANNA", "AN\\qNA")},
        {"a cut escape", replaced("aple", "aple\\")},
        {"a short hex escape", replaced("aple", "\\x4")},
        {"a hex escape of a letter", replaced("aple", "\\x41")},
        {"a hex escape past ASCII", replaced("aple", "\\xDD")},
        {"scene 0", replaced("\t12\t", "\t0\t")},
        {"scene 50", replaced("\t12\t", "\t50\t")},
        {"a signed item", replaced("\t3\t", "\t+3\t")},
        {"try 3", replaced("\t1\twrong", "\t3\twrong")},
        {"an unknown outcome", replaced("wrong", "maybe")},
        {"not UTF-8", replaced("ANNA", "AN\xC3NA")},
        {"an overlong form", replaced("ANNA", "AN\xC0\xAFNA")},
        {"the field names",
         "time\tfirst_name\tsecond_name\tmodule\tscene\titem\tanswer\ttyped\ttry\toutcome"},
    };
    for (const auto& [what, text] : damaged) {
        JournalEntry e;
        std::string why;
        EXPECT_FALSE(decode_journal_line(text, e, why)) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
}

TEST(JournalLine, TimesAreUtcToTheSecond) {
    EXPECT_EQ(journal_time(0), "1970-01-01T00:00:00Z");
    // 2027-03-01 is day 20878 after the epoch, which is 1803859200 seconds; 09:30:05 adds 34205.
    EXPECT_EQ(journal_time(1803893405), "2027-03-01T09:30:05Z");
    EXPECT_EQ(journal_seconds("2027-03-01T09:30:05Z"), 1803893405);
    // A space in place of the T is refused. The result for a refused text is 0, the same number
    // that the epoch itself has.
    EXPECT_EQ(journal_seconds("2027-03-01 09:30:05"), 0);
}

struct ReadBack {
    std::vector<JournalEntry> entries;
    std::vector<long> damaged_lines;
};

ReadBack read_journal_text(const std::string& text) {
    // The counter gives each call its own folder, as one test may read several texts.
    static int turn = 0;
    const fs::path path =
        fresh_folder("journal_reader_" +
                     std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                     std::to_string(turn++)) /
        "ENGLISH.ANS";
    write_file(path, text);
    FILE* file = std::fopen(path.string().c_str(), "rb");
    ReadBack back;
    JournalReader reader(file);
    JournalEntry e;
    // next() is called until it reports the end. The line number is taken right after a damaged
    // step, while the reader still stands at that line.
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        if (step == JournalReader::Step::entry) back.entries.push_back(e);
        if (step == JournalReader::Step::damaged)
            back.damaged_lines.push_back(reader.line_number());
    }
    std::fclose(file);
    return back;
}

TEST(JournalReader, SkipsDamagedAndCutLinesAndReadsTheRest) {
    const std::string good = encode_journal_line(sample_entry());
    JournalEntry second = sample_entry();
    second.outcome = AnswerOutcome::right;
    // Longer than a line may be, so the reader has to give it up and find the start of the next
    // line by itself.
    const std::string long_line(JOURNAL_MAX_LINE_BYTES + 10, 'x');
    const std::string text = journal_start() + good + "garbage\n" + long_line + "\n" +
                             encode_journal_line(second) + good.substr(0, 30);
    const ReadBack back = read_journal_text(text);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0], sample_entry());
    EXPECT_EQ(back.entries[1], second);
    EXPECT_EQ(back.damaged_lines, (std::vector<long>{4, 5, 7}));
}

TEST(JournalReader, AFileOfAnotherKindGivesNoAnswers) {
    const std::string good = encode_journal_line(sample_entry());
    // The three texts lack the start, name another version, or hold zero bytes. The length 3 is
    // given because a plain literal would end at its first zero.
    for (const std::string& text :
         {good + good, "# Parlaso answers journal, version 2\n" + good, std::string("\0\0\0", 3)}) {
        const ReadBack back = read_journal_text(text);
        EXPECT_TRUE(back.entries.empty());
        // One damaged line is reported although two of the texts go on with valid entries: after a
        // wrong first line the reader takes nothing from the rest.
        EXPECT_EQ(back.damaged_lines, (std::vector<long>{1}));
    }
    // An empty file is not a damaged one: there is no line to complain about.
    EXPECT_TRUE(read_journal_text("").damaged_lines.empty());
}

// ---- whole runs ----

const std::string names = "wait 2500\ntype anna\nkey enter\nwait 300\ntype smith\nkey enter\n";
// The fixture's scene: a wrong first try, right at the second, then the second item given away.
const std::string played = names +
                           "settle\ntype dog\nkey enter\nsettle\ntype cup\nkey enter\nsettle\n"
                           "type Pl\nkey enter\nsettle\nkey space\nsettle\n";

fs::path course_folder(const std::string& name) {
    const fs::path dir = fresh_folder(name);
    write_fixture_course(dir.string(), standard_fixture_options());
    return dir;
}

// Writes the script into the course folder and runs the program there. A second call on the same
// folder replaces the script but keeps the player file and journal of the run before.
ProcessResult run_in(const fs::path& dir, const std::string& script,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
    write_file(dir / "script.txt", script);
    ProcessOptions o;
    o.folder = dir.string();
    o.environment = std::move(environment);
    return run_program_process(o);
}

// The journal's answers without their times.
std::vector<std::string> answers_in(const fs::path& journal) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(journal.string().c_str(), "rb");
    // A missing journal gives an empty list, so a comparison with the expected answers fails
    // without a crash.
    if (file == nullptr) return lines;
    JournalReader reader(file);
    JournalEntry e;
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        if (step != JournalReader::Step::entry) {
            // Damage is put into the list as text of its own, so that a test comparing whole lists
            // fails on it instead of passing over it.
            lines.push_back("damaged line " + std::to_string(reader.line_number()));
            continue;
        }
        // The time differs from run to run. Emptied, it leaves a line that starts with a tab, and
        // the substr below drops that tab and the final newline.
        e.time.clear();
        const std::string line = encode_journal_line(e);
        lines.push_back(line.substr(1, line.size() - 2));
    }
    std::fclose(file);
    return lines;
}

// The fields are the two names, module, scene, item, expected answer, typed text, try and outcome.
// The second item is given away after "Pl", so it is stored as shown at try 1.
const std::vector<std::string> played_answers = {
    "ANNA\tSMITH\tHOUSE\t2\t1\tthe cup\tdog\t1\twrong",
    "ANNA\tSMITH\tHOUSE\t2\t1\tthe cup\tcup\t2\tright",
    "ANNA\tSMITH\tHOUSE\t2\t2\tapple\tPl\t1\tshown",
};

TEST(AnswerJournal, EveryTypedAnswerIsThereAfterTheRun) {
    const fs::path dir = course_folder("journal_run");
    const ProcessResult r = run_in(dir, played);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(answers_in(dir / "ENGLISH.ANS"), played_answers);
    const std::string text = read_whole_file(dir / "ENGLISH.ANS");
    EXPECT_EQ(text.substr(0, journal_start().size()), journal_start());

    // A second run appends; a line cut off meanwhile (a crash in the middle of a write) is cut
    // away before the new lines, which stay whole. (A new player again, so that the run starts
    // at the scene.)
    fs::remove(dir / "ENGLISH.USR");
    // The added piece has no newline. If the next run simply appended, its first answer would be
    // glued to this piece and both would be lost.
    write_file(dir / "ENGLISH.ANS", text + "2027-03-01T09:30:05Z\tANNA\tSMI");
    ASSERT_EQ(run_in(dir, played).status, 0);
    std::vector<std::string> twice = played_answers;
    twice.insert(twice.end(), played_answers.begin(), played_answers.end());
    // answers_in() would list a "damaged line" if the cut piece were still there, so equality also
    // proves that it is gone.
    EXPECT_EQ(answers_in(dir / "ENGLISH.ANS"), twice);
}

TEST(AnswerJournal, TurnedOffWritesNothingAndThePlayerFileIsTheSame) {
    const fs::path on = course_folder("journal_on");
    ASSERT_EQ(run_in(on, played).status, 0);
    const std::string with_journal = read_whole_file(on / "ENGLISH.USR");
    // One record of 668 bytes, as for a single player. This also makes sure that the comparisons
    // below are not between empty files.
    ASSERT_EQ(with_journal.size(), 668u);

    const fs::path setting = course_folder("journal_setting_off");
    // The journal is turned off in two ways, here by the environment and below by the course's
    // PLOPTS.CFG. Both must leave the player file equal byte for byte to that of a run with the
    // journal.
    ASSERT_EQ(run_in(setting, played, {{"PARLASO_JOURNAL", "0"}}).status, 0);
    EXPECT_FALSE(fs::exists(setting / "ENGLISH.ANS"));
    EXPECT_EQ(read_whole_file(setting / "ENGLISH.USR"), with_journal);

    const fs::path course = course_folder("journal_course_off");
    write_file(course / "PLOPTS.CFG", "journal no\n");
    ASSERT_EQ(run_in(course, played).status, 0);
    EXPECT_FALSE(fs::exists(course / "ENGLISH.ANS"));
    EXPECT_EQ(read_whole_file(course / "ENGLISH.USR"), with_journal);

    // The environment variable does not share the words of PLOPTS.CFG: "no" is refused with status
    // 2 and a message that names the variable.
    const ProcessResult bad = run_in(course, played, {{"PARLASO_JOURNAL", "no"}});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("PARLASO_JOURNAL"), std::string::npos) << bad.err;
}

// A journal that cannot be written (a folder in its place, a file of another kind) never stops
// play: the record is saved as ever, the failure is said as a failed save is, and what stands
// at the journal's name is left alone.
TEST(AnswerJournal, AJournalThatCannotBeWrittenIsSaidAndLosesNothingElse) {
    const fs::path reference = course_folder("journal_reference");
    ASSERT_EQ(run_in(reference, played).status, 0);
    const std::string record = read_whole_file(reference / "ENGLISH.USR");

    const fs::path folder = course_folder("journal_is_a_folder");
    // A folder cannot be opened as a file for writing, which makes the journal fail while the
    // player file beside it can still be written.
    fs::create_directory(folder / "ENGLISH.ANS");
    ProcessResult r = run_in(folder, played);
    ASSERT_TRUE(r.exited) << r.err;
    // Status 3 tells a run that was played to its end but could not store everything from a clean
    // one, which gives 0.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the answers could not be written to ENGLISH.ANS"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_whole_file(folder / "ENGLISH.USR"), record);
    EXPECT_TRUE(fs::is_directory(folder / "ENGLISH.ANS"));

    const fs::path foreign = course_folder("journal_is_foreign");
    // The lower-case name is deliberate: the program has to recognise it as the journal's name, or
    // it would make a second file beside it and report nothing.
    write_file(foreign / "english.ans", "my own notes\n");
    r = run_in(foreign, played);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("not an answers journal"), std::string::npos) << r.err;
    EXPECT_EQ(read_whole_file(foreign / "english.ans"), "my own notes\n");
    EXPECT_EQ(read_whole_file(foreign / "ENGLISH.USR"), record);
}

}  // namespace
