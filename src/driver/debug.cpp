// debug.cpp — the debug log and the last-resort exit.
//
// The log lives at "<log directory>/<debug log file>" (or ".../debug.log")
// relative to the mudlib directory.  It is opened afresh for every message
// so that a crash loses nothing: truncated by the first message of a run,
// appended to by the later ones.  Every message also goes to standard error.
#include "driver/debug.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/lex.h"
#include "driver/config.h"
#include "interpreter/call.h"
#include "interpreter/errors.h"
#include "interpreter/frame.h"
#include "objects/master.h"
#include "objects/object.h"

namespace {

// 0: the log has not been opened yet in this run; 1: it has (append from now
// on); 2: standard output has been reopened onto the log because no
// descriptor was left, and messages go there.
int append_state = 0;
char log_path[1024];
bool log_failure_reported = false;
bool in_fatal = false;

void compute_log_path() {
  const char *dir = config_str[CFG_LOG_DIR] ? config_str[CFG_LOG_DIR] : "";
  const char *file = config_str[CFG_DEBUG_LOG_FILE] ? config_str[CFG_DEBUG_LOG_FILE] : "";
  char path[sizeof log_path];
  if (*file)
    std::snprintf(path, sizeof path, "%s/%s", dir, file);
  else
    std::snprintf(path, sizeof path, "%s/debug.log", dir);
  // Paths in the configuration are mudlib paths; the driver runs inside the
  // mudlib directory.
  const char *p = path;
  while (*p == '/') p++;
  std::snprintf(log_path, sizeof log_path, "%s", p);
}

// Out of descriptors: standard output gives its descriptor to the log.
// freopen cannot do this (it opens the new file before it lets go of the
// old descriptor, and on failure it has closed the stream all the same), so
// descriptor 1 is closed first, which makes it the lowest free one for the
// open.  Descriptor 1 stays in use whatever happens: if the log cannot be
// opened after all, it holds /dev/null, never a later connection's socket.
bool stdout_onto_log(bool append) {
  // Under a limit of one descriptor, 1 could not be opened again.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur <= STDOUT_FILENO) return false;
  std::fflush(stdout);
  ::close(STDOUT_FILENO);
  int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(log_path, flags, 0666);
  bool ok = fd >= 0;
  if (!ok) fd = ::open("/dev/null", O_WRONLY);
  if (fd > STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  std::clearerr(stdout);
  return ok;
}

// The stream to write this message to, or null when the log cannot be
// opened (the message then reaches standard error only).
FILE *open_log() {
  if (!log_path[0]) compute_log_path();
  if (append_state == 2) return stdout;
  // Until the log has been opened once it is truncated, so a run never
  // appends to an older run's log.
  const char *mode = append_state ? "a" : "w";
  FILE *fp = std::fopen(log_path, mode);
  if (!fp && (errno == ENFILE || errno == EMFILE) && stdout_onto_log(append_state != 0)) {
    append_state = 2;
    return stdout;
  }
  if (!fp) {
    if (!log_failure_reported) {
      std::fprintf(stderr, "Cannot write the debug log %s: %s\n", log_path, std::strerror(errno));
      log_failure_reported = true;
    }
    return nullptr;
  }
  log_failure_reported = false;
  append_state = 1;
  return fp;
}

}  // namespace

void debug_message(const char *fmt, ...) {
  int saved_errno = errno;
  FILE *fp = open_log();
  va_list ap;
  va_start(ap, fmt);
  if (fp) {
    va_list copy;
    va_copy(copy, ap);
    std::vfprintf(fp, fmt, copy);
    va_end(copy);
    std::fflush(fp);
  }
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fflush(stderr);
  if (fp && fp != stdout) std::fclose(fp);
  errno = saved_errno;
}

void fatal(const char *fmt, ...) {
  if (in_fatal) {
    debug_message("Fatal error while shutting down.  Aborting.\n");
  } else {
    in_fatal = true;
    char msg[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    debug_message("******** FATAL ERROR: %s\nVelmor driver attempting to exit gracefully.\n", msg);
    if (compiler_busy())
      debug_message("(occured during compilation of %s at line %d)\n", current_file ? current_file : "",
                    current_line);
    if (current_object && current_object->name) debug_message("(current object was /%s)\n", current_object->name);
    dump_trace();
    // The domain and author statistics are saved here once they exist.
    if (master_ob) {
      master_crash(msg, command_giver, current_object);
      debug_message("crash() in master called successfully.  Aborting.\n");
    }
  }
  // The default actions, so that abort() ends the process with a core image
  // instead of coming back through our own handlers.
  std::signal(SIGABRT, SIG_DFL);
  std::signal(SIGILL, SIG_DFL);
  std::abort();
}
