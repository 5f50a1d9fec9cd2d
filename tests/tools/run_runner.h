// Runs primo64a-headless with a command line, as a script would.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace primo {

struct Result {
  int status = -1;
  std::string out;  // stdout and stderr together
};

inline Result RunRunner(const std::string& arguments) {
  Result result;
  const std::string command = std::string(PRIMO_RUNNER) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace primo
