// Tracer detection through /proc and the process's standard streams.
#include "platform/debugger.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantrel::platform {

bool isDebuggerAttached() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return attached;
}

namespace {

// Runs write with SIGPIPE held back in this thread and drops a SIGPIPE it raised: a standard
// stream whose reader has gone (a closed pipe) loses the text, but never ends the process,
// which leaves with its own exit code as always. The disposition stays as it was, so
// programs started later see the default.
template <typename Write>
void withoutBrokenPipeSignal(Write write) {
  sigset_t pipeOnly;
  sigset_t previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  write();
  sigset_t pendingAfter;
  sigpending(&pendingAfter);
  if (!alreadyPending && sigismember(&pendingAfter, SIGPIPE) == 1) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void writeStandardError(const char* text) {
  withoutBrokenPipeSignal([text] {
    std::fputs(text, stderr);
    std::fflush(stderr);
  });
}

void writeStandardOutput(const char* text) {
  withoutBrokenPipeSignal([text] {
    std::fputs(text, stdout);
    std::fflush(stdout);
  });
}

void exitProcess(int code) {
  // The C library flushes its streams once more on the way out; held back for good here, a
  // SIGPIPE from a stream whose reader is gone cannot replace the exit code.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace vantrel::platform
