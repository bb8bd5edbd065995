// SPDX-License-Identifier: GPL-3.0-or-later
// The answers journal of the current language (its format: formats/answer_journal.h). Every
// answer the player types is noted at once and appended to the journal when the record is
// saved, while the player file is locked, so the journal holds every answer up to the last save.
#pragma once

#include "formats/answer_journal.h"

#include <string>

class SceneNode;

// Reads whether a journal is kept (PARLASO_JOURNAL and the course's options) and forgets any
// answers of an earlier player. Called once the player is known.
void start_answer_journal();
// Notes an answer to item `item_index` (from 0) of `node` in the current module; try_number 0
// is the first try. `typed` is code page 850, as typed.
void note_answer(const SceneNode& node, int item_index, int try_number, const char* typed,
                 AnswerOutcome outcome);
// Appends the answers noted since the last write to the journal beside `player_file_path`,
// each a whole line. A line cut off by an earlier crash is cut away first. False, with the
// reason in `error`, when they could not be written: they are kept for the next save.
bool write_answer_journal(const std::string& player_file_path, std::string& error);
// The answers noted and not yet written (for tests).
size_t answers_waiting();
void reset_answer_journal();
