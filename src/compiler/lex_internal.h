// lex_internal.h — state shared by the tokenizer, the input layer and the
// preprocessor.  Not for use outside src/compiler/lex*.cpp, preprocess.cpp,
// predefines.cpp and compile_msg.cpp.
#pragma once

#include <cstddef>

namespace lexi {

// The byte that marks the end of a file in the input; a source byte 0xFF
// therefore ends the file too.
constexpr int LEX_EOF = 0xFF;

constexpr size_t READ_SIZE = 1024;      // one read from a source file
constexpr size_t DEFMAX = 10000;        // room for pushed-back text
constexpr size_t CHUNK_SIZE = 10020;    // a chained pushback buffer
constexpr size_t MAX_PUSHBACK = 9989;   // longest text pushed back at once
constexpr int MAX_CHUNKS = 64;          // chained buffers alive at once
constexpr int MAXLINE = 1024;           // yytext
constexpr int YYTEXT_LIMIT = 1019;      // accumulation limit in yytext
constexpr int MAX_INCLUDE_DEPTH = 32;
constexpr int INC_NAME_LIMIT = 925;
constexpr int NSIZE = 256;              // macro names
constexpr int MLEN = 4096;              // macro texts
constexpr int NARGS = 25;               // macro arguments (24 usable)
constexpr size_t ARG_SPACE = 10000;     // collected macro arguments
constexpr size_t EXPAND_SPACE = 10000;  // one expanded macro call
constexpr int EXPANDMAX = 25000;        // expansions per source line
constexpr int TEXT_BLOCK_MAX = 2 * 4096;

// One source of input characters: a file being read, or a chained buffer of
// pushed-back text.  Frames form a stack; the lexer reads from the top one.
// Each frame's readable text ends in a NUL sentinel at `limit`: for a file,
// the byte after the last complete line read so far (the byte it displaced
// is kept in `saved_byte`); for a chained buffer, its last byte.
struct input_frame {
  input_frame *prev;
  char *mem;
  size_t cap;
  char *saved_outp;  // read position while a frame above is active
  char *limit;
  char saved_byte;
  char *data_end;    // files: end of the bytes read
  int fd;            // files: the descriptor; -1 for a chained buffer
  bool eof;          // files: everything has been read
};

extern char *outp;
extern input_frame *cur_frame;
extern int num_chunks;

// Slow path of lgetc: a NUL was read at outp[-1].
int slow_getc();
inline int lgetc() {
  unsigned char c = static_cast<unsigned char>(*outp++);
  if (c) return c;
  return slow_getc();
}
// Only directly after an lgetc that returned a real character.
inline void lungetc() { outp--; }
inline int lpeekc() {
  int c = lgetc();
  lungetc();
  return c;
}

// Pushes `text` back in front of the read position.
void add_input(const char *text, size_t len);
void add_input(const char *text);

// Opens a file frame for `fd` on top of the stack.
void push_file_frame(int fd);
// Pops the top file frame (and any chained buffers above it), closing fd.
void pop_file_frame();
// Drops every frame.
void drop_all_frames();

// The text of the error context after a message (see compile_msg.h).
void error_context(char *buf, size_t size);

// Shared with preprocess.cpp.
extern char yytext[MAXLINE + 8];
extern int nexpands;
extern bool at_line_start;  // the next character begins a line
bool is_ident_start(int c);
bool is_ident_char(int c);

// Preprocessor entry points used by the tokenizer.
// Handles a directive; the '#' has been read.  Leaves the line's newline
// unread.
void handle_directive();
// If `name` is a macro, expands it (pushes the expansion back) and returns
// true.  A function-like macro without '(' gives an error and false.
bool expand_macro(const char *name);
bool is_macro(const char *name);
// End of the current file's frame: returns true when an include ended and
// lexing goes on in the includer.
bool end_of_include();
// End of the main file: reports open conditionals.
void check_open_conditionals();

// Current absolute line for node records.
int absolute_line();

}  // namespace lexi

namespace lexi {

// Macro flags.
constexpr int DEF_IS_UNDEFINED = 1;
constexpr int DEF_IS_PREDEF = 2;
// Enters a macro (nargs -1 for an object-like one); `text` is the stored
// form (parameters already written as @A, @B, ...).
void add_define(const char *name, int nargs, const char *text, int flags);
// True when `name` is a defined (or undefined-by-#undef) macro of any kind.
bool macro_exists(const char *name, bool *predefined);

}  // namespace lexi
