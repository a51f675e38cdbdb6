// colour_layout.cpp — substitution and word wrap for terminal_colour.
#include "efuns/colour_layout.h"

#include <cstring>

#include "driver/xalloc.h"
#include "values/stralloc.h"

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

// The result under construction: a bounded, growable byte buffer.
class bounded_text {
 public:
  explicit bounded_text(size_t limit) : limit_(limit) {}
  ~bounded_text() { xfree(buf_); }
  bounded_text(const bounded_text &) = delete;
  bounded_text &operator=(const bounded_text &) = delete;

  size_t size() const { return len_; }
  bool full() const { return len_ >= limit_; }
  char &operator[](size_t i) { return buf_[i]; }

  void append(const char *p, size_t n) {
    if (n > limit_ - len_) n = limit_ - len_;
    reserve(len_ + n);
    std::memcpy(buf_ + len_, p, n);
    len_ += n;
  }
  void append_spaces(size_t n) {
    if (n > limit_ - len_) n = limit_ - len_;
    reserve(len_ + n);
    std::memset(buf_ + len_, ' ', n);
    len_ += n;
  }
  // Inserts n spaces at `at`, cutting what would then pass the limit.
  void insert_spaces(size_t at, size_t n) {
    if (n > limit_ - at) n = limit_ - at;
    size_t tail = len_ - at;
    if (tail > limit_ - at - n) tail = limit_ - at - n;
    reserve(at + n + tail);
    std::memmove(buf_ + at + n, buf_ + at, tail);
    std::memset(buf_ + at, ' ', n);
    len_ = at + n + tail;
  }

  char *to_string() const {
    char *s = int_new_string(len_);
    if (len_) std::memcpy(s, buf_, len_);
    s[len_] = '\0';
    return s;
  }

 private:
  void reserve(size_t need) {
    if (need <= cap_) return;
    size_t cap = cap_ ? cap_ : 64;
    while (cap < need) cap *= 2;
    if (cap > limit_) cap = limit_;
    buf_ = static_cast<char *>(xrealloc(buf_, cap));
    cap_ = cap;
  }

  char *buf_ = nullptr;
  size_t len_ = 0, cap_ = 0;
  const size_t limit_;
};

// Word wrap of ordinary text; codes pass through without width.
class wrapper {
 public:
  wrapper(bounded_text &out, const colour_layout &how) : out_(out), how_(how) {}

  void code(const char *p, size_t n) { out_.append(p, n); }

  void text(const char *p, size_t n) {
    if (how_.wrap <= 0) {
      out_.append(p, n);
      return;
    }
    for (size_t i = 0; i < n && !out_.full(); i++) put(p[i]);
  }

 private:
  void put(char c) {
    const size_t indent = static_cast<size_t>(how_.indent);
    if (c == '\n') {
      out_.append(&c, 1);
      col_ = 0;
      last_space_ = npos;
      pending_indent_ = true;  // written only if ordinary text follows
      return;
    }
    if (pending_indent_) {
      out_.append_spaces(indent);
      col_ = indent;
      pending_indent_ = false;
    }
    if (col_ >= static_cast<size_t>(how_.wrap)) {
      if (last_space_ != npos) {
        // The last space becomes the line break; what followed it (codes
        // included) moves on to the new line behind the indent.
        const size_t moved = col_ - space_col_;
        out_[last_space_] = '\n';
        out_.insert_spaces(last_space_ + 1, indent);
        col_ = indent + moved;
      } else {
        out_.append("\n", 1);
        out_.append_spaces(indent);
        col_ = indent;
      }
      last_space_ = npos;
      if (out_.full()) return;
    }
    out_.append(&c, 1);
    col_++;
    if (c == ' ') {
      last_space_ = out_.size() - 1;
      space_col_ = col_;
    }
  }

  bounded_text &out_;
  const colour_layout &how_;
  size_t col_ = 0;            // width of the current line, indent included
  size_t last_space_ = npos;  // index in out_ of the line's last ordinary space
  size_t space_col_ = 0;      // col_ just after that space
  bool pending_indent_ = false;
};

}  // namespace

char *layout_colour(const char *text, size_t len, const colour_layout &how, colour_lookup &codes) {
  bounded_text out(how.limit);
  wrapper w(out, how);
  size_t pos = 0;
  while (pos <= len && !out.full()) {
    const char *mark = nullptr;
    for (size_t i = pos; i + 1 < len; i++) {
      if (text[i] == '%' && text[i + 1] == '^') {
        mark = text + i;
        break;
      }
    }
    const size_t end = mark ? static_cast<size_t>(mark - text) : len;
    const size_t n = end - pos;
    if (n > 0) {  // empty pieces are dropped
      size_t code_len = 0;
      const char *code = codes.find(text + pos, n, &code_len);
      if (code)
        w.code(code, code_len);
      else
        w.text(text + pos, n);
    }
    if (!mark) break;
    pos = end + 2;
  }
  return out.to_string();
}
