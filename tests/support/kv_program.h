// Runs a program of the run tree (Kelvarne) as a child process for the
// acceptance tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;     // the child's exit code; -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, or 0
  bool timedOut = false; // killed after the time limit
  std::string output;    // standard output and standard error together
};

struct ProgramOptions {
  std::string workDir;               // current directory of the child ("" = ours)
  std::string input;                 // written to its standard input, which is then closed
  std::vector<std::string> env;      // extra "NAME=value" entries
  int timeoutSeconds = 60;
  std::function<void(int pid)> started;  // called with the child's process id once it runs
  bool stacksOnTimeout = true;       // a run that times out adds its threads' stacks to the output
};

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const ProgramOptions& options);

// The run tree's Kelvarne.
std::string KelvarnePath();

// Makes a folder a user directory from which the run tree's program finds
// its own data the way it does when started in the run tree: Data and Defs
// link to the run tree's folders.
void LinkRunData(const std::string& userDir);

// The whole text of a file, or "" when it cannot be read.
std::string ReadTextFile(const std::string& path);
