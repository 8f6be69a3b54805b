// The start-up log and the common fatal stop.
#pragma once

#include <string_view>

void LOG_Open(std::string_view name);
void LOG_Write(std::string_view text);
void LOG_WriteLn(std::string_view text);
void LOG_Close();
bool LOG_IsOpen();
// Closed and no way out of graphics mode known, as at program start.
void LOG_ResetState();
// The routine the fatal stop calls first to return the screen to text mode.
// The graphics code registers it when it sets up the screen, so the log needs
// to know nothing of graphics; nullptr removes it.
void LOG_SetLeaveGraphics(void (*leave)());
// Back to text mode (through the registered routine), the message in the log
// (while open) and on the screen, then the program ends with exit code 1.
[[noreturn]] void FatalError(std::string_view message);
