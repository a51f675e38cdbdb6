// preprocess.cpp — directives, macros, conditional compilation and includes.
//
// Directives are recognised by the tokenizer ('#' as the first character of
// a line) and handled here.  Each handler consumes its line up to, not
// including, the newline, so line counting stays in one place (yylex).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compile_msg.h"
#include "compiler/frontend_hooks.h"
#include "compiler/lex.h"
#include "compiler/lex_internal.h"
#include "compiler/scratchpad.h"
#include "driver/config.h"
#include "driver/debug.h"
#include "driver/xalloc.h"
#include "values/arith.h"
#include "values/stralloc.h"

using namespace lexi;

namespace {

// ---- the macro table ----

constexpr int DEFHASH = 64;

// One macro, chained in its hash bucket. The entry owns name and exps. nargs is -1 for a macro
// without a parameter list and 0 for one defined as F(); otherwise it is the parameter count. For
// nargs >= 0, exps holds the encoded text that handle_define builds.
struct defn {
  defn *next;
  char *name;
  char *exps;
  int flags;
  int nargs;
};
defn *defns[DEFHASH];

// The mask keeps the low bits of the hash, which works as a modulus because DEFHASH is a power of
// two: 64 gives the buckets 0 to 63.
inline unsigned defhash(const char *name) { return whashstr(name, 10) & (DEFHASH - 1); }

// Also returns entries that were #undef'd, since handle_undef keeps them in the chain with a flag.
// Callers that want a live definition go through lookup_define instead.
defn *find_defn(const char *name) {
  for (defn *p = defns[defhash(name)]; p; p = p->next)
    if (strcmp(p->name, name) == 0) return p;
  return nullptr;
}

// A defined (not #undef'd) macro.
defn *lookup_define(const char *name) {
  defn *p = find_defn(name);
  return (p && !(p->flags & DEF_IS_UNDEFINED)) ? p : nullptr;
}

void free_defn(defn *p) {
  free_cstring(p->name);
  free_cstring(p->exps);
  xfree(p);
}

// Drops the file's macros; predefined ones stay unless `all`.
void free_defines(bool all) {
  for (auto &head : defns) {
    // pp points at the link that leads to the current entry, so unlinking the bucket head and
    // unlinking an entry further on are the same assignment. After a removal pp stays put, because
    // *pp already names the following entry.
    defn **pp = &head;
    while (*pp) {
      defn *p = *pp;
      if (all || !(p->flags & DEF_IS_PREDEF)) {
        *pp = p->next;
        free_defn(p);
      } else {
        pp = &p->next;
      }
    }
  }
}

// ---- include search list, include and conditional stacks ----

std::vector<std::string> inc_list;

// What has to be restored when an include ends: the position and identity of the file that holds
// the #include. The reference to that file's name moves in here from current_file and moves back
// on the way out.
struct incstate {
  incstate *next;
  int line;
  char *file;
  int file_id;
  bool resume_at_line_start;  // the global include file, before line 1
};
incstate *inctop = nullptr;
int incnum = 0;

// One open #if, #ifdef or #ifndef, innermost first. The state tells what a following #else or
// #elif at this level means: EXPECT_ELSE lets it open its branch, EXPECT_ENDIF makes it skip ahead
// to #endif.
struct ifstate {
  ifstate *next;
  int state;
};
constexpr int EXPECT_ELSE = 1;   // a false branch was skipped
constexpr int EXPECT_ENDIF = 2;  // a branch has been taken
ifstate *iftop = nullptr;

std::vector<lex_file_segment> segments;
int segment_lines = 0;  // lines recorded in segments so far
// Owned copies of the opened include paths, in the order of opening. They outlive the include
// itself and are freed when the next file starts.
std::vector<char *> included_files;

void push_if(int state) {
  auto *p = static_cast<ifstate *>(xalloc(sizeof(ifstate)));
  p->state = state;
  p->next = iftop;
  iftop = p;
}

// Needs a non-empty stack; callers test iftop first or have just relied on it being set.
void pop_if() {
  ifstate *p = iftop;
  iftop = p->next;
  xfree(p);
}

// Closes the current file segment and starts one at `new_line` of the file
// that lexing goes on in.
void save_file_info_segment(int new_line) {
  int lines = current_line - current_line_saved;
  segments.push_back({lines, current_file_id});
  segment_lines += lines;
  current_line_saved = new_line;
  current_line_base = segment_lines - (new_line - 1);
}

// ---- reading a directive line ----

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Collects the rest of the line with comments removed and continuation
// lines joined; the newline stays unread.  Quoted text keeps its comments.
std::string collect_line() {
  std::string out;
  int quote = 0;
  bool too_long = false;
  for (;;) {
    int c = lgetc();
    if (c == '\n' || c == LEX_EOF) {
      lungetc();
      break;
    }
    // Past the limit the characters are still read but dropped, so the newline is reached and the
    // caller finds the input at the end of the line. The flag keeps the message to one per line.
    if (out.size() > static_cast<size_t>(2 * MLEN)) {
      if (!too_long) yyerror("Line too long");
      too_long = true;
      continue;
    }
    // Tested before the quote handling, so that an escaped quote does not end a string: the
    // backslash and the character after it are copied as a pair. A backslash before a newline
    // vanishes along with it, and the line is counted here because that newline is consumed here.
    if (c == '\\') {
      int n = lgetc();
      if (n == '\n') {
        current_line++;
        total_lines++;
        continue;
      }
      if (n == LEX_EOF) {
        lungetc();
        out += '\\';
        continue;
      }
      out += '\\';
      out += static_cast<char>(n);
      continue;
    }
    if (quote) {
      if (c == quote) quote = 0;
      out += static_cast<char>(c);
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += static_cast<char>(c);
      continue;
    }
    if (c == '/') {
      int n = lpeekc();
      if (n == '*') {
        lgetc();
        for (;;) {
          c = lgetc();
          if (c == LEX_EOF) {
            lungetc();
            lexerror("End of file in a comment");
            return out;
          }
          if (c == '\n') {
            current_line++;
            total_lines++;
          } else if (c == '*' && lpeekc() == '/') {
            lgetc();
            break;
          }
        }
        out += ' ';
        continue;
      }
      if (n == '/') {
        for (;;) {
          c = lgetc();
          if (c == '\n' || c == LEX_EOF) {
            lungetc();
            break;
          }
        }
        break;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Returns s.size() when nothing but blanks is left, so callers must compare the result with the
// size before indexing.
size_t skip_blanks(const std::string &s, size_t i) {
  while (i < s.size() && is_blank(static_cast<unsigned char>(s[i]))) i++;
  return i;
}

std::string trim(const std::string &s) {
  size_t b = skip_blanks(s, 0);
  size_t e = s.size();
  while (e > b && is_blank(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

// Reads a name at s[i]; returns its end.
size_t name_end(const std::string &s, size_t i) {
  while (i < s.size() && is_ident_char(static_cast<unsigned char>(s[i]))) i++;
  // A result equal to the starting index means there was no name; callers use that as their test.
  return i;
}

// ---- #define and #undef ----

void handle_define(const std::string &arg) {
  size_t i = skip_blanks(arg, 0);
  if (i >= arg.size() || !is_ident_start(static_cast<unsigned char>(arg[i]))) {
    yyerror("Illegal # command");
    return;
  }
  size_t e = name_end(arg, i);
  std::string name = arg.substr(i, e - i);
  if (name.size() >= static_cast<size_t>(NSIZE)) {
    yyerror("Name too long");
    return;
  }
  i = e;
  int nargs = -1;
  std::vector<std::string> params;
  // The parenthesis has to touch the name. "F(x) x" takes a parameter, while "F (x)" is a plain
  // macro whose text is "(x)".
  if (i < arg.size() && arg[i] == '(') {
    i++;
    nargs = 0;
    i = skip_blanks(arg, i);
    if (i < arg.size() && arg[i] == ')') {
      i++;
    } else {
      for (;;) {
        i = skip_blanks(arg, i);
        size_t pe = name_end(arg, i);
        if (pe == i) {
          yyerror("Missing ',' in #define parameter list");
          return;
        }
        // At most NARGS - 1 parameters get through, the same limit that collect_args puts on a
        // call.
        if (params.size() >= static_cast<size_t>(NARGS - 1)) {
          yyerror("Too many macro arguments");
          return;
        }
        params.push_back(arg.substr(i, pe - i));
        i = skip_blanks(arg, pe);
        if (i < arg.size() && arg[i] == ')') {
          i++;
          break;
        }
        if (i >= arg.size() || arg[i] != ',') {
          yyerror("Missing ',' in #define parameter list");
          return;
        }
        i++;
      }
      nargs = static_cast<int>(params.size());
    }
  } else if (i < arg.size() && !is_blank(static_cast<unsigned char>(arg[i])) && arg[i] != '\\') {
    yyerror("Illegal macro symbol");
    return;
  }
  std::string body = trim(arg.substr(i));
  std::string text;
  if (nargs < 0) {
    text = body;
  } else {
    // Parameters become @A, @B, ...; a literal @ is doubled.  Quoted text is
    // copied as it stands.
    int quote = 0;
    // Example: for "ADD(x, y) x+y" the body "x+y" is stored as "@A+@B". substitute reverses this
    // coding, so the two must change together. A plain macro skips it and keeps a literal @
    // single, because expand_macro pushes its text back untouched.
    for (size_t k = 0; k < body.size();) {
      unsigned char c = static_cast<unsigned char>(body[k]);
      if (quote) {
        // An escaped pair is stored raw, even when its second character is @. substitute copies
        // such pairs raw as well, so no doubling is needed here.
        if (c == '\\' && k + 1 < body.size()) {
          text += body[k];
          text += body[k + 1];
          k += 2;
          continue;
        }
        if (c == quote) quote = 0;
        // A @ inside quotes must be doubled too, since substitute looks for @ before it considers
        // quoting.
        if (c == '@') text += '@';
        text += static_cast<char>(c);
        k++;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
        text += static_cast<char>(c);
        k++;
        continue;
      }
      if (c == '@') {
        text += "@@";
        k++;
        continue;
      }
      if (is_ident_start(c)) {
        size_t we = name_end(body, k);
        std::string word = body.substr(k, we - k);
        int found = -1;
        // The search runs on after a match, so a parameter name that is listed twice stands for
        // its last position.
        for (size_t p = 0; p < params.size(); p++)
          if (params[p] == word) found = static_cast<int>(p);
        if (found >= 0) {
          text += '@';
          text += static_cast<char>('A' + found);
        } else {
          text += word;
        }
        k = we;
        continue;
      }
      if (c >= '0' && c <= '9') {
        // A number's letters (0x1F) are not parameter names.
        size_t we = name_end(body, k);
        text += body.substr(k, we - k);
        k = we;
        continue;
      }
      text += static_cast<char>(c);
      k++;
    }
  }
  // The limit applies to the encoded text, in which a one-letter parameter takes two characters.
  if (text.size() >= static_cast<size_t>(MLEN)) {
    yyerror("Macro text too long");
    return;
  }
  add_define(name.c_str(), nargs, text.c_str(), 0);
}

void handle_undef(const std::string &arg) {
  size_t i = skip_blanks(arg, 0);
  size_t e = name_end(arg, i);
  if (e == i) {
    yyerror("Illegal # command");
    return;
  }
  defn *p = find_defn(arg.substr(i, e - i).c_str());
  // Undefining an unknown name is accepted silently.
  if (!p) return;
  if (p->flags & DEF_IS_PREDEF) {
    yyerror("Illegal to #undef a predefined value.");
    return;
  }
  // The entry stays in the table, marked. lookup_define then hides it, macro_exists still reports
  // it, and a later add_define reuses it without a redefinition warning.
  p->flags |= DEF_IS_UNDEFINED;
}

// ---- #if expressions ----

// A fatal error inside the evaluator: the message has been reported.
struct cond_abort {};

// The tokens of a condition. CT_BADOP is a single '=', and CT_BADCHAR is a character that starts
// no token.
enum cond_tok {
  CT_END, CT_NUMBER, CT_LPAREN, CT_RPAREN, CT_QUERY, CT_COLON,
  CT_LOR, CT_LAND, CT_OR, CT_XOR, CT_AND, CT_EQ, CT_NE, CT_LT, CT_LE, CT_GT, CT_GE,
  CT_LSH, CT_RSH, CT_PLUS, CT_MINUS, CT_MULT, CT_DIV, CT_MOD, CT_NOT, CT_COMPL,
  CT_BADOP, CT_BADCHAR
};

// Bounds the recursion of unary and expr, which both add to the depth. A nested parenthesis costs
// two levels and a prefix operator one: 499 nested parentheses reach unary at depth 999 and pass,
// while the 500th reaches 1001 and is refused.
constexpr int MAX_COND_DEPTH = 1000;

// Evaluates a condition by precedence climbing, straight from the lexer's input with one token of
// lookahead. expr handles binary operators and ?:, unary handles operands and prefix operators,
// and scan makes the tokens, expanding macros as it meets them. It relies on collect_line having
// removed comments and continuations, which is why scan can take '/' for division at once.
class cond_evaluator {
 public:
  explicit cond_evaluator(bool elif) : elif_(elif) {}

  int32_t run() {
    int32_t v = expr(1, 0);
    return v;
  }

  // Unread token kind (CT_END when the expression used up the line).
  cond_tok pending() {
    cond_tok t = peek();
    return t;
  }

 private:
  bool elif_;
  bool have_peek_ = false;
  cond_tok peek_tok_ = CT_END;
  int32_t peek_val_ = 0;

  // Leaves the evaluator by exception from any depth; eval_condition catches it and clears the
  // rest of the line.
  [[noreturn]] void fatal(const char *fmt) {
    yyerrorp(fmt);
    throw cond_abort{};
  }

  cond_tok peek() {
    if (!have_peek_) {
      peek_tok_ = scan(&peek_val_);
      have_peek_ = true;
    }
    return peek_tok_;
  }
  cond_tok next(int32_t *val) {
    cond_tok t = peek();
    *val = peek_val_;
    have_peek_ = false;
    return t;
  }

  // c is the first digit, already read. Later characters are peeked at before they are taken, so
  // the one that ends the number stays unread. 0x1F gives 1, then 1 * 16 + 15 = 31; 017 gives 1 *
  // 8 + 7 = 15. An 8 or 9 ends an octal number.
  int32_t number(int c) {
    int32_t v = 0;
    if (c == '0') {
      int n = lpeekc();
      if (n == 'x' || n == 'X') {
        lgetc();
        for (;;) {
          n = lpeekc();
          int d = (n >= '0' && n <= '9') ? n - '0' : (n >= 'a' && n <= 'f') ? n - 'a' + 10 : (n >= 'A' && n <= 'F') ? n - 'A' + 10 : -1;
          if (d < 0) break;
          lgetc();
          v = marl_arith::add(marl_arith::shl(v, 4), d);
        }
        return v;
      }
      while ((n = lpeekc()) >= '0' && n <= '7') {
        lgetc();
        v = marl_arith::add(marl_arith::shl(v, 3), n - '0');
      }
      return v;
    }
    v = c - '0';
    int n;
    while ((n = lpeekc()) >= '0' && n <= '9') {
      lgetc();
      v = marl_arith::add(marl_arith::mul(v, 10), n - '0');
    }
    return v;
  }

  cond_tok scan(int32_t *val) {
    for (;;) {
      int c = lgetc();
      while (is_blank(c)) c = lgetc();
      if (c == '\n' || c == LEX_EOF) {
        // The newline goes back, so asking again at the end of the line gives CT_END again and the
        // line is not lost to the caller's count.
        lungetc();
        return CT_END;
      }
      if (c >= '0' && c <= '9') {
        *val = number(c);
        return CT_NUMBER;
      }
      if (is_ident_start(c)) {
        std::string name(1, static_cast<char>(c));
        while (is_ident_char(c = lgetc())) name += static_cast<char>(c);
        lungetc();
        // Tested before the macro lookup, so the name in defined(NAME) is read as a name and not
        // expanded.
        if (name == "defined") {
          *val = defined_operator();
          return CT_NUMBER;
        }
        // A successful expansion pushes the macro's text back into the input, and the loop scans
        // it as if it had been written there; that text may hold several tokens or none. A name
        // that is no macro, or whose expansion is refused, counts as 0.
        if (is_macro(name.c_str())) {
          if (lex_fatal_error()) throw cond_abort{};
          if (expand_macro(name.c_str())) {
            if (lex_fatal_error()) throw cond_abort{};
            continue;
          }
        }
        *val = 0;
        return CT_NUMBER;
      }
      // Two-character operators are told apart by peeking; the helper takes the second character
      // once it is known to belong to the operator.
      int n = lpeekc();
      auto two = [&](cond_tok t) {
        lgetc();
        return t;
      };
      switch (c) {
        case '(': return CT_LPAREN;
        case ')': return CT_RPAREN;
        case '?': return CT_QUERY;
        case ':': return CT_COLON;
        case '|': return n == '|' ? two(CT_LOR) : CT_OR;
        case '&': return n == '&' ? two(CT_LAND) : CT_AND;
        case '^': return CT_XOR;
        case '=': return n == '=' ? two(CT_EQ) : CT_BADOP;
        case '!': return n == '=' ? two(CT_NE) : CT_NOT;
        case '<': return n == '<' ? two(CT_LSH) : n == '=' ? two(CT_LE) : CT_LT;
        case '>': return n == '>' ? two(CT_RSH) : n == '=' ? two(CT_GE) : CT_GT;
        case '+': return CT_PLUS;
        case '-': return CT_MINUS;
        case '*': return CT_MULT;
        case '/': return CT_DIV;
        case '%': return CT_MOD;
        case '~': return CT_COMPL;
        default: return CT_BADCHAR;
      }
    }
  }

  // The parentheses are required. Without '(' the result is 0; without ')' the error is reported
  // and the name read so far is still looked up. A name that was #undef'd counts as not defined.
  int32_t defined_operator() {
    int c = lgetc();
    while (is_blank(c)) c = lgetc();
    if (c != '(') {
      lungetc();
      yyerror("Missing ( in defined");
      return 0;
    }
    c = lgetc();
    while (is_blank(c)) c = lgetc();
    std::string name;
    while (is_ident_char(c)) {
      name += static_cast<char>(c);
      c = lgetc();
    }
    while (is_blank(c)) c = lgetc();
    if (c != ')') {
      lungetc();
      yyerror("Missing ) in defined");
    }
    return lookup_define(name.c_str()) ? 1 : 0;
  }

  // A higher number binds tighter. Zero means the token is no binary operator, which ends the loop
  // in expr; that is how ')', ':' and the end of the line stop an expression.
  static int binary_prec(cond_tok t) {
    switch (t) {
      case CT_QUERY: return 1;
      case CT_LOR: return 2;
      case CT_LAND: return 3;
      case CT_OR: return 4;
      case CT_XOR: return 5;
      case CT_AND: return 6;
      case CT_EQ: case CT_NE: return 7;
      case CT_LT: case CT_LE: case CT_GT: case CT_GE: return 8;
      case CT_LSH: case CT_RSH: return 9;
      case CT_PLUS: case CT_MINUS: return 10;
      case CT_MULT: case CT_DIV: case CT_MOD: return 11;
      default: return 0;
    }
  }

  int32_t unary(int depth) {
    if (depth > MAX_COND_DEPTH) {
      lexerror(elif_ ? "Condition too complex in #elif" : "Condition too complex in #if");
      throw cond_abort{};
    }
    int32_t v;
    cond_tok t = next(&v);
    switch (t) {
      case CT_NUMBER: return v;
      case CT_LPAREN: {
        v = expr(1, depth + 1);
        int32_t dummy;
        // On a mismatch the token stays in the lookahead for the caller to judge, and the value
        // found so far is used.
        if (peek() == CT_RPAREN) {
          next(&dummy);
        } else {
          yyerror("bracket not paired in #if");
        }
        return v;
      }
      case CT_MINUS: return marl_arith::neg(unary(depth + 1));
      case CT_PLUS: return unary(depth + 1);
      case CT_COMPL: return ~unary(depth + 1);
      case CT_NOT: return !unary(depth + 1);
      case CT_END: fatal("missing expression in %cif");
      case CT_BADCHAR: fatal("illegal character in %cif");
      default: fatal("illegal unary operator in %cif");
    }
  }

  // Parses operators of at least min_prec. The right operand is read with prec + 1, so equal
  // operators group to the left: 10 - 3 - 2 takes 3 as the operand, gets 7, then 5. In 1 + 2 * 3
  // the operand is read at level 11, which lets it take in the product 6 and give 7.
  int32_t expr(int min_prec, int depth) {
    int32_t v = unary(depth + 1);
    for (;;) {
      cond_tok op = peek();
      if (op == CT_BADOP || op == CT_NOT || op == CT_COMPL) fatal("illegal operator use in %cif");
      if (op == CT_BADCHAR) fatal("illegal character in %cif");
      int prec = binary_prec(op);
      if (!prec || prec < min_prec) return v;
      int32_t dummy;
      next(&dummy);
      if (op == CT_QUERY) {
        // Both alternatives are evaluated; one is kept.
        int32_t a = expr(1, depth + 1);
        if (peek() != CT_COLON) {
          yyerror("'?' without ':' in #if");
          return a;
        }
        next(&dummy);
        // Level 1 lets the last alternative hold another ?:, so chains group to the right.
        int32_t b = expr(1, depth + 1);
        v = v ? a : b;
        continue;
      }
      // The right side is evaluated even when the left side of && or || already decides the
      // result. A division by zero there therefore ends the whole condition: 0 && 1/0 is an error,
      // not 0.
      int32_t r = expr(prec + 1, depth + 1);
      switch (op) {
        case CT_LOR: v = (v || r) ? 1 : 0; break;
        case CT_LAND: v = (v && r) ? 1 : 0; break;
        case CT_OR: v = v | r; break;
        case CT_XOR: v = v ^ r; break;
        case CT_AND: v = v & r; break;
        case CT_EQ: v = v == r; break;
        case CT_NE: v = v != r; break;
        case CT_LT: v = v < r; break;
        case CT_LE: v = v <= r; break;
        case CT_GT: v = v > r; break;
        case CT_GE: v = v >= r; break;
        case CT_LSH: v = marl_arith::shl(v, r); break;
        case CT_RSH: v = marl_arith::shr(v, r); break;
        case CT_PLUS: v = marl_arith::add(v, r); break;
        case CT_MINUS: v = marl_arith::sub(v, r); break;
        case CT_MULT: v = marl_arith::mul(v, r); break;
        case CT_DIV:
          if (r == 0) fatal("division by 0 in %cif");
          v = marl_arith::idiv(v, r);
          break;
        case CT_MOD:
          if (r == 0) fatal("modulo by 0 in %cif");
          v = marl_arith::imod(v, r);
          break;
        default: break;
      }
    }
  }
};

void skip_rest_of_line() {
  for (;;) {
    int c = lgetc();
    if (c == '\n' || c == LEX_EOF) {
      lungetc();
      return;
    }
  }
}

// Evaluates a pushed-back #if/#elif argument.
bool eval_condition(const std::string &arg, bool elif) {
  // Put in front of the newline that collect_line left unread, so the evaluator sees the condition
  // followed by the end of its line. Macro calls in it can then use the ordinary input functions.
  add_input(arg.data(), arg.size());
  if (lex_fatal_error()) return false;
  cond_evaluator ev(elif);
  // An abort inside run leaves this at 0, so a broken condition counts as false and its branch is
  // skipped.
  int32_t v = 0;
  try {
    v = ev.run();
    if (ev.pending() != CT_END) {
      yyerror(elif ? "Condition too complex in #elif" : "Condition too complex in #if");
    }
  } catch (const cond_abort &) {
  }
  // Tokens may be left over after an error. They have to go before skip_to or the lexer continues
  // at the newline.
  skip_rest_of_line();
  return v != 0;
}

void handle_directive_word(const std::string &word);

// Reads the name of a directive after its '#' (blanks before it skipped);
// the character after the name is left unread.
std::string read_directive_word() {
  int c;
  while (is_blank(c = lgetc())) {
  }
  std::string word;
  while (is_ident_char(c)) {
    word += static_cast<char>(c);
    c = lgetc();
  }
  lungetc();
  return word;
}

// Skips lines up to the matching #else/#elif/#endif (only #endif when
// `endif_only`), then handles that directive.
void skip_to(bool endif_only) {
  // Counts conditionals opened inside the skipped text. Their #else, #elif and #endif belong to
  // them, so the skip stops at level 0 alone.
  int level = 0;
  skip_rest_of_line();
  for (;;) {
    int c = lgetc();
    if (c == LEX_EOF) {
      lungetc();
      lexerror("Unexpected end of file while skipping");
      return;
    }
    // c is the newline ending the previous line.
    current_line++;
    total_lines++;
    // The expansion budget starts anew on a skipped line, so an #elif met here is not charged for
    // what came before it.
    nexpands = 0;
    c = lgetc();
    if (c != '#') {
      lungetc();
      skip_rest_of_line();
      continue;
    }
    std::string word = read_directive_word();
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      level++;
    } else if (word == "endif") {
      if (level == 0) {
        // Handled through the usual path, which pops or changes the top of iftop. A false #elif
        // gets back here through do_if, so a chain of false branches nests these calls.
        handle_directive_word(word);
        return;
      }
      level--;
    } else if ((word == "else" || word == "elif") && level == 0 && !endif_only) {
      handle_directive_word(word);
      return;
    }
    skip_rest_of_line();
  }
}

// The state is pushed before skipping, because the directive that ends the skip acts on the top of
// the stack. On return the input stands at the start of the live text or past the whole
// conditional.
void do_if(bool cond) {
  if (cond) {
    push_if(EXPECT_ENDIF);
  } else {
    push_if(EXPECT_ELSE);
    skip_to(false);
  }
}

// ---- #include ----

bool open_regular(const std::string &path, int *fd_out) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  *fd_out = fd;
  return true;
}

// Resolves `name` against the directory of the current file (a leading '/'
// starts at the mudlib root).  Every "." and ".." is resolved here, so the
// result never leaves the mudlib: a ".." at the root ends the resolution
// with the path built so far.
std::string resolve_include(const std::string &name) {
  // Example: from "d/room/a.c" the name "../std.h" starts with the parts d, room; ".." removes
  // room, and the result is "d/std.h". The result carries no leading slash, even for a name that
  // starts with one.
  std::vector<std::string> parts;
  size_t i = 0;
  if (!name.empty() && name[0] == '/') {
    i = 1;
  } else if (current_file) {
    std::string dir = current_file;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "" : dir.substr(0, slash);
    size_t k = 0;
    while (k <= dir.size() && !dir.empty()) {
      size_t e = dir.find('/', k);
      if (e == std::string::npos) e = dir.size();
      if (e > k) parts.push_back(dir.substr(k, e - k));
      k = e + 1;
    }
  }
  bool stopped = false;
  while (i <= name.size() && !stopped) {
    size_t e = name.find('/', i);
    if (e == std::string::npos) e = name.size();
    std::string part = name.substr(i, e - i);
    i = e + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        // No parts are left at this point, so the result is the empty path, which open_regular
        // refuses.
        stopped = true;
        break;
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); k++) {
    if (k) out += '/';
    out += parts[k];
  }
  return out;
}

// Joins an include directory and a name that holds no "..".
std::string join_path(const std::string &dir, const std::string &name) {
  // Runs of slashes are reduced to one: "include" and "/std.h" give "include/std.h". Dots are not
  // resolved here.
  std::string s = dir + "/" + name;
  std::string out;
  for (char c : s) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

// Tries the current file's directory first, then the include directories in their configured
// order; quotes and angle brackets make no difference. The checks and the search come before any
// change of state, so a failed include leaves lexing where it was.
void open_include(const std::string &name, bool at_file_start) {
  if (name.size() >= static_cast<size_t>(INC_NAME_LIMIT)) {
    yyerror("Include name too long.");
    return;
  }
  if (incnum + 1 >= MAX_INCLUDE_DEPTH) {
    yyerror("Maximum include depth exceeded.");
    return;
  }
  int fd = -1;
  std::string path = resolve_include(name);
  bool found = open_regular(path, &fd);
  // Names with ".." are kept from the directory list because join_path would pass the dots
  // through.
  if (!found && name.find("..") == std::string::npos) {
    for (const std::string &dir : inc_list) {
      path = join_path(dir, name);
      if (open_regular(path, &fd)) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    yyerrorf("Cannot #include %s", name.c_str());
    return;
  }
  // The order matters: the segment and the saved state need the old current_line and
  // current_file_id, so both are taken before the switch to the new file. The outer file's name is
  // not freed, as the incstate now holds it.
  save_file_info_segment(1);
  auto *is = static_cast<incstate *>(xalloc(sizeof(incstate)));
  is->next = inctop;
  is->line = current_line;
  is->file = current_file;
  is->file_id = current_file_id;
  is->resume_at_line_start = at_file_start;
  inctop = is;
  incnum++;
  current_file = make_shared_string(path.c_str());
  current_file_id = frontend_store_file_name(path.c_str());
  included_files.push_back(int_alloc_cstring(path.c_str()));
  current_line = 1;
  push_file_frame(fd);
  at_line_start = true;
}

void handle_include(const std::string &arg, bool at_file_start = false) {
  std::string s = trim(arg);
  if (!s.empty() && is_ident_start(static_cast<unsigned char>(s[0]))) {
    // A macro may supply the file name, as in #include HDR with HDR defined as "std.h" in its
    // quotes. One level is looked up; the macro's own text is not expanded again, and macros with
    // parameters are ignored.
    defn *d = lookup_define(s.substr(0, name_end(s, 0)).c_str());
    if (d && d->nargs == -1) s = trim(d->exps);
  }
  if (s.empty() || (s[0] != '"' && s[0] != '<')) {
    yyerror("Missing leading \" or < in #include");
    return;
  }
  char close = s[0] == '"' ? '"' : '>';
  size_t e = s.find(close, 1);
  if (e == std::string::npos) {
    yyerror("Missing trailing \" or > in #include");
    return;
  }
  open_include(s.substr(1, e - 1), at_file_start);
}

// ---- #pragma ----

void handle_pragma(const std::string &arg) {
  std::string s = trim(arg);
  s = s.substr(0, name_end(s, 0));
  bool clear = false;
  if (s.compare(0, 3, "no_") == 0) {
    clear = true;
    s = s.substr(3);
  }
  // "optimize" has no bit, so it is accepted without a warning and changes nothing, with or
  // without "no_".
  static const struct {
    const char *name;
    int bit;
  } table[] = {
      {"strict_types", PRAGMA_STRICT_TYPES}, {"warnings", PRAGMA_WARNINGS},
      {"save_types", PRAGMA_SAVE_TYPES},     {"save_binary", PRAGMA_SAVE_BINARY},
      {"optimize", 0},                       {"show_error_context", PRAGMA_ERROR_CONTEXT},
  };
  for (const auto &p : table) {
    if (s == p.name) {
      if (clear) {
        pragmas &= ~p.bit;
      } else {
        pragmas |= p.bit;
      }
      return;
    }
  }
  yywarn("Unknown #pragma, ignored.");
}

// The argument is collected first whatever the word is, which removes the rest of the line even
// for #else and #endif. Both the lexer's entry point and skip_to come through here, so
// conditionals behave alike in live and skipped text.
void handle_directive_word(const std::string &word) {
  std::string arg = collect_line();
  if (lex_fatal_error()) return;
  if (word == "define") {
    handle_define(arg);
  } else if (word == "undef") {
    handle_undef(arg);
  } else if (word == "include") {
    handle_include(arg);
  } else if (word == "if") {
    do_if(eval_condition(arg, false));
  } else if (word == "ifdef" || word == "ifndef") {
    size_t i = skip_blanks(arg, 0);
    size_t e = name_end(arg, i);
    if (e == i) {
      yyerror("Illegal # command");
      return;
    }
    bool defined = lookup_define(arg.substr(i, e - i).c_str()) != nullptr;
    do_if(word == "ifdef" ? defined : !defined);
  } else if (word == "elif") {
    if (!iftop) {
      yyerrorp("Unexpected %celif");
    } else if (iftop->state == EXPECT_ELSE) {
      // The old state goes before the new condition pushes its own, so an #if with its #elif parts
      // takes one stack entry and one #endif closes it. When a branch was already taken, the
      // condition is not evaluated at all.
      pop_if();
      do_if(eval_condition(arg, true));
    } else {
      skip_to(true);
    }
  } else if (word == "else") {
    if (!iftop) {
      yyerrorp("Unexpected %celse");
    } else if (iftop->state == EXPECT_ELSE) {
      // The skipped branch was the false one, so the text after #else is live, and a further #else
      // or #elif would be skipped.
      iftop->state = EXPECT_ENDIF;
    } else {
      skip_to(true);
    }
  } else if (word == "endif") {
    if (!iftop) {
      yyerrorp("Unexpected %cendif");
    } else {
      pop_if();
    }
  } else if (word == "echo") {
    debug_message("%s\n", trim(arg).c_str());
  } else if (word == "pragma") {
    handle_pragma(arg);
  } else {
    yyerror("Unrecognised # directive");
  }
}

// ---- macro calls ----

// Collects the arguments of a call of `d`; the '(' has been read.  Returns
// false after an error.
bool collect_args(std::vector<std::string> &args) {
  std::string cur;
  size_t total = 0;
  int depth = 0;
  int quote = 0;
  for (;;) {
    int c = lgetc();
    if (c == LEX_EOF) {
      lungetc();
      lexerror("Unexpected end of file");
      return false;
    }
    // Limits how much text a call with a missing ')' can swallow before it is given up.
    if (++total > ARG_SPACE) {
      lexerror("Macro argument overflow");
      return false;
    }
    if (quote) {
      if (c == '\n') {
        yyerror("Newline in string");
        current_line++;
        total_lines++;
        continue;
      }
      cur += static_cast<char>(c);
      if (c == '\\') {
        int n = lgetc();
        if (n == LEX_EOF) {
          lungetc();
          continue;
        }
        if (n == '\n') {
          current_line++;
          total_lines++;
        }
        cur += static_cast<char>(n);
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        cur += static_cast<char>(c);
        break;
      // Parentheses are what shields a comma. F((1,2)) has one argument, while F({1,2}) has two,
      // "{1" and "2}".
      case '(':
        depth++;
        cur += '(';
        break;
      case ')':
        if (depth == 0) {
          args.push_back(cur);
          return true;
        }
        depth--;
        cur += ')';
        break;
      case ',':
        if (depth == 0) {
          // This comma would be followed by argument number size + 2, so the test refuses the call
          // once more than NARGS - 1 arguments are certain.
          if (args.size() + 1 >= static_cast<size_t>(NARGS - 1)) {
            yyerror("Maximum macro argument count exceeded");
            skip_rest_of_line();
            return false;
          }
          args.push_back(cur);
          cur.clear();
        } else {
          cur += ',';
        }
        break;
      case '\n':
        // The newline is consumed here, so the line must be counted here. The blank keeps words on
        // both sides apart.
        current_line++;
        total_lines++;
        cur += ' ';
        break;
      case '#':
        if (lpeekc() != '#') {
          yyerror("'#' expected");
          break;
        }
        lgetc();
        cur += "##";
        break;
      default:
        cur += static_cast<char>(c);
    }
  }
}

// Substitutes the arguments into a stored macro text.
bool substitute(const defn *d, const std::vector<std::string> &args, std::string &out) {
  // Example: "@A+@B" with the arguments 1 and 2 gives "1+2". Arguments go in as they were written;
  // macros inside them are expanded when the result is read again. The quote state follows the
  // macro's text alone, so a quote inside an argument does not affect it.
  const char *p = d->exps;
  int quote = 0;
  bool after_paste = false;  // blanks after ## go, the argument's too
  while (*p) {
    char c = *p;
    if (c == '@') {
      if (p[1] == '@') {
        out += '@';
        p += 2;
        after_paste = false;
        continue;
      }
      int k = p[1] - 'A';
      if (k >= 0 && k < static_cast<int>(args.size())) {
        const std::string &a = args[static_cast<size_t>(k)];
        size_t from = 0;
        if (after_paste) from = skip_blanks(a, 0);
        out.append(a, from, std::string::npos);
      }
      after_paste = false;
      // A @ at the very end of the text advances by one, so p does not step over the terminator.
      p += p[1] ? 2 : 1;
    } else if (!quote && c == '#' && p[1] == '#') {
      // Token pasting: the neighbours are joined.
      while (!out.empty() && is_blank(static_cast<unsigned char>(out.back()))) out.pop_back();
      // Example: "x ## @A" with the argument " 1" gives "x1". The blank before ## is taken off the
      // output, the one after it is passed over here, and after_paste drops the one in the
      // argument.
      p += 2;
      while (is_blank(static_cast<unsigned char>(*p))) p++;
      after_paste = true;
      continue;
    } else {
      if (quote) {
        if (c == '\\' && p[1]) {
          out += c;
          out += p[1];
          p += 2;
          continue;
        }
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      }
      out += c;
      p++;
      after_paste = false;
    }
    if (out.size() > EXPAND_SPACE) {
      lexerror("Macro expansion overflow");
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- interfaces ----

namespace lexi {

// Both strings are copied. A predefined entry refuses any change; another existing entry takes the
// new text even when a warning is given. Repeating a definition with the same text and nargs is
// silent.
void add_define(const char *name, int nargs, const char *text, int flags) {
  defn *p = find_defn(name);
  if (p) {
    if (p->flags & DEF_IS_PREDEF) {
      yyerror("Illegal to redefine predefined value.");
      return;
    }
    if (!(p->flags & DEF_IS_UNDEFINED) && (p->nargs != nargs || strcmp(p->exps, text) != 0)) {
      yywarnf("redefinition of #define %s\n", name);
    }
    // The old text is freed before the new one is copied, so text must not point into this entry,
    // as a pointer from lookup_define_text would.
    free_cstring(p->exps);
    p->exps = int_alloc_cstring(text);
    p->nargs = nargs;
    // Overwriting the flags also clears DEF_IS_UNDEFINED, which brings an #undef'd name back.
    p->flags = flags;
    return;
  }
  p = static_cast<defn *>(xalloc(sizeof(defn)));
  p->name = int_alloc_cstring(name);
  p->exps = int_alloc_cstring(text);
  p->flags = flags;
  p->nargs = nargs;
  unsigned h = defhash(name);
  p->next = defns[h];
  defns[h] = p;
}

// Counts #undef'd names as existing, unlike is_macro. The predefined pointer may be null.
bool macro_exists(const char *name, bool *predefined) {
  defn *p = find_defn(name);
  if (predefined) *predefined = p && (p->flags & DEF_IS_PREDEF);
  return p != nullptr;
}

bool is_macro(const char *name) { return lookup_define(name) != nullptr; }

// True means the name was used up, even if an error was reported and nothing was pushed back;
// false means the caller must treat it as an ordinary name. The expansion is pushed back as input,
// so macros in it are found when it is read.
bool expand_macro(const char *name) {
  defn *d = lookup_define(name);
  if (!d) return false;
  // A macro that names itself, such as X defined as X, would be pushed back forever; this count is
  // what stops it.
  if (++nexpands > EXPANDMAX) {
    lexerror("Too many macro expansions");
    return true;
  }
  if (d->nargs == -1) {
    add_input(d->exps);
    return true;
  }
  int c;
  // Spaces and tabs may stand before the parenthesis, but a newline may not.
  while ((c = lgetc()) == ' ' || c == '\t') {
  }
  if (c != '(') {
    lungetc();
    yyerror("Missing '(' in macro call");
    return false;
  }
  std::vector<std::string> args;
  if (!collect_args(args)) return true;
  // F() has no arguments rather than one empty one.
  if (d->nargs == 0 && args.size() == 1 && trim(args[0]).empty()) args.clear();
  if (static_cast<int>(args.size()) != d->nargs) {
    yyerror("Wrong number of macro arguments");
    return true;
  }
  std::string out;
  if (!substitute(d, args, out)) return true;
  add_input(out.data(), out.size());
  return true;
}

void handle_directive() { handle_directive_word(read_directive_word()); }

// Returns false at the end of the outermost file, where there is nothing to go back to. The
// segment is closed first, while the line number and file id are still those of the include.
// Lexing then resumes on the line of the #include, whose newline is still unread.
bool end_of_include() {
  if (!inctop) return false;
  incstate *is = inctop;
  save_file_info_segment(is->line);
  pop_file_frame();
  free_string(current_file);
  current_file = is->file;
  current_file_id = is->file_id;
  current_line = is->line;
  inctop = is->next;
  incnum--;
  bool line_start = is->resume_at_line_start;
  xfree(is);
  at_line_start = line_start;
  return true;
}

// One message covers the innermost open conditional; the others are dropped with it, so that none
// carries over into another file.
void check_open_conditionals() {
  if (!iftop) return;
  yyerror(iftop->state == EXPECT_ENDIF ? "Missing #endif" : "Missing #else/#elif");
  while (iftop) pop_if();
}

}  // namespace lexi

void set_inc_list(const char *dirs) {
  if (!dirs || !*dirs) {
    fprintf(stderr, "The config string 'include dirs' must bet set.\n");
    fprintf(stderr, "It should contain a list of all directories to be searched\n");
    fprintf(stderr, "for include files, separated by a ':'.\n");
    exit(-1);
  }
  inc_list.clear();
  std::string s = dirs;
  size_t i = 0;
  while (i <= s.size()) {
    size_t e = s.find(':', i);
    if (e == std::string::npos) e = s.size();
    std::string d = s.substr(i, e - i);
    i = e + 1;
    // These directories are joined to names without resolving dots, so ".." has to be kept out
    // here.
    if (d.find("..") != std::string::npos) {
      fprintf(stderr, "'include dirs' must give paths without any '..'\n");
      exit(-1);
    }
    size_t k = 0;
    while (k < d.size() && d[k] == '/') k++;
    // Leading slashes go, which gives the same root-relative form that resolve_include produces:
    // "/include:/sys" becomes "include" and "sys". Empty pieces and a bare "/" are left out.
    d = d.substr(k);
    if (!d.empty()) inc_list.push_back(d);
  }
}

// Resets the state kept per file, then makes fd the input. Leftover macros go before __FILE__ and
// __DIR__ are defined, and the global include comes last because it needs the current file, the
// line counters and the file's frame in place.
void start_new_file(int fd, const char *name) {
  free_defines(false);
  if (current_file) free_string(current_file);
  current_file = make_shared_string(name);
  current_file_id = 1;
  // "/name" and its directory as string literals.
  std::string q = "\"/";
  for (const char *p = name; *p; p++) {
    if (*p == '"' || *p == '\\') q += '\\';
    q += *p;
  }
  // Cut before the closing quote is added. For "room/a.c" the two texts are "/room/a.c" and
  // "/room/", each in quotes. The leading slash guarantees that rfind finds one.
  std::string dir = q.substr(0, q.rfind('/') + 1);
  q += '"';
  dir += '"';
  // Defined without DEF_IS_PREDEF, so free_defines(false) removes both and the next file can set
  // its own.
  add_define("__FILE__", -1, q.c_str(), 0);
  add_define("__DIR__", -1, dir.c_str(), 0);
  pragmas = PRAGMA_SAVE_BINARY;
  current_line = 1;
  current_line_base = 0;
  current_line_saved = 1;
  nexpands = 0;
  last_function_context = -1;
  current_function_context = nullptr;
  reset_compile_errors();
  segments.clear();
  segment_lines = 0;
  // Freed at the start of a file rather than at the end, so the list can still be read after
  // end_new_file.
  for (char *f : included_files) free_cstring(f);
  included_files.clear();
  drop_all_frames();
  push_file_frame(fd);
  at_line_start = true;
  const char *global = config_str[CFG_GLOBAL_INCLUDE_FILE];
  if (global && *global) {
    std::string g = global;
    if (g[0] != '"' && g[0] != '<') g = "\"" + g + "\"";
    handle_include(g, true);
  }
}

void end_new_file() {
  // Finds work when lexing stopped inside an include; otherwise end_of_include has emptied the
  // stack already. The name of the main file stays in current_file until the next start_new_file
  // releases it.
  while (inctop) {
    incstate *is = inctop;
    pop_file_frame();
    free_string(current_file);
    current_file = is->file;
    current_file_id = is->file_id;
    current_line = is->line;
    inctop = is->next;
    xfree(is);
  }
  incnum = 0;
  while (iftop) pop_if();
  free_defines(false);
  // Closes the last segment, so the segment list covers the text up to the point where lexing
  // stopped.
  save_file_info_segment(current_line);
  drop_all_frames();
  last_function_context = -1;
  current_function_context = nullptr;
  scratch_reset();
}

void free_all_defines() { free_defines(true); }

// The text still belongs to the table and is valid until the macro is redefined or dropped. For a
// macro with parameters it is in the encoded form, with @A for the first one. nargs may be null.
const char *lookup_define_text(const char *name, int *nargs) {
  defn *d = lookup_define(name);
  if (!d) return nullptr;
  if (nargs) *nargs = d->nargs;
  return d->exps;
}

int lex_num_file_segments() { return static_cast<int>(segments.size()); }
// Points into the vector, so it is valid until another segment is added or the list is cleared.
const lex_file_segment *lex_file_segments() { return segments.data(); }
int lex_num_included_files() { return static_cast<int>(included_files.size()); }
// i must lie between 0 and lex_num_included_files() - 1; it is not checked. The string stays owned
// by the list.
const char *lex_included_file(int i) { return included_files[static_cast<size_t>(i)]; }
