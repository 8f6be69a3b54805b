// A log that cannot be created or written is silently left out: its routines
// report nothing and never disturb the program.
#include "files/log.h"

#include <cstdint>
#include <string>

#include "base/text.h"
#include "platform/pc.h"

namespace {
PC_File LogFile = -1;
void (*LeaveGraphics)() = nullptr;

void Append(std::string_view text) {
  if (LogFile < 0) return;
  const String clipped(text);  // texts of the log are at most 255 characters
  PC_FileWrite(LogFile, reinterpret_cast<const std::uint8_t*>(clipped.chars.data()),
               clipped.length);
}
}  // namespace

void LOG_Open(std::string_view name) {
  LOG_Close();
  const std::string bare(name);
  if (PC_FileCreate(bare.c_str(), &LogFile) != 0) LogFile = -1;
}

void LOG_Write(std::string_view text) { Append(text); }

void LOG_WriteLn(std::string_view text) {
  Append(text);
  Append("\r\n");
}

void LOG_Close() {
  if (LogFile < 0) return;
  PC_FileClose(LogFile);
  LogFile = -1;
}

bool LOG_IsOpen() { return LogFile >= 0; }

// The handle is the host's file: it is closed, not merely forgotten, so that
// a run cut short leaves no file open behind it.
void LOG_ResetState() {
  LOG_Close();
  LeaveGraphics = nullptr;
}

void LOG_SetLeaveGraphics(void (*leave)()) { LeaveGraphics = leave; }

void FatalError(std::string_view message) {
  if (LeaveGraphics != nullptr) LeaveGraphics();
  if (LOG_IsOpen()) {
    LOG_WriteLn(message);
    LOG_Close();
  }
  const String shown(message);
  PC_ConsoleWrite(shown.chars.data(), shown.length);
  PC_ConsoleWrite("\n", 1);
  PC_Exit(1);
}
