// lex.cpp — the tokenizer: characters to tokens for the parser.
//
// yylex reads through the input layer (lex_input.cpp) and hands directives
// and macro names to the preprocessor (preprocess.cpp).  Texts of
// identifiers and strings go to the scratch area.
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/lex_internal.h"
#include "compiler/scratchpad.h"
#include "values/arith.h"

// Turns characters into tokens, one per yylex call, with the token's value left in yylval. Blanks,
// newlines, comments and directives produce no token and send yylex round its loop again. Macros
// work through the input: the expansion is pushed back, the helper returns 0 and yylex reads on
// from the new text. Function pointers nest on a stack of contexts, and `$n` raises the parameter
// count of the topmost one. End of file is put back by whoever meets it, so that the callers see
// it too.
marl_semval yylval;
int pragmas = PRAGMA_SAVE_BINARY;
int current_line = 0;
int current_line_base = 0;
int current_line_saved = 0;
int total_lines = 0;
char *current_file = nullptr;
int current_file_id = 0;

function_context_t function_context_stack[MAX_FUNCTION_DEPTH];
function_context_t *current_function_context = nullptr;
// Index of the top context; -1 means the stack is empty, and current_function_context is then
// null.
int last_function_context = -1;

using namespace lexi;

namespace lexi {

char yytext[MAXLINE + 8];
int nexpands = 0;
// Starts true so that a '#' as the very first character counts as a directive.
bool at_line_start = true;

bool is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(int c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

int absolute_line() { return current_line + current_line_base; }

}  // namespace lexi

// Returns false with an error when the stack is full, and the caller must then not pop. Slots are
// reused, so each field is reset here.
bool push_function_context(int num_parameters) {
  if (last_function_context == MAX_FUNCTION_DEPTH - 1) {
    lexerror("Function pointers nested too deep.");
    return false;
  }
  function_context_t *c = &function_context_stack[++last_function_context];
  c->values_list = nullptr;
  c->num_values = 0;
  c->num_locals = 0;
  c->bindable = 0;
  c->num_parameters = num_parameters;
  current_function_context = c;
  return true;
}

void pop_function_context() {
  if (last_function_context < 0) return;
  last_function_context--;
  current_function_context = last_function_context >= 0 ? &function_context_stack[last_function_context] : nullptr;
}

namespace {

// Newline is left out on purpose: it has to pass through new_line to be counted.
inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
inline int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// To be called once for each newline that is consumed for good. A newline that is put back must
// not be counted, or the line number would run ahead.
void new_line() {
  current_line++;
  total_lines++;
  nexpands = 0;
}

// Skips a /* */ comment whose opening has been read.
void skip_block_comment() {
  for (;;) {
    int c = lgetc();
    if (c == LEX_EOF) {
      lungetc();
      lexerror("End of file in a comment");
      return;
    }
    if (c == '\n') {
      new_line();
    } else if (c == '*') {
      if (lpeekc() == '/') {
        lgetc();
        return;
      }
    } else if (c == '/') {
      if (lpeekc() == '*') yywarn("/* found in comment.");
    }
  }
}

void skip_line_comment() {
  for (;;) {
    int c = lgetc();
    if (c == '\n' || c == LEX_EOF) {
      // The newline goes back so that yylex counts it and sets at_line_start for a directive on
      // the next line.
      lungetc();
      return;
    }
  }
}

// Reads the escape after a backslash.  `in_string` picks the messages.
// Returns the character value (an escape may well give 255, the same byte as
// LEX_EOF), or ESCAPE_AT_EOF when the input ended after the backslash;
// *dropped is set for a backslash-newline inside a string.
constexpr int ESCAPE_AT_EOF = -1;

int read_escape(bool in_string, bool *dropped) {
  *dropped = false;
  int c = lgetc();
  switch (c) {
    case 'n': return 10;
    case 't': return 9;
    case 'r': return 13;
    case 'b': return 8;
    case 'a': return 7;
    case 'e': return 27;
    case '"': case '\'': case '\\': return c;
    case '\n':
      new_line();
      if (in_string) *dropped = true;
      return 10;
    case LEX_EOF:
      lungetc();
      return ESCAPE_AT_EOF;
    case 'x': {
      int v = 0, digits = 0;
      for (;;) {
        int d = hex_value(lpeekc());
        if (d < 0) break;
        lgetc();
        digits++;
        // Stops growing once past 0xffff, so a long run of digits cannot overflow, yet the value
        // stays above 255 and is rejected below. Normal case: \x41 gives 4 * 16 + 1 = 65.
        if (v <= 0xffff) v = v * 16 + d;
      }
      if (!digits) {
        yywarn("\\x must be followed by a valid hex value; interpreting as 'x' instead.");
        return 'x';
      }
      if (v > 255) {
        yywarn("Illegal character constant.");
        return 'x';
      }
      return v;
    }
    default:
      if (c >= '0' && c <= '7') {
        int v = c - '0';
        // At most three octal digits in all: \101 gives 65, while \777 gives 511 and is refused.
        for (int i = 0; i < 2; i++) {
          int d = lpeekc();
          if (d < '0' || d > '7') break;
          lgetc();
          v = v * 8 + (d - '0');
        }
        if (v > 255) {
          yywarn(in_string ? "Illegal character constant in string." : "Illegal character constant.");
          return 'x';
        }
        return v;
      }
      yywarn("Unknown \\ escape.");
      return c;
  }
}

int lex_char_constant() {
  int c = lgetc();
  int value;
  if (c == '\\') {
    bool dropped;
    value = read_escape(false, &dropped);
    if (value == ESCAPE_AT_EOF) value = 0;
  } else {
    if (c == '\n') new_line();
    if (c == LEX_EOF) {
      lungetc();
      c = 0;
    }
    value = c;
  }
  if (lgetc() != '\'') {
    // What stands in place of the closing quote goes back, so that it is lexed as the next token.
    lungetc();
    yyerror("Illegal character constant");
    value = 0;
  }
  yylval.number = value;
  return L_NUMBER;
}

constexpr int MAX_STRING_LITERAL = 1022;

int lex_string() {
  char buf[MAX_STRING_LITERAL + 2];
  int len = 0;
  bool too_long = false;
  for (;;) {
    int c = lgetc();
    if (c == '"') break;
    if (c == LEX_EOF) {
      lungetc();
      lexerror("End of file in string");
      return -1;
    }
    if (c == '\n') {
      new_line();
    } else if (c == '\\') {
      bool dropped;
      c = read_escape(true, &dropped);
      // A backslash at the end of a line joins the two lines, while a plain newline in the literal
      // is kept as a character.
      if (dropped) continue;
      // The end of file was put back, so the next round reads it again and reports it.
      if (c == ESCAPE_AT_EOF) continue;
    }
    // Reading goes on to the closing quote even when the buffer is full, otherwise the rest of the
    // literal would be lexed as code. The error is given once and the first 1022 characters are
    // kept.
    if (len >= MAX_STRING_LITERAL) {
      if (!too_long) yyerror("String too long");
      too_long = true;
      continue;
    }
    buf[len++] = static_cast<char>(c);
  }
  // The length is passed along because an escape such as \0 can put a zero byte in the middle.
  yylval.string = scratch_copy(buf, static_cast<size_t>(len));
  return L_STRING;
}

int lex_number(int first) {
  int c;
  if (first == '0' && (lpeekc() == 'x' || lpeekc() == 'X')) {
    lgetc();
    int32_t v = 0;
    while ((c = hex_value(lpeekc())) >= 0) {
      lgetc();
      // Uses the marl_arith helpers because overflow of a plain signed int is undefined in C++.
      // 0x1f gives 1 * 16 + 15 = 31, and "0x" without digits gives 0.
      v = marl_arith::add(marl_arith::shl(v, 4), c);
    }
    yylval.number = v;
    return L_NUMBER;
  }
  std::string text(1, static_cast<char>(first));
  bool real = false;
  for (;;) {
    c = lgetc();
    if (c >= '0' && c <= '9') {
      text += static_cast<char>(c);
    } else if (c == '.' && !real) {
      if (lpeekc() == '.') {
        // 1..5: the number ends and both dots go back for RANGE.
        add_input(".", 1);
        break;
      }
      // Later dots no longer match the branch above, so "1.2.3" yields 1.2 and leaves ".3" in the
      // input.
      real = true;
      text += '.';
    } else {
      lungetc();
      break;
    }
  }
  if (real) {
    yylval.real = static_cast<float>(strtod(text.c_str(), nullptr));
    return L_REAL;
  }
  int32_t v = 0;
  // A leading zero does not mean octal: "010" gives 10.
  for (char d : text) v = marl_arith::add(marl_arith::mul(v, 10), d - '0');
  yylval.number = v;
  return L_NUMBER;
}

// Reads an identifier that starts with `first` into yytext, joining parts
// around "##".
void read_identifier(int first) {
  int len = 0;
  bool reported = false, pasted = false;
  int c = first;
  for (;;) {
    // Characters past the limit are read and dropped, so the next token starts after the whole
    // name, and the error appears once.
    if (len < YYTEXT_LIMIT) {
      yytext[len++] = static_cast<char>(c);
    } else if (!reported) {
      yyerror(pasted ? "Pasted token is too long" : "Line too long");
      reported = true;
    }
    c = lgetc();
    if (is_ident_char(c)) continue;
    if (c == '#') {
      if (lpeekc() == '#') {
        pasted = true;
        lgetc();
        c = lgetc();
        // "a##b" becomes "ab". If no identifier character follows directly, the "##" is swallowed
        // and the name ends there.
        if (is_ident_char(c)) continue;
        lungetc();
        break;
      }
      yyerror("Single '#' in identifier -- use '##' for token pasting");
      // After the error the parts are joined anyway, so "a#b" also yields "ab".
      c = lgetc();
      if (is_ident_char(c)) continue;
      lungetc();
      break;
    }
    lungetc();
    break;
  }
  yytext[len] = 0;
}

// Text and array blocks.  The '@' has been read.
int lex_block() {
  bool array = false;
  if (lpeekc() == '@') {
    lgetc();
    array = true;
  }
  std::string term;
  int c;
  while (is_ident_char(c = lgetc())) term += static_cast<char>(c);
  lungetc();
  if (term.empty()) {
    yyerror("Illegal terminator");
    return -2;  // nothing to return; lex on
  }
  // The rest of the opening line is ignored.
  while ((c = lgetc()) != '\n') {
    if (c == LEX_EOF) {
      lungetc();
      lexerror(array ? "End of file in array block" : "End of file in text block");
      return -1;
    }
  }
  new_line();
  std::string lines;       // text block: the string's text
  std::string converted;   // array block: the literals
  size_t length = 2;       // as quoted text: the two quotes
  bool first_line = true;
  for (;;) {
    // Does this line start with the terminator word?
    size_t matched = 0;
    while (matched < term.size()) {
      c = lgetc();
      if (c != static_cast<unsigned char>(term[matched])) {
        lungetc();
        break;
      }
      matched++;
    }
    // The word has to end here too: with the terminator END, a line "ENDING" is content. What
    // follows the terminator on its line stays in the input, so "END;" still delivers the
    // semicolon.
    if (matched == term.size() && !is_ident_char(lpeekc())) break;
    // Puts back the part of the terminator that did match: for END and the line "ENough", "EN" has
    // been consumed and must start the line.
    std::string line(term, 0, matched);
    for (;;) {
      c = lgetc();
      if (c == LEX_EOF) {
        lungetc();
        lexerror(array ? "End of file in array block" : "End of file in text block");
        return -1;
      }
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    new_line();
    // Counts the size the text would have as a quoted literal. An array line a"b counts 4 for its
    // characters and 3 for quotes and comma, 7 in all.
    for (char ch : line) length += (ch == '"' || ch == '\\') ? 2 : 1;
    if (array) {
      length += 3;  // the quotes and the comma
      if (!first_line) converted += ',';
      converted += '"';
      for (char ch : line) {
        if (ch == '"' || ch == '\\') converted += '\\';
        converted += ch;
      }
      converted += '"';
    } else {
      length += 2;  // the "\n"
      lines += line;
      lines += '\n';
    }
    first_line = false;
    if (length > static_cast<size_t>(TEXT_BLOCK_MAX)) {
      lexerror(array ? "Array block exceeded maximum length" : "Text block exceeded maximum length");
      return -1;
    }
  }
  if (array) {
    // The returned token stands for the opening "({", so the literals and the closing "})" are
    // pushed back as if written in the source. The lines a and b become "a","b"}) and an empty
    // block just }).
    converted += "})";
    add_input(converted.data(), converted.size());
    return L_ARRAY_OPEN;
  }
  yylval.string = scratch_copy(lines.data(), lines.size());
  return L_STRING;
}

// Returns the zero-based number: $3 gives 2 and raises the context's parameter count to at least
// 3. Errors still return a token, with the number forced into 0 to 255.
int lex_parameter() {
  int64_t n = 0;
  while (lpeekc() >= '0' && lpeekc() <= '9') {
    int d = lgetc() - '0';
    // Further digits are read but ignored, so the value cannot overflow and still fails the range
    // test.
    if (n < 100000) n = n * 10 + d;
  }
  function_context_t *ctx = current_function_context;
  // A count of -1 or -2 is a marker for a context in which `$n` is not allowed, not a number of
  // parameters.
  if (!ctx || ctx->num_parameters == -1) {
    yyerror("$var illegal outside of function pointer.");
  } else if (ctx->num_parameters == -2) {
    yyerror("$var illegal inside anonymous function pointer.");
  } else if (n < 1) {
    yyerror("In function parameter $num, num must be >= 1.");
  } else if (n > 255) {
    // The count is kept in one byte: $256 would wrap to none.
    yyerror("only 256 parameters allowed.");
  } else if (n > ctx->num_parameters) {
    ctx->num_parameters = static_cast<int>(n);
  }
  if (n < 1) n = 1;
  if (n > 256) n = 256;
  yylval.number = static_cast<int32_t>(n - 1);
  return L_PARAMETER;
}

// After "(:": a function name token, or a new function pointer context.
// Returns 0 when a macro was expanded and lexing must start again.
int lex_function_open() {
  int c;
  while (is_blank(c = lgetc())) {
  }
  // The character goes back before the test, since the expression case needs it as the start of
  // the next token.
  lungetc();
  if (!is_ident_start(c)) {
    if (!push_function_context(0)) return -1;
    return L_FUNCTION_OPEN;
  }
  lgetc();
  read_identifier(c);
  std::string name = yytext;
  if (is_macro(name.c_str())) {
    if (expand_macro(name.c_str())) {
      // Goes in after the expansion and so stands in front of it; the next round meets "(:" again,
      // followed by the expanded text.
      add_input("(:", 2);
      return 0;
    }
  }
  ident_hash_elem *ihe = lookup_ident(name.c_str());
  if (ihe && !(ihe->token & IHE_RESWORD)) {
    while (is_blank(c = lgetc())) {
    }
    lungetc();
    bool colon = false;
    if (c == ':') {
      lgetc();
      // A single colon is taken as the start of ":)", whereas "::" belongs to an inherited call.
      // The colon that was read goes back in both cases.
      colon = lpeekc() != ':';
      add_input(":", 1);
    }
    if (colon || c == ',') {
      int kind = 0, index = 0;
      // The order is that of scope: a local hides a global, which hides a function, then a
      // simul_efun, then an efun.
      if (ihe->dn.local_num >= 0) {
        kind = FP_KIND_LOCAL, index = ihe->dn.local_num;
      } else if (ihe->dn.global_num >= 0) {
        kind = FP_KIND_GLOBAL, index = ihe->dn.global_num;
      } else if (ihe->dn.function_num >= 0) {
        kind = FP_KIND_FUNCTION, index = ihe->dn.function_num;
      } else if (ihe->dn.simul_num >= 0) {
        kind = FP_KIND_SIMUL, index = ihe->dn.simul_num;
      } else if (ihe->dn.efun_num >= 0) {
        kind = FP_KIND_EFUN, index = ihe->dn.efun_num;
      }
      bool variable = kind == FP_KIND_LOCAL || kind == FP_KIND_GLOBAL;
      // A variable qualifies just in the form (: x :). Followed by a comma it begins an
      // expression, while a function name may have bound arguments after it, as in (: foo, 1 :).
      if (kind && (colon || !variable)) {
        // The kind sits in the low byte and the index above it, so index 3 gives 768 plus the
        // kind.
        yylval.number = index * 256 + kind;
        return L_FUNCTION_NAME;
      }
    }
  }
  // The name goes back to the input to be lexed again within the new context.
  add_input(name.data(), name.size());
  if (!push_function_context(0)) return -1;
  return L_FUNCTION_OPEN;
}

int lex_identifier(int first) {
  read_identifier(first);
  if (is_macro(yytext)) {
    // Keeps the name apart from yytext, in case expand_macro overwrites it, and restores it when
    // nothing was expanded.
    std::string name = yytext;
    if (expand_macro(name.c_str())) return 0;
    strcpy(yytext, name.c_str());
  }
  ident_hash_elem *ihe = lookup_ident(yytext);
  if (ihe) {
    if (ihe->token & IHE_RESWORD) {
      int tok = ihe->token & IHE_TOKEN_MASK;
      yylval.number = ihe->sem_value;
      // 0 already tells yylex that a macro was expanded, so a reserved word without a token needs
      // a code of its own, which yylex turns into 0.
      return tok == 0 ? -3 : tok;  // asm: end of input for the parser
    }
    yylval.ihe = ihe;
    return L_DEFINED_NAME;
  }
  // Copied because the next identifier overwrites yytext.
  yylval.string = scratch_copy(yytext);
  return L_IDENTIFIER;
}

}  // namespace

int yylex() {
  for (;;) {
    // Tested before each read, so that after a fatal error further calls return -1 without
    // touching the input.
    if (lex_fatal_error()) return -1;
    int c = lgetc();
    // Cleared by any character, blanks included, so '#' introduces a directive just in the first
    // column; elsewhere it is returned as a plain character.
    bool line_start = at_line_start;
    at_line_start = false;
    switch (c) {
      case LEX_EOF:
        lungetc();
        // At the end of an included file, lexing resumes in the file that included it. The check
        // for open conditionals waits for the outermost end.
        if (end_of_include()) continue;
        check_open_conditionals();
        return -1;
      case '\n':
        new_line();
        at_line_start = true;
        continue;
      case ' ': case '\t': case '\v': case '\f': case '\r':
        continue;
      case '#':
        if (line_start) {
          handle_directive();
          continue;
        }
        return '#';
      case '/':
        c = lgetc();
        if (c == '*') {
          skip_block_comment();
          continue;
        }
        if (c == '/') {
          skip_line_comment();
          continue;
        }
        if (c == '=') {
          yylval.number = LOP_DIV_EQ;
          return L_ASSIGN;
        }
        lungetc();
        return '/';
      case '!':
        if (lpeekc() == '=') {
          lgetc();
          return L_NE;
        }
        return L_NOT;
      case '=':
        if (lpeekc() == '=') {
          lgetc();
          return L_EQ;
        }
        yylval.number = LOP_ASSIGN;
        return L_ASSIGN;
      case '+':
      case '-':
      case '*':
      case '%':
      case '&':
      case '|':
      case '^': {
        int n = lpeekc();
        if (n == '=') {
          lgetc();
          static const int ops[] = {LOP_ADD_EQ, LOP_SUB_EQ, LOP_MULT_EQ, LOP_MOD_EQ, LOP_AND_EQ, LOP_OR_EQ, LOP_XOR_EQ};
          static const char chars[] = "+-*%&|^";
          // The two arrays run in parallel: '%' is at position 3 in `chars` and so selects
          // LOP_MOD_EQ.
          yylval.number = ops[strchr(chars, c) - chars];
          return L_ASSIGN;
        }
        if (c == '+' && n == '+') return lgetc(), L_INC;
        if (c == '-' && n == '-') return lgetc(), L_DEC;
        if (c == '-' && n == '>') return lgetc(), L_ARROW;
        if (c == '&' && n == '&') return lgetc(), L_LAND;
        if (c == '|' && n == '|') return lgetc(), L_LOR;
        return c;
      }
      case '<':
        c = lpeekc();
        if (c == '<') {
          lgetc();
          if (lpeekc() == '=') {
            lgetc();
            yylval.number = LOP_LSH_EQ;
            return L_ASSIGN;
          }
          return L_LSH;
        }
        if (c == '=') {
          lgetc();
          yylval.number = LOP_LE;
          return L_ORDER;
        }
        // Returned as its own character, unlike "<=", ">" and ">=", which share L_ORDER and are
        // told apart by yylval.
        return '<';
      case '>':
        c = lpeekc();
        if (c == '>') {
          lgetc();
          if (lpeekc() == '=') {
            lgetc();
            yylval.number = LOP_RSH_EQ;
            return L_ASSIGN;
          }
          return L_RSH;
        }
        if (c == '=') {
          lgetc();
          yylval.number = LOP_GE;
          return L_ORDER;
        }
        yylval.number = LOP_GT;
        return L_ORDER;
      case ':':
        if (lpeekc() == ':') {
          lgetc();
          return L_COLON_COLON;
        }
        return ':';
      case '.':
        if (lpeekc() == '.') {
          lgetc();
          if (lpeekc() == '.') {
            lgetc();
            return L_DOT_DOT_DOT;
          }
          return L_RANGE;
        }
        return '.';
      case '(': {
        c = lpeekc();
        if (c == '{') {
          lgetc();
          return L_ARRAY_OPEN;
        }
        if (c == '[') {
          lgetc();
          return L_MAPPING_OPEN;
        }
        if (c == ':') {
          lgetc();
          // "(::" is a parenthesis before an inherited call such as (::create()), not a function
          // pointer. The first colon goes back to join the second, which was merely peeked at.
          if (lpeekc() == ':') {
            add_input(":", 1);
            return '(';
          }
          int t = lex_function_open();
          if (t == 0) continue;
          return t;
        }
        return '(';
      }
      case '$':
        if (lpeekc() >= '0' && lpeekc() <= '9') return lex_parameter();
        return '$';
      case '\'':
        return lex_char_constant();
      case '"':
        return lex_string();
      case '@': {
        int t = lex_block();
        if (t == -2) continue;
        return t;
      }
      case '?': case '~': case ';': case ')': case ',': case '{': case '}': case '[': case ']':
        return c;
      default:
        if (c >= '0' && c <= '9') return lex_number(c);
        if (is_ident_start(c)) {
          int t = lex_identifier(c);
          if (t == 0) continue;
          if (t == -3) return 0;
          return t;
        }
        return c;  // not a token: the parser reports it
    }
  }
}
