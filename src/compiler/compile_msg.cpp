// compile_msg.cpp — formatting and delivery of compile errors and warnings.
#include "compiler/compile_msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "compiler/frontend_hooks.h"
#include "compiler/lex.h"
#include "compiler/lex_internal.h"
#include "driver/debug.h"

int num_parse_error = 0;
bool parser_has_lookahead = true;

namespace {

bool fatal_flag = false;
compile_message_sink sink = nullptr;

void deliver(const char *text) {
  const char *file = current_file ? current_file : "";
  if (sink) {
    sink(file, text);
  } else {
    debug_message("%s", text);
  }
}

// "%s line %d: <prefix><message>" plus the newline or the error context.
void report(const char *prefix, const char *message) {
  char msg[2048];
  // The "%s" keeps a percent sign in the message literal; text beyond 2047 characters is cut.
  snprintf(msg, sizeof msg, "%s", message);
  char tail[64];
  if (pragmas & PRAGMA_ERROR_CONTEXT) {
    size_t len = strlen(msg);
    if (len && msg[len - 1] == '\n') msg[len - 1] = 0;
    char ctx[32];
    lexi::error_context(ctx, sizeof ctx);
    snprintf(tail, sizeof tail, "%s%s\n", parser_has_lookahead ? " before " : " around ", ctx);
  } else {
    snprintf(tail, sizeof tail, "\n");
  }
  char line[2200];
  snprintf(line, sizeof line, "%s line %d: %s%s%s", current_file ? current_file : "", current_line, prefix, msg,
           tail);
  deliver(line);
}

}  // namespace

compile_message_sink set_compile_message_sink(compile_message_sink s) {
  compile_message_sink old = sink;
  sink = s;
  return old;
}

void yyerror(const char *message) {
  // The first errors matter; the rest are usually consequences.
  if (current_function_context) current_function_context->num_parameters = -1;
  // A seventh error stops here, so it is neither delivered nor passed to frontend_count_error, and
  // the count stays at six.
  if (num_parse_error >= MAX_REPORTED_ERRORS) return;
  num_parse_error++;
  report("", message);
  frontend_count_error(current_file ? current_file : "");
}

void yywarn(const char *message) {
  if (!(pragmas & PRAGMA_WARNINGS)) return;
  report("Warning: ", message);
}

void lexerror(const char *message) {
  yyerror(message);
  // Set even when yyerror dropped the message at the limit.
  fatal_flag = true;
}

void yyerrorp(const char *format) {
  char buf[256];
  snprintf(buf, sizeof buf, format, '#');
  lexerror(buf);
}

void yyerrorf(const char *fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  yyerror(buf);
}

void yywarnf(const char *fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  yywarn(buf);
}

void reset_compile_errors() {
  num_parse_error = 0;
  fatal_flag = false;
  parser_has_lookahead = true;
}

bool lex_fatal_error() { return fatal_flag; }
