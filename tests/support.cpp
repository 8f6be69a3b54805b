#include "tests/support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "starduel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(File(name), std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

int RunOnMachine(const std::function<void()>& body, const HL_Options& options) {
  return HL_Run(options, [&body] {
    body();
    return 0;
  });
}

int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    text.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeJxv(std::string_view magic, std::uint8_t frames, std::uint16_t width,
                    std::uint16_t height, const std::string& pixels) {
  std::string file(1024, '\0');
  file.replace(0, magic.size(), magic);
  file[5] = static_cast<char>(frames);
  file[6] = static_cast<char>(width & 0xFF);
  file[7] = static_cast<char>(width >> 8);
  file[8] = static_cast<char>(height & 0xFF);
  file[9] = static_cast<char>(height >> 8);
  return file + pixels;
}
