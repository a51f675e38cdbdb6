// compile_msg.h — how compile errors and warnings leave the compiler.
//
// Every message of the lexer, the parser and the grammar actions goes
// through yyerror or yywarn, which format "%s line %d: %s" (warnings
// "%s line %d: Warning: %s") with the current file and line, and hand the
// text to the compile message sink: the master's log_error apply once the
// master is plugged in, the debug log until then.  Only the first 6 errors
// of a compile are reported and counted.  Nothing here raises error().
#pragma once

constexpr int MAX_REPORTED_ERRORS = 6;

// Errors of the current compile (stops at MAX_REPORTED_ERRORS).
extern int num_parse_error;
// Set by the parser: false while it has no lookahead token, which makes the
// error context read " around " instead of " before ".
extern bool parser_has_lookahead;

// Receives each formatted message: `file` is the file the message is about
// (without a leading slash), `text` the full line ending in a newline.
using compile_message_sink = void (*)(const char *file, const char *text);
// Installs `sink` (null restores the debug log); returns the previous one.
compile_message_sink set_compile_message_sink(compile_message_sink sink);

// A compile error in the current file at the current line.
void yyerror(const char *message);
// A warning; shown only under #pragma warnings.
void yywarn(const char *message);
// yyerror, then every further yylex() returns end of input.
void lexerror(const char *message);
// `format` contains "%c", which becomes '#'; fatal like lexerror.
void yyerrorp(const char *format);
// printf-style conveniences over yyerror/yywarn.
void yyerrorf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void yywarnf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Resets the error count and the fatal flag (start of a compile).
void reset_compile_errors();
// True after a fatal lexical error in this compile.
bool lex_fatal_error();
