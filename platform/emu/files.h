// The emulated PC's DOS files, over the host's files in the current folder.
#pragma once

#include <string>

// A folder the DOS files read from when a bare name (no '/') is not found in
// the current folder; creates always go to the current folder. Empty (the
// start) turns the fallback off.
void EMU_SetReadFallback(const std::string& folder);
// The read fallback folder ("" for none).
const std::string& EMU_ReadFallback();
