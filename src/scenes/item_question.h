// The exchange in which the player names one item of a picture scene.
#pragma once

#include <cstdint>
#include <string>

class SceneNode;
struct ImageRecord;
struct PicRecordHeader;

constexpr int16_t ASK_RIGHT = 1;
constexpr int16_t ASK_WRONG = 0;
constexpr int16_t ASK_ESCAPE = -1;
constexpr int16_t ASK_TAB = -2;

struct SceneState {
    // The expected answer of the item asked last (past its article when the prompt showed it);
    // show_answer writes it out. Points into the node's items or into the player's names.
    char* expected_answer = nullptr;
};
extern SceneState scene_state;
// Forgets the item asked last, as before start-up (its text goes with the modules).
void reset_scene_state();

// When the expected answer (the first of an item's six strings, which follow one another)
// begins with an article, the prompt shows it and the player types only the rest: the rest,
// with the article added to prompt.
char* take_article(char* expected, std::string& prompt);
// The text without spaces at its start and its end, a run of them inside it made one.
std::string tidied(const char* text);
// Whether a typed answer is an accepted text: as they stand, or both tidied. In upper-case
// mode both are left in capitals, as the comparison of texts leaves them.
bool answer_matches(char* answer, char* accepted);
// "pl" in any case, which gives the answer away.
bool is_pl(const char* answer);
// ASK_RIGHT when the answer is a family name that expected_answer stands for, or one of the
// item's texts from expected_answer on; else ASK_WRONG. In upper-case mode the texts compared
// (the family's names among them) are left in capitals, as the comparison leaves them.
int16_t judge(char* answer);
// Where the course folds letters (PLOPTS.CFG), whether an answer that judge refused differs
// from one of the item's texts only by plain spellings of letters ("Fuss" for "Fuß").
bool folded_answer_right(char* answer);

// Asks for the name of item item_index of node: 1 right, 0 wrong, -1 Esc, -2 Tab. try_number 0
// gives the wrong-answer feedback itself; 1 does not.
int16_t ask_item(SceneNode* node, int16_t item_index, int16_t try_number);
// Says the answer of the item asked last with its article (not a family name, which the
// language's sound bank cannot hold).
void speak_answer();
// Feedback after a first wrong answer, in the answer strip.
void show_wrong_try(const char* answer);
// The right answer on a cleared screen: the item's image and its name written out letter by
// letter, then a wait for the player.
void show_answer(ImageRecord* image, const PicRecordHeader& header);
// The falling two-tone sound of a wrong answer on the speaker.
void buzz();
