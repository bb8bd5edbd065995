// Files and words that the DOS program took, each in a small fixture: the program takes them
// as it did, where no fault is mended by refusing them.
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/image.h"
#include "display/kit.h"
#include "formats/pcx.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "frame_test_support.h"
#include "profile/player_file.h"
#include "program/command_line.h"
#include "program/reset_state.h"
#include "scenes/item_question.h"
#include "support/content_fixtures.h"
#include "support/fixture_course.h"
#include "support/scoped_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The six strings of an item, one after the other, as a node keeps them.
std::vector<char> item_strings(const std::vector<std::string>& texts) {
    // Writes ITEM_STRING_COUNT terminators however many texts are given, so code that steps from
    // one string to the next finds the full set. Missing texts become empty strings and texts
    // beyond the count are dropped: {"cup"} gives "cup", then five empty strings.
    std::vector<char> strings;
    for (size_t i = 0; i < ITEM_STRING_COUNT; ++i) {
        if (i < texts.size()) strings.insert(strings.end(), texts[i].begin(), texts[i].end());
        strings.push_back('\0');
    }
    return strings;
}

// "" when every typed answer is judged as `right` says.
std::string judged(const std::vector<std::string>& item,
                   const std::vector<std::pair<std::string, bool>> answers) {
    // Collects each mismatch instead of stopping at the first, so one failure message names every
    // answer that was judged otherwise than expected.
    std::string wrong;
    for (const auto& [typed, right] : answers) {
        // Both buffers are built anew for each typed answer, so nothing that judge() might write
        // into them reaches the next one.
        std::vector<char> strings = item_strings(item);
        // The global points into a vector that dies with this pass of the loop; it must be set
        // again before each judge() call.
        scene_state.expected_answer = strings.data();
        std::vector<char> answer(typed.begin(), typed.end());
        answer.push_back('\0');
        // The text reports what judge() decided, the opposite of what was wanted: "mu" accepted by
        // mistake gives "'mu' judged right; ".
        if ((judge(answer.data()) == ASK_RIGHT) != right)
            wrong += "'" + typed + "' judged " + (right ? "wrong" : "right") + "; ";
    }
    // The last vector is gone by now, so the pointer is cleared rather than left dangling for
    // later code.
    scene_state.expected_answer = nullptr;
    return wrong;
}

// Spaces are forgiven on both sides: typed "mug" meets the stored "mug ", "big pot" meets "big
// pot", and typed "cup " meets "cup". The answer "mu" has to stay wrong, which shows that this
// leniency does not accept a mere beginning of a word.
std::string answers_with_spaces_in_the_module_text() {
    return judged({"cup", "mug ", " jug", "big  pot"},
                  {{"mug", true}, {"jug", true}, {"big pot", true}, {"cup ", true}, {"mu", false}});
}

// An empty lead word is a beginning of any answer, so this checks that it takes nothing away. The
// answer must come back at the same address, and the prompt gains one space, from "Name" to "Name
// ".
std::string an_empty_answer_meets_an_empty_lead_word() {
    // Zeroing the table makes entry 0 the empty word. The star goes into entry 1 and is counted,
    // just as the loader counts the star line that ends a list.
    std::memset(language_data.lead_words, 0, sizeof language_data.lead_words);
    language_data.lead_word_count = 2;  // a blank line, then the list's end
    std::strcpy(language_data.lead_words[1], "*");
    std::vector<char> strings = item_strings({""});
    std::string prompt = "Name";
    const char* rest = take_article(strings.data(), prompt);
    if (rest != strings.data()) return "the answer was moved";
    return prompt == "Name " ? "" : "the prompt is '" + prompt + "'";
}

// A course folder of the fixture, the current folder while the check runs.
std::string in_fixture_course(const std::string& name,
                              const std::function<void(const fs::path&)>& change,
                              const std::function<std::string()>& check) {
    // The fixture is written first, then `change` alters it, and only then does the folder become
    // current. `change` therefore has to use full paths, while `check` may use bare names.
    const fs::path dir = fresh_folder("dos_" + name);
    write_fixture_course(dir.string(), standard_fixture_options());
    change(dir);
    // Declared before the machine, so on leaving the machine is destroyed first, while the course
    // folder is still current.
    InFolder here(dir);
    ScopedMachine machine;
    try {
        // Inside the try, so that a fatal error from the scan is reported like one from the check.
        // A passing check returns "", and a fatal error turns into text such as "error 18".
        scan_resource_directory();
        return check();
    } catch (const FatalError& e) {
        return "error " + std::to_string(e.code);
    }
}

std::string yes_and_no_beginning_alike() {
    return in_fixture_course(
        "yes_no",
        [](const fs::path& dir) {
            // Both answers now begin with the letter n, in different case. The phrase file is put
            // together again as two short word lists, each closed by a star line, and then one
            // message a line, so that a message's place in the vector stays its number in the
            // file.
            std::vector<std::string> m = fixture_messages();
            m[MESSAGE_YES] = "Nay";
            m[MESSAGE_NO] = "no";
            std::string phr = "the\na\n*\nName\n*\n";
            for (const std::string& line : m) phr += line + "\n";
            write_file(dir / "ENGLISH.PHR", phr);
        },
        [] {
            // Loading without a fatal error is the whole check; in_fixture_course() turns a
            // refusal into an error text.
            load_language_data();
            return std::string();
        });
}

// A title picture of 4 bits in one plane, and one of 8 bits in four planes.
std::string title_pictures_of_another_kind() {
    // Results of both kinds are joined, so the case passes when neither picture ends in a fatal
    // error. What is drawn is not compared.
    std::string why;
    for (const auto& [bits, planes] : {std::pair{4, 1}, std::pair{8, 4}}) {
        why += in_fixture_course(
            "pcx",
            [bits = bits, planes = planes](const fs::path& dir) {
                // A line is 320 pixels wide (x_max 319). At 4 bits that takes 160 bytes, which
                // fits the first kind; the same 160 is kept for the second, where a byte a pixel
                // would need 320 in each plane.
                PcxHeader header;
                header.bits_per_pixel = bits;
                header.planes = planes;
                header.x_max = 319;
                header.y_max = 199;
                header.bytes_per_line = 160;
                // In PCX run coding 0xFF 0xFF means 63 bytes of 0xFF, so these 200 bytes unpack to
                // 6300, well short of the 32000 that 200 lines of 160 bytes need. The data ends
                // early and must still be taken.
                std::vector<uint8_t> pcx(PCX_HEADER_BYTES + 200, 0xFF);
                encode_pcx_header(header, pcx.data());
                write_file_bytes((dir / "TITLE.PCX").string(), pcx);
            },
            [] {
                open_graphics();
                show_pcx_file("TITLE.PCX");
                return std::string();
            });
    }
    return why;
}

// CITY's node 3 stands in no child list: it is kept, and freed with the module.
std::string a_node_that_node_1_does_not_reach() {
    return in_fixture_course(
        "unreached",
        [](const fs::path& dir) {
            // The last field of a node is its child list: node 1 lists node 2, and no node lists
            // node 3. The text file still has a line for each of the three.
            write_file_bytes(
                (dir / "CITY.SCE").string(),
                scene_file_bytes(
                    {{1, "CITYMAP", 4, 0, 0, {2}}, {2, "C", 6, 1, 0, {}}, {3, "C", 6, 1, 0, {}}}));
            write_file(dir / "CITY.ENG", "1,City\n2,Shop\n3,Park\n");
        },
        [] {
            // Set by hand, because this check does not load the language data that would otherwise
            // supply the stem.
            program_settings.language_stem = "ENGLISH";
            // The heap figure is the measure: it must grow when the module is built and return to
            // exactly this value after unloading. A node 3 that was built but not freed would
            // leave it higher.
            const size_t before = pc->heap_used();
            if (load_module(1, content_state.module_slots[1]) != 1)
                return std::string("CITY is refused");
            if (pc->heap_used() <= before) return std::string("nothing was built");
            unload_module(content_state.module_slots[1]);
            if (pc->heap_used() != before) return std::string("nodes are left after unloading");
            return std::string();
        });
}

std::string switch_words_that_name_no_folder() {
    std::string why;
    // The letter is reported as typed, so 'X' stays a capital. In "/mux" the switches m and u are
    // known and x is the first that is not.
    for (const auto& [word, letter] : {std::pair{"/X", 'X'}, std::pair{"/mux", 'x'}}) {
        const char* argv[] = {"parlas", word};
        std::unique_ptr<ParsedCommandLine> parsed = parse_command_line(2, argv);
        if (!usage_wanted(*parsed) || find_unknown_switch(*parsed, KNOWN_SWITCHES) != letter)
            why += std::string(word) + " is not answered with the usage text; ";
    }
    return why;
}

}  // namespace

// Each check returns "" on success or a text that says what went wrong, which the comparison then
// prints beside the name of the case.
TEST(DosBehaviour, FilesAndWordsTheDosProgramTookAreTaken) {
    struct Case {
        const char* what;
        std::string (*check)();
    } cases[] = {
        {"accepted answers with spaces", answers_with_spaces_in_the_module_text},
        {"an empty answer and an empty lead word", an_empty_answer_meets_an_empty_lead_word},
        {"yes and no beginning with the same letter", yes_and_no_beginning_alike},
        {"a title picture of another kind", title_pictures_of_another_kind},
        {"a node that node 1 does not reach", a_node_that_node_1_does_not_reach},
        {"/X and /mux", switch_words_that_name_no_folder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.check(), "") << c.what;
        // The checks write to global state such as the language data and the settings, so it is
        // reset before the next one starts.
        reset_program_state();
    }
}
