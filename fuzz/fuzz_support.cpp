#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/log.h"
#include "gfx/jxv.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/headless/headless.h"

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

void ForgetMachineMemory() {
  LOG_Close();
  FrameBuffer = nullptr;
  for (ImageSet* set :
       {&ShipImages, &ProjectileImages, &ShieldImages, &LetterImages, &DigitImages}) {
    *set = ImageSet{};
  }
}
}  // namespace

int FUZZ_RunWithFile(const char* name, const std::uint8_t* data, std::size_t size,
                     const std::function<void()>& body) {
  const std::string path = WorkDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  HL_Options options;
  options.dataDir = WorkDir();
  ForgetMachineMemory();
  const int status = HL_Run(options, [&body] {
    body();
    return 0;
  });
  ForgetMachineMemory();
  return status;
}
