#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/run.h"

namespace {
// One folder for the whole fuzzing session, in memory where available.
const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/starduel-fuzz-XXXXXX"
                                                        : "/tmp/starduel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}
}  // namespace

// The program's console (standard output) would print a fatal message on
// most runs; it goes to /dev/null unless STARDUEL_FUZZ_CONSOLE is set.
// libFuzzer reports on standard error, which stays.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (std::getenv("STARDUEL_FUZZ_CONSOLE") == nullptr) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  return 0;
}

int FUZZ_RunWithFile(const char* name, const std::uint8_t* data, std::size_t size,
                     const std::function<void()>& body) {
  const std::string path = WorkDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  HL_Options options;
  options.dataDir = WorkDir();
  const int status = HL_Run(options, [&body] {
    body();
    return 0;
  });
  FUZZ_Check(status == 0 || status == 1);
  return status;
}
