// SPDX-License-Identifier: GPL-3.0-or-later
// A module's text file: one line a node, its fields split at every comma, tab and line feed:
// the node's number, its title, then the item fields (group r of item j at 2 + r * 12 + j).
// A field that begins with a double quote loses that quote and its last character.
#pragma once

constexpr const char* MODULE_TEXT_DELIMITERS = ",\t\n";
constexpr int MODULE_TEXT_NUMBER_FIELD = 0;
constexpr int MODULE_TEXT_TITLE_FIELD = 1;
constexpr int MODULE_TEXT_FIRST_ITEM_FIELD = 2;
constexpr int MAX_ITEMS = 12;
constexpr int ITEM_STRING_COUNT = 6;                             // strings of one item
constexpr int ITEM_FIELD_COUNT = ITEM_STRING_COUNT * MAX_ITEMS;  // 72 fields of a text line
constexpr int ITEM_STRING_BYTES = 40;                            // 39 characters and a NUL
constexpr int ITEM_BLOCK_BYTES = ITEM_FIELD_COUNT * ITEM_STRING_BYTES;
constexpr int LABEL_BYTES = 40;
