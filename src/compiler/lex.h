// lex.h — the Marl tokenizer and preprocessor: the compiler's front door.
//
// Owns: the input buffers of the file being compiled and its includes, the
// macro table, the conditional and include stacks, the pragmas, the line
// bookkeeping and the stack of function pointer contexts.  The identifier
// table has its own header (ident.h); compile messages are in compile_msg.h.
//
// Flow: start_new_file(fd) opens a compile, yylex() is called once per token
// by the parser, end_new_file() closes everything the compile opened.  A
// fatal lexical error (lexerror) makes every further yylex() return -1, the
// end of input.  None of these calls raises error(); every failure is a
// compile error reported through yyerror/yywarn.
#pragma once

#include <cstdint>

struct ident_hash_elem;
struct parse_node;

// Token numbers shared with the parser.  The grammar declares the same
// numbers; a static check there keeps the two lists equal.
enum lex_token : int {
  L_STRING = 258,
  L_NUMBER = 259,
  L_REAL = 260,
  L_BASIC_TYPE = 261,
  L_TYPE_MODIFIER = 262,
  L_DEFINED_NAME = 263,
  L_IDENTIFIER = 264,
  L_EFUN = 265,
  L_INC = 266,
  L_DEC = 267,
  L_ASSIGN = 268,
  L_LAND = 269,
  L_LOR = 270,
  L_LSH = 271,
  L_RSH = 272,
  L_ORDER = 273,
  L_NOT = 274,
  L_IF = 275,
  L_ELSE = 276,
  L_SWITCH = 277,
  L_CASE = 278,
  L_DEFAULT = 279,
  L_RANGE = 280,
  L_DOT_DOT_DOT = 281,
  L_WHILE = 282,
  L_DO = 283,
  L_FOR = 284,
  L_FOREACH = 285,
  L_IN = 286,
  L_BREAK = 287,
  L_CONTINUE = 288,
  L_RETURN = 289,
  L_ARROW = 290,
  L_INHERIT = 291,
  L_COLON_COLON = 292,
  L_ARRAY_OPEN = 293,
  L_MAPPING_OPEN = 294,
  L_FUNCTION_OPEN = 295,
  L_FUNCTION_NAME = 296,
  L_SSCANF = 297,
  L_CATCH = 298,
  L_PARSE_COMMAND = 299,
  L_TIME_EXPRESSION = 300,
  L_CLASS = 301,
  L_NEW = 302,
  L_PARAMETER = 303,
  L_EQ = 305,
  L_NE = 306,
};

// Operator values carried by ASSIGN and ORDER tokens: the instruction
// numbers are fixed by the instruction table; the lexer only needs to tell
// them apart, so it hands out these codes and the back end maps them.
enum lex_opcode : int {
  LOP_ASSIGN = 1,
  LOP_ADD_EQ,
  LOP_SUB_EQ,
  LOP_MULT_EQ,
  LOP_DIV_EQ,
  LOP_MOD_EQ,
  LOP_AND_EQ,
  LOP_OR_EQ,
  LOP_XOR_EQ,
  LOP_LSH_EQ,
  LOP_RSH_EQ,
  LOP_LE,
  LOP_GE,
  LOP_GT,
};

// Kinds of a FUNCTION_NAME token (value = index * 256 + kind).
enum {
  FP_KIND_FUNCTION = 2,
  FP_KIND_EFUN = 3,
  FP_KIND_SIMUL = 4,
  FP_KIND_GLOBAL = 6,
  FP_KIND_LOCAL = 7,
};

// A parser stack entry: the value proper and the auxiliary small integer
// (element counts, local counts, flag words).
struct marl_semval {
  union {
    int32_t number;
    float real;
    char *string;  // scratch-area text
    ident_hash_elem *ihe;
    parse_node *node;
    void *ptr;
  };
  int32_t aux;
};

extern marl_semval yylval;

// Pragma bits (reset to PRAGMA_SAVE_BINARY at the start of every file).
enum {
  PRAGMA_STRICT_TYPES = 0x01,
  PRAGMA_WARNINGS = 0x02,
  PRAGMA_SAVE_TYPES = 0x04,
  PRAGMA_SAVE_BINARY = 0x08,
  PRAGMA_ERROR_CONTEXT = 0x20,
};
extern int pragmas;

// Line bookkeeping.  The absolute line is current_line + current_line_base.
extern int current_line;
extern int current_line_base;
extern int current_line_saved;
extern int total_lines;
extern char *current_file;  // shared string, without a leading slash
extern int current_file_id;

// ---- function pointer contexts ----
constexpr int MAX_FUNCTION_DEPTH = 10;
struct function_context_t {
  parse_node *values_list;  // the $(...) expressions, built by the grammar
  int num_values;
  int num_locals;           // uses of locals inside (:...:)
  int bindable;             // FP_CTX_USES_OBJECT when the object is used
  int num_parameters;       // highest $n, -2 anonymous function, -1 none
};
constexpr int FP_CTX_USES_OBJECT = 64;
extern function_context_t function_context_stack[MAX_FUNCTION_DEPTH];
extern function_context_t *current_function_context;  // null when none
extern int last_function_context;                     // depth - 1

// Opens a context with the given num_parameters (0 for (: :), -2 for an
// anonymous function).  Returns false (after "Function pointers nested too
// deep.") when 10 are open already.
bool push_function_context(int num_parameters);
void pop_function_context();

// ---- lifecycle ----
// Splits the configured include directories (':'-separated).  Start-up
// failures print to standard error and exit.
void set_inc_list(const char *dirs);
// Starts lexing the open file `fd` named `name` (no leading slash; the
// lexer keeps a shared reference).  Closes `fd` in end_new_file.
void start_new_file(int fd, const char *name);
void end_new_file();
// Next token; -1 at end of input and after a fatal lexical error.
int yylex();

// ---- predefined macros ----
// Fills the macro table with the driver's predefined macros and the -D list.
void add_predefines();
// Drops every macro, predefined ones included (driver shutdown, tests).
void free_all_defines();
// The replacement text of a defined macro, or null (tests and #echo users).
const char *lookup_define_text(const char *name, int *nargs = nullptr);

// ---- simul_efun names ----
// A permanent identifier with the simul_efun bit (called when the simul_efun
// object is loaded).
void add_simul_efun_ident(const char *name, int index);

// One segment of the file table: `lines` lines of file number `file_id`.
struct lex_file_segment {
  int lines;
  int file_id;
};
// The segments recorded for the current compile, in order.
int lex_num_file_segments();
const lex_file_segment *lex_file_segments();
// Included file names of this compile (for the program cache), in order.
int lex_num_included_files();
const char *lex_included_file(int i);
