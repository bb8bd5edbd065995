// SPDX-License-Identifier: GPL-3.0-or-later
// The name screen: the player types two texts that together identify their record.
#pragma once

// Shows PLNAME.PCX, takes the two texts and stores them, mapped to the language's capitals, as
// first_name and second_name of player_record.
void enter_player_name();
