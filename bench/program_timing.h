// The codec benchmarks' reference programs: the wall time of one run of an
// installed tool doing the same work as the codec beside it, and the
// seconds of a steady-clock span.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#include <chrono>
#include <string>
#include <vector>

namespace program_timing {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 0 when the program cannot be started.
inline double TimeProgram(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status;
  waitpid(pid, &status, 0);
  return Seconds(Clock::now() - start);
}

}  // namespace program_timing
