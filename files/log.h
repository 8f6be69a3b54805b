// The start-up log and the common fatal stop.
#pragma once

#include <string_view>

void LOG_Open(std::string_view name);
void LOG_Write(std::string_view text);
void LOG_WriteLn(std::string_view text);
void LOG_Close();
bool LOG_IsOpen();
// Closed, as at program start.
void LOG_ResetState();
// Back to text mode, the message in the log (while open) and on the screen,
// then the program ends with exit code 1.
[[noreturn]] void FatalError(std::string_view message);
