// Runs a piece of code in a forked child and reports how the child ended and
// the exact bytes it wrote to standard output and standard error.
#ifndef QDXC_TESTS_SUPPORT_CHILDPROCESS_H
#define QDXC_TESTS_SUPPORT_CHILDPROCESS_H

#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;    // ended through exit/_exit
  int exitStatus = -1;    // valid when exited
  bool signaled = false;  // ended by a signal
  int signal = 0;         // valid when signaled
  std::string out;        // standard output bytes
  std::string err;        // standard error bytes
};

// Runs body in a child process. When body returns, the child flushes its
// streams and exits with status 0.
ChildResult RunInChild(const std::function<void()>& body);

#endif
