// The file a window run is recorded into: --record's file, or a new one in
// the user's replays folder, named by the local date and time the run
// began, where the newest replays are kept and older ones removed. A
// replay is the player's own: its file is made 0600, its folder 0700.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/window.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kKeptReplays = 100;
constexpr int kMostSuffixes = 1000;       // names tried for one second
constexpr std::size_t kStampLength = 19;  // YYYY-MM-DD_HH-MM-SS
constexpr std::string_view kExtension = ".replay";

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
std::unique_ptr<std::FILE, CloseFile> replayFile;
std::string replayPath;

// A new file, never one that exists; errno tells why not.
std::FILE* CreateNew(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
  }
  return file;
}

// Each missing folder of the path made 0700; false with errno set.
bool MakeFolders(const fs::path& folder) {
  fs::path made;
  for (const fs::path& part : folder) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string Stamp(std::time_t now) {
  std::tm local{};
  std::array<char, 32> text{};
  if (localtime_r(&now, &local) == nullptr) return "0000-00-00_00-00-00";
  return {text.data(), std::strftime(text.data(), text.size(), "%Y-%m-%d_%H-%M-%S", &local)};
}

// The place of a replay's name among the others: its date and time, then
// its suffix (none is 1); nothing for a name of another pattern.
std::optional<std::pair<std::string, int>> ReplayOrder(const std::string& name) {
  if (name.size() < kStampLength + kExtension.size() ||
      name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
    return std::nullopt;
  }
  const std::string_view stamp(name.data(), kStampLength);
  for (std::size_t i = 0; i < kStampLength; ++i) {
    const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    const char expected = i == 10 ? '_' : '-';
    if (separator ? stamp[i] != expected : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
  }
  const std::string suffix =
      name.substr(kStampLength, name.size() - kStampLength - kExtension.size());
  if (suffix.empty()) return std::pair(std::string(stamp), 1);
  if (suffix.size() < 2 || suffix.size() > 5 || suffix[0] != '-' || suffix[1] == '0' ||
      suffix.find_first_not_of("0123456789", 1) != std::string::npos) {
    return std::nullopt;
  }
  return std::pair(std::string(stamp), std::stoi(suffix.substr(1)));
}

// Keeps the newest replays, the one just made among them whatever its
// name; only regular files of the replays' pattern are removed.
void RemoveOldReplays(const fs::path& folder, const std::string& kept) {
  std::vector<std::pair<std::pair<std::string, int>, fs::path>> replays;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code status;
    if (name == kept || !entry.is_regular_file(status) || entry.is_symlink(status)) continue;
    if (const auto order = ReplayOrder(name)) replays.emplace_back(*order, entry.path());
  }
  if (replays.size() < kKeptReplays) return;
  std::sort(replays.begin(), replays.end());
  const std::size_t removed = replays.size() - (kKeptReplays - 1);
  for (std::size_t i = 0; i < removed; ++i) fs::remove(replays[i].second, error);
}

// A new replay in the user's replays folder; nothing, after one line on
// standard error saying why, when it cannot be made.
void OpenInReplaysFolder() {
  std::string error;
  const std::optional<fs::path> user = WINDOW_UserFolder(&error);
  if (!user) {
    std::fprintf(stderr, "starduel: nothing is recorded: no home folder for the replays\n");
    return;
  }
  const fs::path folder = *user / "replays";
  if (!MakeFolders(folder)) {
    std::fprintf(stderr, "starduel: nothing is recorded: cannot make the folder %s: %s\n",
                 folder.c_str(), std::strerror(errno));
    return;
  }
  const std::string stamp = Stamp(std::time(nullptr));
  for (int suffix = 1; suffix <= kMostSuffixes; ++suffix) {
    const std::string name =
        stamp + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + std::string(kExtension);
    replayFile.reset(CreateNew(folder / name));
    if (replayFile) {
      replayPath = (folder / name).string();
      RemoveOldReplays(folder, name);
      return;
    }
    if (errno != EEXIST) break;
  }
  std::fprintf(stderr, "starduel: nothing is recorded: cannot make a file in %s: %s\n",
               folder.c_str(), std::strerror(errno));
}
}  // namespace

std::optional<int> WINDOW_CheckReplayFile(WINDOW_Options* options) {
  if (options->recordFile.empty()) return std::nullopt;
  std::error_code error;
  const fs::path absolute = fs::absolute(options->recordFile, error);
  if (!error) options->recordFile = absolute.string();
  struct stat info {};
  if (lstat(options->recordFile.c_str(), &info) != 0) return std::nullopt;
  std::fprintf(stderr, "starduel: %s exists; --record writes a new file only\n",
               options->recordFile.c_str());
  return 2;
}

void WINDOW_OpenReplay(const WINDOW_Options& options) {
  if (!options.record) return;
  if (options.recordFile.empty()) {
    OpenInReplaysFolder();
    return;
  }
  replayFile.reset(CreateNew(options.recordFile));
  if (replayFile) {
    replayPath = options.recordFile;
  } else {
    std::fprintf(stderr, "starduel: nothing is recorded: cannot write %s: %s\n",
                 options.recordFile.c_str(), std::strerror(errno));
  }
}

std::FILE* WINDOW_ReplayFile() { return replayFile.get(); }

void WINDOW_CloseReplay(bool failed) {
  if (!replayFile) return;
  const bool closed = std::fclose(replayFile.release()) == 0;
  if (failed || !closed) {
    std::fprintf(stderr, "starduel: the replay %s could not be written whole%s%s\n",
                 replayPath.c_str(), closed ? "" : ": ", closed ? "" : std::strerror(errno));
  }
}
