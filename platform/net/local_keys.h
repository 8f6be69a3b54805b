// This machine's keys in an online run: the keyboard's and the controllers'
// key events merged into one player's keys, turned into that player's own
// pilot's keys in a match (either key set flies this machine's pilot), and
// dropped on a screen the other player drives.
//
// Who drives what: the host's player (the first pilot) drives the title
// menu and the star count; each name box and each weapon selection is
// driven by the player it serves; in a match both fly their own ship and
// either may leave it with Esc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emu/framed.h"
#include "platform/net/protocol.h"
#include "shell/settings.h"

// Whether the side's player drives the screen (ScreenPlayer: whom a name
// box or a weapon selection serves).
bool NET_Drives(std::uint8_t side, Screen screen, std::uint8_t screenPlayer);
// The key the side's pilot gets for a key pressed in a match: the other key
// set's keys become the side's own; any other key stays as it is.
EMU_Key NET_PilotKey(std::uint8_t side, EMU_Key key);

// How many presses were dropped since the start: a host shows the rule
// again when one is.
std::uint32_t NET_DroppedPresses();
// Starts over: nothing held.
void NET_LocalKeysReset();
// The host's key events of one tick, as this side's player's keys: a press
// counts once however many sources hold the key; a key goes down only where
// the player drives the screen shown now, and its release always follows a
// press that went out, as the key it went out as.
void NET_LocalKeys(std::uint8_t side, const std::vector<EMU_HostKeyEvent>& events, Screen screen,
                   std::uint8_t screenPlayer, std::vector<NET_KeyInput>* out);

// The rule for the screen shown, in words for the side's player: whose turn
// it is. Empty where there is nothing to say (start-up, shut-down).
std::string NET_DriveNote(std::uint8_t side, Screen screen, std::uint8_t screenPlayer);
// The same for the screen the program shows now.
std::string NET_ScreenNote(std::uint8_t side);
