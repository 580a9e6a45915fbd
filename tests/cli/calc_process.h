#pragma once
// Runs the built vorlamm-calc (VORLAMM_CALC) as a separate process and collects what it
// prints and its exit status.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

struct CalcOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs vorlamm-calc with `arguments` in the folder `cwd`.
inline CalcOutcome runCalcProcess(const std::vector<std::string>& arguments, const std::string& cwd) {
  const TempDir scratch;  // for standard output and error
  const std::string outPath = scratch.file("stdout.txt");
  const std::string errPath = scratch.file("stderr.txt");
  std::vector<std::string> words = {VORLAMM_CALC};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  CalcOutcome outcome;
  const int spawned = posix_spawn(&pid, VORLAMM_CALC, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  outcome.out = read(outPath);
  outcome.err = read(errPath);
  return outcome;
}
