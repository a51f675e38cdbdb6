// sprintf.cpp — the formatter (string_print_formatted) and its layouts:
// justification, pad strings, column mode and table mode.
#include "efuns/sprintf.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "driver/xalloc.h"
#include "efuns/value_printer.h"
#include "interpreter/error.h"
#include "values/array.h"
#include "values/held_value.h"
#include "values/number_text.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

namespace {

// ---- errors ----

enum sprintf_error {
  ERR_BUFF_SIZE = 1,
  ERR_TOO_FEW_ARGS = 2,
  ERR_INVALID_STAR = 3,
  ERR_PRES_EXPECTED = 4,
  ERR_INVALID_FORMAT_STR = 5,  // never raised; keeps the numbering
  ERR_INCORRECT_ARG_S = 6,
  ERR_CST_REQUIRES_FS = 7,
  ERR_BAD_INT_TYPE = 8,
  ERR_UNDEFINED_TYPE = 9,
  ERR_UNEXPECTED_EOS = 11,
  ERR_NULL_PS = 12,
  ERR_ARRAY_EXPECTED = 13,
};

const char *error_message(int code) {
  switch (code) {
    case ERR_BUFF_SIZE: return "BUFF_SIZE overflowed...";
    case ERR_TOO_FEW_ARGS: return "More arguments specified than passed.";
    case ERR_INVALID_STAR: return "Incorrect argument type to *.";
    case ERR_PRES_EXPECTED: return "Expected presision not found.";
    case ERR_INCORRECT_ARG_S: return "Incorrect argument to type %%s.";
    case ERR_CST_REQUIRES_FS: return "Column/table mode requires a field size.";
    case ERR_BAD_INT_TYPE: return "!feature - bad integer type!";
    case ERR_UNDEFINED_TYPE: return "!feature - undefined type!";
    case ERR_UNEXPECTED_EOS: return "Unexpected end of format string.";
    case ERR_NULL_PS: return "Null pad string specified.";
    case ERR_ARRAY_EXPECTED: return "Array expected.";
    default: return "undefined error in (s)printf!\n";
  }
}

// The messages are written as formats ("%%" for one percent sign); the
// raised text is what formatting them would give, built here without
// handing any text to printf as a format.
[[noreturn]] void raise_sprintf_error(int code, int cur_arg) {
  char text[200];
  std::snprintf(text, sizeof text, "(s)printf(): %s (arg: %d)\n", error_message(code), cur_arg);
  char *w = text;
  for (const char *r = text; *r; r++) {
    *w++ = *r;
    if (r[0] == '%' && r[1] == '%') r++;
  }
  *w = '\0';
  error("%s", text);
}

// ---- directive description ----

enum conversion { CONV_STRING, CONV_VALUE, CONV_INT, CONV_CHAR, CONV_OCT, CONV_HEX, CONV_HEX_UPPER, CONV_FLOAT };

enum : unsigned {
  F_SPACE = 1,    // ' ': positive numbers get a space
  F_PLUS = 2,     // '+': positive numbers get a plus
  F_LEFT = 4,     // '-'
  F_CENTRE = 8,   // '|'
  F_COLUMN = 16,  // '='
  F_TABLE = 32,   // '#'
  F_ARRAY = 64,   // '@'
};

// A pad string as written in the format (backslashes still in it); a null
// text pads with spaces.
struct pad_string {
  const char *text = nullptr;
  int len = 0;
};

constexpr pad_string SPACES{};
constexpr pad_string ZEROS{"0", 1};

struct directive {
  conversion conv = CONV_STRING;
  char conv_char = 's';
  unsigned flags = 0;
  int fs = 0;    // field size
  int pres = 0;  // precision; 0: none
  pad_string pad;
};

// ---- pending column and table entries ----

struct pending_entry {
  pending_entry *next;
  bool is_table;
  unsigned flags;  // justification
  pad_string pad;  // points into the format, which outlives the call
  int start;       // output column where the directive started
  int fs;
  char *text;      // private copy (a "%O" text dies with its directive)
  // column mode
  const char *pos;  // next character to lay out
  int line_width;
  // table mode
  int lines, rows, cols, col_width, remainder;
  int *line_start;  // lines entries
  int *line_len;    // lines entries
  int *cur;         // cols entries: next line of each column
};

void free_entry(pending_entry *e) {
  xfree(e->text);
  if (e->line_start) xfree(e->line_start);
  xfree(e);
}

class formatter {
 public:
  formatter(const char *format, int argc, const svalue *argv)
      : fmt_(format), argc_(argc), argv_(argv) {
    outbuf_zero(&out_);
    limit_ = max_string_length >= 0 && max_string_length < OUTBUF_MAX ? max_string_length : OUTBUF_MAX;
  }
  ~formatter() {
    outbuf_free(&out_);
    release_temp();
    while (entries_) {
      pending_entry *e = entries_;
      entries_ = e->next;
      free_entry(e);
    }
  }
  formatter(const formatter &) = delete;
  formatter &operator=(const formatter &) = delete;

  char *run();

 private:
  const char *fmt_;
  int argc_;
  const svalue *argv_;
  outbuffer_t out_;
  int limit_;
  int cur_arg_ = -1;
  // Where the current output line starts (just after the last newline), so
  // that the column of the output is known without a scan.
  int line_start_ = 0;
  pending_entry *entries_ = nullptr;
  // A converted text ("%O", a number) owned until its directive is done.
  char *temp_ = nullptr;

  [[noreturn]] void fail(int code) const { raise_sprintf_error(code, cur_arg_); }

  void release_temp() {
    if (temp_) xfree(temp_);
    temp_ = nullptr;
  }

  // ---- output ----

  void reserve(long long n) {
    if (n > 0 && out_.real_size + n > limit_) fail(ERR_BUFF_SIZE);
    if (n > 0) outbuf_extend(&out_, static_cast<int>(n));
  }
  void add_text(const char *s, int n) {
    if (n <= 0) return;
    reserve(n);
    std::memcpy(out_.buffer + out_.real_size, s, static_cast<size_t>(n));
    note_newlines(out_.real_size, n);
    out_.real_size += n;
    out_.buffer[out_.real_size] = '\0';
  }
  // The `n` characters just written at `at` may hold newlines (a "%O" text,
  // a pad string).
  void note_newlines(int at, int n) {
    const void *nl = memrchr(out_.buffer + at, '\n', static_cast<size_t>(n));
    if (nl) line_start_ = static_cast<int>(static_cast<const char *>(nl) - out_.buffer) + 1;
  }
  void add_char(char c) { add_text(&c, 1); }

  // Characters since the last newline of the output.
  int get_curpos() const { return out_.real_size - line_start_; }

  // `n` pad characters: the pad string repeated (a backslash stands for
  // the character after it), or spaces.
  void add_pad(const pad_string &pad, long long n) {
    if (n <= 0) return;
    reserve(n);
    char *w = out_.buffer + out_.real_size;
    if (!pad.text) {
      std::memset(w, ' ', static_cast<size_t>(n));
    } else {
      int i = 0;
      for (long long k = 0; k < n; k++) {
        if (pad.text[i] == '\\' && i + 1 < pad.len) i++;
        w[k] = pad.text[i];
        if (++i >= pad.len) i = 0;
      }
    }
    if (pad.text) note_newlines(out_.real_size, static_cast<int>(n));
    out_.real_size += static_cast<int>(n);
    out_.buffer[out_.real_size] = '\0';
  }

  // `text` justified in a field of `fs`.  Trailing pad only when something
  // follows on the same line (`trailing`); a text as long as the field or
  // longer is written whole.
  void add_justified(const char *text, int len, const pad_string &pad, int fs, unsigned flags, bool trailing) {
    if (len >= fs) {
      add_text(text, len);
      return;
    }
    int extra = fs - len;
    unsigned just = flags & (F_LEFT | F_CENTRE);
    if (just == F_LEFT) {
      add_text(text, len);
      if (trailing) add_pad(pad, extra);
    } else if (just == F_CENTRE) {
      add_pad(pad, extra - extra / 2);
      add_text(text, len);
      if (trailing) add_pad(pad, extra / 2);
    } else {  // right: the default, and what "-" with "|" means
      add_pad(pad, extra);
      add_text(text, len);
    }
  }

  // ---- arguments and directives ----

  const svalue *next_arg() {
    if (++cur_arg_ >= argc_) fail(ERR_TOO_FEW_ARGS);
    return &argv_[cur_arg_];
  }

  size_t parse_directive(size_t i, directive &d, const svalue *&arg);
  void format_one(const directive &d, const svalue *arg, bool trailing);
  void format_text(const directive &d, const char *text, int len, bool trailing);
  void format_number(const directive &d, const svalue *arg, bool trailing);

  // ---- columns and tables ----

  pending_entry *new_entry(const directive &d, const char *text, int len);
  void append_entry(pending_entry *e);
  void start_column(const directive &d, const char *text, int len, bool trailing);
  void start_table(const directive &d, const char *text, int len, bool trailing);
  int add_column(pending_entry *e, bool trailing);
  bool add_table(pending_entry *e, bool trailing);
  void flush_pending(bool format_newline);
};

char *formatter::run() {
  for (size_t i = 0;; i++) {
    char c = fmt_[i];
    if (c == '\n' || c == '\0') {
      if (entries_) {
        flush_pending(c == '\n');
      } else if (c == '\n') {
        add_char('\n');
      }
      if (c == '\0') break;
      continue;
    }
    if (c != '%') {
      add_char(c);
      continue;
    }
    if (fmt_[i + 1] == '%') {
      add_char('%');
      i++;
      continue;
    }
    directive d;
    const svalue *arg = nullptr;
    i = parse_directive(i + 1, d, arg);  // i: the conversion character
    // Something more on this line: trailing pad is written.
    bool line_goes_on = fmt_[i + 1] != '\n' && fmt_[i + 1] != '\0';
    if (d.flags & F_ARRAY) {
      if (arg->type != T_ARRAY) fail(ERR_ARRAY_EXPECTED);
      held_value hold(arg);
      const array_t *a = arg->u.arr;
      for (uint32_t k = 0; k < a->size; k++) format_one(d, &a->item[k], line_goes_on || k + 1 < a->size);
    } else {
      format_one(d, arg, line_goes_on);
    }
  }
  if (!out_.buffer || out_.real_size == 0) return nullptr;
  outbuf_fix(&out_);
  char *result = out_.buffer;
  outbuf_zero(&out_);
  return result;
}

// Reads the modifiers and the conversion of a directive starting at `i`
// (just after the "%").  Takes the directive's argument (and those of any
// "*").  Returns the index of the conversion character.
size_t formatter::parse_directive(size_t i, directive &d, const svalue *&arg) {
  arg = next_arg();
  enum { TO_FS, TO_PRES, TO_BOTH } target = TO_FS;  // where the next number goes
  bool number_expected = false;                    // after "." or ":"
  for (;; i++) {
    char c = fmt_[i];
    if ((c >= '0' && c <= '9') || c == '*') {
      if (c == '0' && target == TO_FS && ((fmt_[i + 1] >= '1' && fmt_[i + 1] <= '9') || fmt_[i + 1] == '*')) {
        d.pad = ZEROS;
        c = fmt_[++i];
      }
      int n;
      if (c == '*') {
        if (arg->type != T_INT) fail(ERR_INVALID_STAR);
        n = arg->u.number < 0 ? 0 : arg->u.number;
        arg = next_arg();
      } else {
        long long v = 0;
        for (; fmt_[i] >= '0' && fmt_[i] <= '9'; i++)
          if (v <= INT_MAX) v = v * 10 + (fmt_[i] - '0');
        i--;
        n = v > INT_MAX ? INT_MAX : static_cast<int>(v);
      }
      if (target == TO_FS || target == TO_BOTH) d.fs = n;
      if (target == TO_PRES || target == TO_BOTH) d.pres = n;
      target = TO_FS;
      number_expected = false;
      continue;
    }
    if (number_expected) fail(ERR_PRES_EXPECTED);
    switch (c) {
      case '.':
        target = TO_PRES;
        number_expected = true;
        break;
      case ':':
        target = TO_BOTH;
        number_expected = true;
        break;
      case ' ': d.flags |= F_SPACE; break;
      case '+': d.flags |= F_PLUS; break;
      case '-': d.flags |= F_LEFT; break;
      case '|': d.flags |= F_CENTRE; break;
      case '=': d.flags |= F_COLUMN; break;
      case '#': d.flags |= F_TABLE; break;
      case '@': d.flags |= F_ARRAY; break;
      case '\'': {
        size_t start = ++i;
        for (; fmt_[i] != '\''; i++) {
          if (!fmt_[i]) fail(ERR_UNEXPECTED_EOS);
          if (fmt_[i] == '\\' && !fmt_[++i]) fail(ERR_UNEXPECTED_EOS);
        }
        if (i == start) fail(ERR_NULL_PS);
        d.pad.text = fmt_ + start;
        d.pad.len = static_cast<int>(i - start);
        break;
      }
      case 's': d.conv = CONV_STRING; d.conv_char = c; return i;
      case 'O': d.conv = CONV_VALUE; d.conv_char = c; return i;
      case 'd':
      case 'i': d.conv = CONV_INT; d.conv_char = c; return i;
      case 'c': d.conv = CONV_CHAR; d.conv_char = c; return i;
      case 'o': d.conv = CONV_OCT; d.conv_char = c; return i;
      case 'x': d.conv = CONV_HEX; d.conv_char = c; return i;
      case 'X': d.conv = CONV_HEX_UPPER; d.conv_char = c; return i;
      case 'f': d.conv = CONV_FLOAT; d.conv_char = c; return i;
      default:  // an unknown character, or the end of the format
        fail(ERR_UNDEFINED_TYPE);
    }
  }
}

void formatter::format_one(const directive &d, const svalue *arg, bool trailing) {
  switch (d.conv) {
    case CONV_VALUE: {
      outbuffer_t text;
      outbuf_zero(&text);
      try {
        svalue_to_string(arg, &text, 0, false, false);
      } catch (...) {
        outbuf_free(&text);
        throw;
      }
      int len = text.real_size;
      release_temp();
      temp_ = static_cast<char *>(xalloc(static_cast<size_t>(len) + 1));
      if (len) std::memcpy(temp_, text.buffer, static_cast<size_t>(len));
      temp_[len] = '\0';
      outbuf_free(&text);
      format_text(d, temp_, len, trailing);
      release_temp();
      return;
    }
    case CONV_STRING:
      if (arg->type == T_STRING) {
        format_text(d, arg->u.const_string, static_cast<int>(svalue_strlen(arg)), trailing);
      } else if (arg->type == T_INT && arg->u.number == 0) {
        format_text(d, "0", 1, trailing);
      } else {
        fail(ERR_INCORRECT_ARG_S);
      }
      return;
    default:
      format_number(d, arg, trailing);
      return;
  }
}

void formatter::format_text(const directive &d, const char *text, int len, bool trailing) {
  if (d.flags & (F_COLUMN | F_TABLE)) {
    if (d.fs == 0) fail(ERR_CST_REQUIRES_FS);
    if (d.flags & F_COLUMN)
      start_column(d, text, len, trailing);
    else
      start_table(d, text, len, trailing);
    return;
  }
  if (d.pres && d.pres < len) len = d.pres;
  add_justified(text, len, d.pad, d.fs, d.flags, trailing);
}

void formatter::format_number(const directive &d, const svalue *arg, bool trailing) {
  bool is_float = d.conv == CONV_FLOAT;
  if (arg->type != (is_float ? T_FLOAT : T_INT))
    error("ERROR: (s)printf(): Incorrect argument type to %%%c.\n", d.conv_char);
  // A precision is a minimum digit count (or decimals): a result longer
  // than the output may hold is refused before it is made.  The character
  // conversion has no precision.
  bool use_pres = d.pres != 0 && d.conv != CONV_CHAR;
  if (use_pres && d.pres > limit_) fail(ERR_BUFF_SIZE);
  unsigned sign = d.flags & (F_SPACE | F_PLUS);
  bool integral = !is_float && d.conv != CONV_CHAR;
  if (integral && !use_pres && (sign == 0 || sign == (F_SPACE | F_PLUS))) {
    // The common case, written here rather than by snprintf (same text):
    // no precision, and no sign flag (both flags at once mean neither).
    char digits[NUMBER_DIGITS_SIZE];
    size_t len = 0;
    uint32_t bits = static_cast<uint32_t>(arg->u.number);
    switch (d.conv) {
      case CONV_INT: len = decimal_text(digits, arg->u.number); break;
      case CONV_OCT: len = unsigned_text(digits, bits, 8); break;
      default: len = unsigned_text(digits, bits, 16, d.conv == CONV_HEX_UPPER); break;
    }
    add_justified(digits, static_cast<int>(len), d.pad, d.fs, d.flags, trailing);
    return;
  }
  char spec[24];
  int k = 0;
  spec[k++] = '%';
  if (sign == F_SPACE) spec[k++] = ' ';
  if (sign == F_PLUS) spec[k++] = '+';
  if (use_pres) k += std::snprintf(spec + k, sizeof spec - k, ".%d", d.pres);
  spec[k++] = d.conv == CONV_INT ? 'd' : d.conv_char;
  spec[k] = '\0';
  double real = is_float ? static_cast<double>(arg->u.real) : 0.0;
  int32_t number = is_float ? 0 : arg->u.number;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = is_float ? std::snprintf(nullptr, 0, spec, real) : std::snprintf(nullptr, 0, spec, number);
  if (n < 0) fail(ERR_BUFF_SIZE);
  release_temp();
  temp_ = static_cast<char *>(xalloc(static_cast<size_t>(n) + 1));
  if (is_float)
    std::snprintf(temp_, static_cast<size_t>(n) + 1, spec, real);
  else
    std::snprintf(temp_, static_cast<size_t>(n) + 1, spec, number);
#pragma GCC diagnostic pop
  // "%c" of 0 would put a NUL into the text; a Marl string holds none.
  int len = static_cast<int>(std::strlen(temp_));
  add_justified(temp_, len, d.pad, d.fs, d.flags, trailing);
  release_temp();
}

// ---- columns and tables ----

pending_entry *formatter::new_entry(const directive &d, const char *text, int len) {
  auto *e = static_cast<pending_entry *>(xalloc(sizeof(pending_entry)));
  *e = pending_entry{};
  e->flags = d.flags;
  e->pad = d.pad;
  e->fs = d.fs;
  e->start = get_curpos();
  e->text = static_cast<char *>(xalloc(static_cast<size_t>(len) + 1));
  if (len) std::memcpy(e->text, text, static_cast<size_t>(len));
  e->text[len] = '\0';
  return e;
}

void formatter::append_entry(pending_entry *e) {
  pending_entry **pp = &entries_;
  while (*pp) pp = &(*pp)->next;
  *pp = e;
}

void formatter::start_column(const directive &d, const char *text, int len, bool trailing) {
  pending_entry *e = new_entry(d, text, len);
  e->pos = e->text;
  e->line_width = (d.pres == 0 || d.pres > d.fs) ? d.fs : d.pres;
  int status;
  try {
    status = add_column(e, trailing);
  } catch (...) {
    free_entry(e);
    throw;
  }
  if (status == 0)
    append_entry(e);
  else
    free_entry(e);
}

// Writes the entry's next column line.  Returns 0 while text remains, 1
// when the column is done, 2 when it is done and its last line ended at a
// newline of the text.
int formatter::add_column(pending_entry *e, bool trailing) {
  const char *p = e->pos;
  int w = e->line_width;
  int i = 0, last_space = -1;
  for (; i < w && p[i] && p[i] != '\n'; i++)
    if (p[i] == ' ') last_space = i;
  int len = i;
  const char *next = p + i;
  bool at_newline = false;
  if (p[i] == '\n') {
    at_newline = true;
    next++;
  } else if (p[i] && p[i] != ' ' && last_space >= 0) {
    // The width ends inside a word: break at the last space instead.
    len = last_space;
    next = p + last_space + 1;
  }
  add_justified(p, len, e->pad, e->fs, e->flags, trailing);
  // A continuation line starts after the spaces at the break, but keeps
  // those that follow a newline of the text.
  if (!at_newline)
    while (*next == ' ') next++;
  e->pos = next;
  if (*next) return 0;
  return at_newline ? 2 : 1;
}

void formatter::start_table(const directive &d, const char *text, int len, bool trailing) {
  // Lines: cut at newlines; a final newline starts no further line.
  int lines = 0, max = 0;
  for (int s = 0; s < len;) {
    int l = 0;
    while (s + l < len && text[s + l] != '\n') l++;
    if (l > max) max = l;
    lines++;
    s += l + 1;
  }
  if (lines == 0) return;
  long long cols, rows;
  if (d.pres == 0) {
    cols = d.fs / (max + 2LL);
    if (cols < 1) cols = 1;
    rows = (lines - 1) / cols + 1;
    if (cols < lines && lines % cols) cols -= (cols - lines % cols) / rows;
  } else {
    cols = d.pres;
    rows = (lines - 1) / cols + 1;
  }
  long long col_width = d.fs / cols, remainder = d.fs % cols;
  if (lines < cols) {
    remainder += (cols - lines) * col_width;
    cols = lines;
  }
  pending_entry *e = new_entry(d, text, len);
  e->is_table = true;
  e->lines = lines;
  e->rows = static_cast<int>(rows);
  e->cols = static_cast<int>(cols);
  e->col_width = static_cast<int>(col_width);
  e->remainder = static_cast<int>(remainder);
  e->line_start = static_cast<int *>(xalloc(sizeof(int) * (2 * static_cast<size_t>(lines) + static_cast<size_t>(cols))));
  e->line_len = e->line_start + lines;
  e->cur = e->line_len + lines;
  for (int s = 0, k = 0; k < lines; k++) {
    int l = 0;
    while (s + l < len && e->text[s + l] != '\n') l++;
    e->line_start[k] = s;
    e->line_len[k] = l;
    s += l + 1;
  }
  for (int j = 0; j < e->cols; j++) e->cur[j] = j * e->rows;
  bool done;
  try {
    done = add_table(e, trailing);
  } catch (...) {
    free_entry(e);
    throw;
  }
  if (done)
    free_entry(e);
  else
    append_entry(e);
}

// Writes the entry's next table row; true when the table is done (its
// first column has no line left).
bool formatter::add_table(pending_entry *e, bool trailing) {
  bool padded = e->pad.text != nullptr;
  auto column_end = [e](int j) {
    long long end = static_cast<long long>(j + 1) * e->rows;
    return end < e->lines ? static_cast<int>(end) : e->lines;
  };
  for (int j = 0; j < e->cols; j++) {
    int idx = e->cur[j];
    if (idx < column_end(j)) {
      int len = e->line_len[idx] < e->col_width ? e->line_len[idx] : e->col_width;
      bool next_has_line = j + 1 < e->cols && e->cur[j + 1] < column_end(j + 1);
      add_justified(e->text + e->line_start[idx], len, e->pad, e->col_width, e->flags,
                    padded || next_has_line || trailing);
      e->cur[j]++;
    } else if (padded) {
      add_pad(e->pad, e->col_width);
    }
  }
  if (padded) add_pad(e->pad, e->remainder);
  return e->cur[0] >= column_end(0);
}

// At a newline of the format (or its end) with entries pending: line after
// line, each entry writes its next line from its own start column, until
// every entry is done.
void formatter::flush_pending(bool format_newline) {
  int column_status = 0;
  while (entries_) {
    add_char('\n');
    for (pending_entry **pp = &entries_; *pp;) {
      pending_entry *e = *pp;
      add_pad(SPACES, e->start - get_curpos());
      bool more = e->next != nullptr;
      bool done;
      if (e->is_table) {
        done = add_table(e, more);
      } else {
        column_status = add_column(e, more);
        done = column_status != 0;
      }
      if (done) {
        *pp = e->next;
        free_entry(e);
      } else {
        pp = &e->next;
      }
    }
  }
  if (format_newline) add_char('\n');
  if (column_status == 2) add_char('\n');
}

}  // namespace

char *string_print_formatted(const char *format, int argc, const svalue *argv) {
  if (in_object_name_apply()) {
    clear_object_name_guard();
    error("Illegal to use sprintf() within the object_name() master call.\n");
  }
  formatter f(format, argc, argv);
  return f.run();
}
