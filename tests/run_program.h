#pragma once
// Runs a built program as a separate process and collects its exit status and what it
// prints: the one process runner of the program-level tests (POSIX only).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

struct ProgramOutcome {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in the folder `cwd` and returns its exit status with its
// standard output and standard error, which are kept in a scratch folder of their own.
inline ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& cwd = "/") {
  const TempDir scratch;
  const std::string outPath = scratch.file("stdout.txt");
  const std::string errPath = scratch.file("stderr.txt");
  std::vector<std::string> words = {program};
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
  ProgramOutcome outcome;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = scratch.read("stdout.txt");
  outcome.err = scratch.read("stderr.txt");
  return outcome;
}
