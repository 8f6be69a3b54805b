// The folder the windowed PC runs in. With --data it is that folder alone.
// Otherwise it is the user's own folder, where what the game writes (its log,
// the screenshots) goes, and the data files come from the folder found beside
// the program: an install's share/starduel, or a build tree's data/.
#include <pwd.h>
#include <unistd.h>

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/files.h"
#include "platform/sdl/window.h"

namespace {
namespace fs = std::filesystem;

// A folder counts as the data folder when it holds the first file the game
// reads.
bool HoldsData(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "SHIPS.JXV", error);
}

// Where the data files may be, in the order they are looked for: beside the
// program as installed, in a build tree, and the configured install folder.
std::vector<fs::path> DataCandidates() {
  std::vector<fs::path> candidates;
  if (char* base = SDL_GetBasePath(); base != nullptr) {
    const fs::path program(base);
    SDL_free(base);
    candidates.push_back(program / STARDUEL_DATA_FROM_BIN);
    candidates.push_back(program / "data");
  }
  candidates.emplace_back(STARDUEL_INSTALLED_DATA);
  return candidates;
}

std::optional<fs::path> FindData(std::string* error) {
  const std::vector<fs::path> candidates = DataCandidates();
  std::string looked;
  for (const fs::path& candidate : candidates) {
    std::error_code ignored;
    if (HoldsData(candidate)) return fs::weakly_canonical(candidate, ignored);
    looked += (looked.empty() ? "" : ", ") + candidate.lexically_normal().string();
  }
  *error = "no data folder found (looked in " + looked + "); give one with --data DIR";
  return std::nullopt;
}

bool Enter(const fs::path& folder, std::string* error) {
  if (chdir(folder.c_str()) == 0) return true;
  *error = "cannot enter the folder " + folder.string() + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool WINDOW_EnterFolder(const WINDOW_Options& options, std::string* error) {
  if (!options.dataDir.empty()) {
    if (!Enter(options.dataDir, error)) return false;
    EMU_SetReadFallback("");
    return true;
  }
  const std::optional<fs::path> data = FindData(error);
  if (!data) return false;
  const std::optional<fs::path> user = WINDOW_UserFolder(error);
  if (!user) return false;
  std::error_code made;
  fs::create_directories(*user, made);
  if (made) {
    *error = "cannot make the folder " + user->string() + ": " + made.message();
    return false;
  }
  if (!Enter(*user, error)) return false;
  EMU_SetReadFallback(data->string());
  return true;
}

// $XDG_DATA_HOME/starduel, or ~/.local/share/starduel when XDG_DATA_HOME is
// unset or not absolute (as the base directory rules say to treat it).
std::optional<fs::path> WINDOW_UserFolder(std::string* error) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / "starduel";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    *error = "no home folder to keep the game's files in; give a folder with --data DIR";
    return std::nullopt;
  }
  return fs::path(home) / ".local" / "share" / "starduel";
}
