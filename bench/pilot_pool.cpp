#include "bench/pilot_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "shared across processes");

constexpr std::uint32_t kMaxReactions = 64;  // a match times one reaction at most
// A match takes well under a second; one that runs this long hangs, and the
// alarm ends its worker, so that the bench reports it instead of waiting.
constexpr unsigned kMatchSeconds = 120;

// One match's end on the pipe: its index and fixed part, then its reactions.
struct Header {
  std::uint32_t index;
  std::uint32_t frames;
  std::int32_t status;
  std::uint32_t reactions;
  std::uint8_t outcome;
  std::uint8_t byTimeout;
  std::uint8_t byMissile;
};
struct Packed {
  std::uint8_t level;
  std::uint8_t threat;
  std::uint8_t answered;
  std::uint16_t frames;
};

template <typename T>
void Append(std::vector<std::uint8_t>& bytes, const T& value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The worker: the game's console goes nowhere, its matches' ends to the
// pipe. The workers take the next match from one counter that they share,
// so that none idles while another has a queue.
[[noreturn]] void Work(const std::vector<MatchPlan>& plans, const std::string& dataDir,
                       std::atomic<std::uint32_t>* next, int fd) {
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  for (std::size_t i = next->fetch_add(1); i < plans.size(); i = next->fetch_add(1)) {
    const bool probe = plans[i].sides[0] == Flyer::Prober || plans[i].sides[1] == Flyer::Prober;
    alarm(kMatchSeconds);
    const MatchEnd end =
        probe ? BENCH_PlayProbe(plans[i], dataDir) : BENCH_PlayMatch(plans[i], dataDir);
    alarm(0);
    std::vector<std::uint8_t> bytes;
    Append(bytes, Header{static_cast<std::uint32_t>(i), end.frames, end.status,
                         static_cast<std::uint32_t>(end.reactions.size()),
                         static_cast<std::uint8_t>(end.outcome), end.byTimeout, end.byMissile});
    for (const Reaction& r : end.reactions)
      Append(bytes, Packed{r.level, static_cast<std::uint8_t>(r.threat), r.answered, r.frames});
    if (!WriteAll(fd, bytes)) _exit(1);
  }
  _exit(0);
}

struct Channel {
  int fd = -1;
  pid_t pid = -1;
  std::vector<std::uint8_t> bytes;
};

// Takes every whole record off the front of the channel's bytes.
void Unpack(Channel& channel, std::vector<MatchEnd>& ends) {
  std::size_t at = 0;
  while (channel.bytes.size() - at >= sizeof(Header)) {
    Header header{};
    std::memcpy(&header, channel.bytes.data() + at, sizeof header);
    if (header.reactions > kMaxReactions) {  // not a record of ours: the rest is lost
      channel.bytes.clear();
      return;
    }
    const std::size_t size = sizeof header + header.reactions * sizeof(Packed);
    if (channel.bytes.size() - at < size) break;
    if (header.index < ends.size()) {
      MatchEnd& end = ends[header.index];
      end.outcome = static_cast<Outcome>(header.outcome);
      end.byTimeout = header.byTimeout != 0;
      end.byMissile = header.byMissile != 0;
      end.frames = header.frames;
      end.status = header.status;
      end.reactions.resize(header.reactions);
      for (std::uint32_t r = 0; r < header.reactions; ++r) {
        Packed packed{};
        std::memcpy(&packed, channel.bytes.data() + at + sizeof header + r * sizeof packed,
                    sizeof packed);
        end.reactions[r] = {packed.level, static_cast<Threat>(packed.threat), packed.answered != 0,
                            packed.frames};
      }
    }
    at += size;
  }
  channel.bytes.erase(channel.bytes.begin(), channel.bytes.begin() + static_cast<long>(at));
}

bool Start(Channel& channel, const std::vector<MatchPlan>& plans, const std::string& dataDir,
           std::atomic<std::uint32_t>* next) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    Work(plans, dataDir, next, fds[1]);
  }
  close(fds[1]);
  channel.fd = fds[0];
  channel.pid = pid;
  return true;
}

// Reads every channel until each worker has closed its end.
void Collect(std::vector<Channel>& channels, std::vector<MatchEnd>& ends) {
  std::size_t open = channels.size();
  std::vector<pollfd> polls(channels.size());
  while (open > 0) {
    for (std::size_t i = 0; i < channels.size(); ++i) polls[i] = {channels[i].fd, POLLIN, 0};
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // The workers' writes then fail and they end; their matches stay Failed.
      for (Channel& channel : channels) {
        if (channel.fd >= 0) close(channel.fd);
        channel.fd = -1;
      }
      break;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (channels[i].fd < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = read(channels[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(channels[i].fd);
        channels[i].fd = -1;
        --open;
        continue;
      }
      channels[i].bytes.insert(channels[i].bytes.end(), buffer, buffer + n);
      Unpack(channels[i], ends);
    }
  }
}
}  // namespace

std::vector<MatchEnd> BENCH_PlayAll(const std::vector<MatchPlan>& plans, const std::string& dataDir,
                                    unsigned jobs) {
  std::vector<MatchEnd> ends(plans.size());  // Failed until a worker sends it
  if (jobs == 0) jobs = 1;
  if (jobs > plans.size()) jobs = static_cast<unsigned>(plans.size());
  void* shared = mmap(nullptr, sizeof(std::atomic<std::uint32_t>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::fprintf(stderr, "starduel-pilot-bench: no shared memory: %s\n", std::strerror(errno));
    return ends;
  }
  auto* next = new (shared) std::atomic<std::uint32_t>(0);  // constructed in the shared page
  std::vector<Channel> channels;
  for (unsigned worker = 0; worker < jobs; ++worker) {
    Channel channel;
    if (!Start(channel, plans, dataDir, next)) {
      std::fprintf(stderr, "starduel-pilot-bench: cannot start worker %u: %s\n", worker,
                   std::strerror(errno));
      break;
    }
    channels.push_back(channel);
  }
  Collect(channels, ends);
  for (const Channel& channel : channels) {
    int status = 0;
    waitpid(channel.pid, &status, 0);
  }
  munmap(shared, sizeof(std::atomic<std::uint32_t>));
  return ends;
}
