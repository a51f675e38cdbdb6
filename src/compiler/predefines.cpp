// predefines.cpp — the macros that describe this driver to Marl code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/lex.h"
#include "compiler/lex_internal.h"
#include "driver/config.h"
#include "driver/debug.h"
#include "driver/predefs.h"

#ifndef VELMOR_VERSION
// Used when the build sets no version. The text holds no Marl quotes of its own; quoted() adds
// them when __VERSION__ is entered.
#define VELMOR_VERSION "unknown"
#endif
#ifndef VELMOR_CONFIG_DIR
#define VELMOR_CONFIG_DIR "/usr/local/etc/velmor"
#endif

using namespace lexi;

namespace {

// The build's compile-time options, in table order.  Each text keeps its
// leading blank; an option without a value is a single blank.
struct option_def {
  const char *name;
  const char *text;
};

// Joined by literal concatenation, so VELMOR_CONFIG_DIR must be a string literal. The added quotes
// make the macro expand to a Marl string. Nothing is escaped here, unlike in quoted(), so the path
// must hold no quote or backslash.
#define QUOTED_CONFIG_DIR "\"" VELMOR_CONFIG_DIR "\""

// Texts are entered exactly as written, so a string value carries its own escaped quotes, as
// __SAVE_EXTENSION__ does. A repeated name keeps its first text and logs a message.
const option_def option_defs[] = {
    {"__PACKAGE_UIDS__", " "},
    {"__CFG_MAX_LOCAL_VARIABLES__", " 50"},
    {"__CALLOUT_HANDLES__", " "},
    {"__SAVE_EXTENSION__", " \".o\""},
    {"__DEFAULT_PRAGMAS__", " PRAGMA_SAVE_BINARY"},
    {"__CONFIG_FILE_DIR__", " " QUOTED_CONFIG_DIR},
    {"__HEARTBEAT_INTERVAL__", " 2000000"},
    {"__SYSMALLOC__", " "},
    {"__RESTRICTED_ED__", " "},
    {"__ARRAY_STATS__", " "},
    {"__AUTO_TRUST_BACKBONE__", " "},
    {"__SMALL_STRING_SIZE__", " 100"},
    {"__HEART_BEAT_CHUNK__", " 32"},
    {"__PACKAGE_CONTRIB__", " "},
    {"__RECEIVE_SNOOP__", " "},
    {"__OLD_ED__", " "},
    {"__CACHE_STATS__", " "},
    {"__LARGE_STRING_SIZE__", " 1000"},
    {"__APPLY_CACHE_BITS__", " 11"},
    {"__BINARIES__", " "},
    {"__STRING_STATS__", " "},
    {"__NO_ANSI__", " "},
    {"__CFG_MAX_CALL_DEPTH__", " 50"},
    {"__LOG_CATCHES__", " "},
    {"__CHECK_MEMORY__", " "},
    {"__MAX_SAVE_SVALUE_DEPTH__", " 25"},
    {"__MUDLIB_ERROR_HANDLER__", " "},
    {"__CFG_EVALUATOR_STACK_SIZE__", " 1000"},
    {"__CALLOUT_CYCLE_SIZE__", " 32"},
    {"__MARL_TO_C__", " "},
    {"__PACKAGE_SOCKETS__", " "},
    {"__CFG_LIVING_HASH_SIZE__", " 256"},
    {"__THIS_PLAYER_IN_CALL_OUT__", " "},
    {"__NONINTERACTIVE_STDERR_WRITE__", " "},
    {"___OPTIONS_H___", " "},
    {"__MESSAGE_BUFFER_SIZE__", " 4096"},
    {"__STRIP_BEFORE_PROCESS_INPUT__", " "},
    {"__NEXT_MALLOC_DEBUG__", " "},
    {"__AUTO_SETEUID__", " "},
    {"__TRAP_CRASHES__", " "},
    {"__LARGEST_PRINTABLE_STRING__", " 10240"},
    {"__PACKAGE_DEVELOP__", " "},
    {"__COMMAND_BUF_SIZE__", " 2000"},
    {"__CFG_COMPILER_STACK_SIZE__", " 200"},
    {"__PACKAGE_MATH__", " "},
    {"__PACKAGE_MUDLIB_STATS__", " "},
};

// A string literal of `text`, quotes and backslashes escaped.
std::string quoted(const char *text) {
  // Null gives an empty literal, so an unset name still expands to a string. The text a"b\c
  // becomes "a\"b\\c".
  std::string q = "\"";
  for (const char *p = text ? text : ""; *p; p++) {
    if (*p == '"' || *p == '\\') q += '\\';
    q += *p;
  }
  return q + "\"";
}

// The first predefinition of a name wins: a later one is logged and dropped, and start-up goes on.
// The -1 makes each of these macros object-like.
void predefine(const char *name, const char *text) {
  bool predefined = false;
  if (macro_exists(name, &predefined) && predefined) {
    debug_message("Illegal to redefine predefined value: %s\n", name);
    return;
  }
  add_define(name, -1, text, DEF_IS_PREDEF);
}

[[noreturn]] void startup_failure(const char *message) {
  fprintf(stderr, "%s\n", message);
  exit(-1);
}

// One -D definition: "NAME=VALUE" (the value's printable characters) or
// "NAME" alone.
void add_command_line_define(const char *flag) {
  // Splits at the first '=', so A=B=C defines A as B=C. Parameters are not parsed: F(x)=1 has the
  // name F(x).
  const char *eq = strchr(flag, '=');
  std::string name = eq ? std::string(flag, static_cast<size_t>(eq - flag)) : std::string(flag);
  // The longest name accepted is 255 characters; 256 ends the driver.
  if (name.size() >= static_cast<size_t>(NSIZE)) startup_failure("NSIZE exceeded");
  std::string value;
  if (eq) {
    // Copying stops at the first character outside blank to tilde and drops the rest, so a tab
    // ends the value. The closing NUL fails the same test, which is why there is no separate end
    // check.
    for (const char *p = eq + 1; *p >= ' ' && *p <= '~'; p++) value += *p;
  }
  if (value.size() >= static_cast<size_t>(MLEN)) startup_failure("MLEN exceeded");
  if (name.empty()) return;
  // FOO and FOO= both get a single blank, the same text as a table option without a value.
  predefine(name.c_str(), eq && !value.empty() ? value.c_str() : " ");
}

}  // namespace

// Reads the port and mud name from the configuration, so that must be loaded first.
void add_predefines() {
  predefine("VELMOR", "");
  predefine("__VERSION__", quoted(VELMOR_VERSION).c_str());
  predefine("__PORT__", std::to_string(config_int[CFG_PORT_NUMBER]).c_str());
  for (const option_def &o : option_defs) predefine(o.name, o.text);
  predefine("__ARCH__", "\"Linux\"");
  predefine("__COMPILER__", "\"gcc\"");
  predefine("__OPTIMIZATION__", "\"-O2 -fomit-frame-pointer -fstrength-reduce\"");
  predefine("MUD_NAME", quoted(config_str[CFG_MUD_NAME]).c_str());
  predefine("HAS_ED", "");
  predefine("HAS_PRINTF", "");
  predefine("HAS_RUSAGE", "");
  // Runs last, so a -D flag cannot replace a macro entered above; among flags with the same name,
  // the earliest in the list wins.
  for (marl_predef *p = marl_predefs; p; p = p->next) add_command_line_define(p->flag);
}
