// The relay as a child process for the tests: started on a free port of
// 127.0.0.1, its log lines read from its standard output.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct RelayProcess {
  // Starts the relay with extra options; port stays 0 when it did not start.
  explicit RelayProcess(const std::string& program, const std::vector<std::string>& extra = {}) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      std::vector<std::string> args = {program, "--listen", "127.0.0.1", "--port", "0"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    out = fdopen(pipeEnds[0], "r");
    const std::string first = Line();
    const auto colon = first.rfind(':');
    if (first.rfind("listening on ws://127.0.0.1:", 0) == 0 && colon != std::string::npos) {
      port = static_cast<std::uint16_t>(std::atoi(first.c_str() + colon + 1));
    }
  }
  ~RelayProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out != nullptr) std::fclose(out);
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  // The next line of its log, without the end of line (empty at its end).
  std::string Line() {
    std::string line;
    for (int c = 0; out != nullptr && (c = std::fgetc(out)) != EOF && c != '\n';) {
      line += static_cast<char>(c);
    }
    return line;
  }

  pid_t pid = -1;
  std::uint16_t port = 0;
  std::FILE* out = nullptr;
};
