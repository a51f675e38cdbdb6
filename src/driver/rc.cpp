// rc.cpp — reading the configuration file into the configuration tables.
//
// The file is loaded once into one text buffer, "\n" + each kept line + "\n"
// (so every stored line is followed by an empty one), and every setting is
// then looked up in that buffer with a scanf-like pattern: the key, " : ",
// and a conversion.  The buffer is freed when reading ends.
#include "driver/rc.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/config.h"
#include "driver/xalloc.h"
#include "values/stralloc.h"

port_def_t external_port[NUM_EXTERNAL_PORTS];

namespace {

constexpr size_t INITIAL_BUFFER_SIZE = 41400;
constexpr int LINE_BUFFER_SIZE = 480;
constexpr size_t MAX_LINE_LENGTH = 120;  // newline included

char *buffer = nullptr;
size_t buffer_size = 0;
size_t buffer_used = 0;  // characters stored, NUL excluded

[[noreturn]] void die() { std::exit(-1); }

// White space inside one line: a pattern's blank never crosses a newline, so
// a key with an empty value cannot take the next line as its value.
bool is_blank(char c) { return c != '\n' && std::isspace(static_cast<unsigned char>(c)); }

const char *skip_blanks(const char *s) {
  while (is_blank(*s)) s++;
  return s;
}

// "%d": optional sign and at least one digit, after any blanks.  Out-of-range
// numbers stick at INT_MIN / INT_MAX, as the 32-bit C library did.  Returns
// the position after the number, or null when there is none.
const char *scan_int(const char *s, int *out) {
  s = skip_blanks(s);
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return nullptr;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); s++) {
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + (*s - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *out = static_cast<int>(value);
  return s;
}

// The key of a pattern: its text up to the colon, without the blank(s) in
// front of the colon.
size_t key_length(const char *format) {
  const char *colon = std::strchr(format, ':');
  size_t n = colon ? static_cast<size_t>(colon - format) : std::strlen(format);
  while (n > 0 && format[n - 1] == ' ') n--;
  return n;
}

// Matches one stored line against `format`; returns the number of values
// converted (0 or 1).  The key words and the single blanks between them are
// literal; after the key a blank in the pattern matches any run of blanks,
// including none; "%[^\n]" takes the rest of the line (at least one
// character), "%d" a decimal number.
int match_line(const char *line, const char *format, void *dest) {
  size_t klen = key_length(format);
  if (std::strncmp(line, format, klen) != 0) return 0;
  const char *s = line + klen;
  const char *f = format + klen;
  int converted = 0;
  while (*f) {
    if (f[0] == '%' && f[1] == 'd') {
      int value;
      const char *end = scan_int(s, &value);
      if (!end) return converted;
      *static_cast<int *>(dest) = value;
      converted++;
      s = end;
      f += 2;
    } else if (std::strncmp(f, "%[^\n]", 5) == 0) {
      size_t n = std::strcspn(s, "\n");
      if (n == 0) return converted;
      if (n > static_cast<size_t>(CONFIG_VALUE_MAX - 1)) n = CONFIG_VALUE_MAX - 1;
      std::memcpy(dest, s, n);
      static_cast<char *>(dest)[n] = '\0';
      converted++;
      s += n;
      f += 5;
    } else if (std::isspace(static_cast<unsigned char>(*f))) {
      s = skip_blanks(s);
      f++;
    } else {
      if (*s != *f) return converted;
      s++;
      f++;
    }
  }
  return converted;
}

void append_text(const char *text, size_t len) {
  if (buffer_used + len + 1 > buffer_size) {
    while (buffer_used + len + 1 > buffer_size) buffer_size *= 2;
    buffer = static_cast<char *>(xrealloc(buffer, buffer_size));
  }
  std::memcpy(buffer + buffer_used, text, len);
  buffer_used += len;
  buffer[buffer_used] = '\0';
}

char *copy_text(const char *text) { return int_alloc_cstring(text); }

// A string setting: scanned into a scratch buffer, stored as a heap copy.
void read_string(int slot, const char *format, int kind) {
  char value[CONFIG_VALUE_MAX];
  scan_config_line(format, value, kind);
  config_str[slot] = copy_text(value);
}

struct int_setting {
  int slot;
  const char *format;
  int kind;
};

// In reading order; the first missing required setting is the one reported.
const int_setting int_settings[] = {
    {CFG_ADDR_SERVER_PORT, "address server port : %d\n", CONFIG_OPTIONAL},
    {CFG_TIME_CLEAN_UP, "time to clean up : %d\n", CONFIG_REQUIRED},
    {CFG_TIME_RESET, "time to reset : %d\n", CONFIG_REQUIRED},
    {CFG_TIME_SWAP, "time to swap : %d\n", CONFIG_REQUIRED},
    {CFG_INHERIT_CHAIN_SIZE, "inherit chain size : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_EVAL_COST, "maximum evaluation cost : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_ARRAY_SIZE, "maximum array size : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_BUFFER_SIZE, "maximum buffer size : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_MAPPING_SIZE, "maximum mapping size : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_STRING_LENGTH, "maximum string length : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_BITFIELD_BITS, "maximum bits in a bitfield : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_BYTE_TRANSFER, "maximum byte transfer : %d\n", CONFIG_REQUIRED},
    {CFG_MAX_READ_FILE_SIZE, "maximum read file size : %d\n", CONFIG_REQUIRED},
    {CFG_RESERVED_SIZE, "reserved size : %d\n", CONFIG_OPTIONAL},
    {CFG_HASH_TABLE_SIZE, "hash table size : %d\n", CONFIG_REQUIRED},
    {CFG_OBJECT_TABLE_SIZE, "object table size : %d\n", CONFIG_REQUIRED},
};

struct string_setting {
  int slot;
  const char *format;
  int kind;
};

// In reading order, after the global include file.
const string_setting string_settings[] = {
    {CFG_MUD_NAME, "name : %[^\n]", CONFIG_REQUIRED},
    {CFG_ADDR_SERVER_IP, "address server ip : %[^\n]", CONFIG_OPTIONAL},
    {CFG_MUDLIB_DIR, "mudlib directory : %[^\n]", CONFIG_REQUIRED},
    {CFG_BIN_DIR, "binary directory : %[^\n]", CONFIG_REQUIRED},
    {CFG_LOG_DIR, "log directory : %[^\n]", CONFIG_REQUIRED},
    {CFG_INCLUDE_DIRS, "include directories : %[^\n]", CONFIG_REQUIRED},
    {CFG_SAVE_BINARIES, "save binaries directory : %[^\n]", CONFIG_REQUIRED},
    {CFG_MASTER_FILE, "master file : %[^\n]", CONFIG_REQUIRED},
    {CFG_SIMUL_EFUN_FILE, "simulated efun file : %[^\n]", CONFIG_OPTIONAL},
    {CFG_SWAP_FILE, "swap file : %[^\n]", CONFIG_REQUIRED},
    {CFG_DEBUG_LOG_FILE, "debug log file : %[^\n]", CONFIG_WARN},
    {CFG_DEFAULT_ERROR_MESSAGE, "default error message : %[^\n]", CONFIG_OPTIONAL},
    {CFG_DEFAULT_FAIL_MESSAGE, "default fail message : %[^\n]", CONFIG_OPTIONAL},
};

// The file included at the top of every compiled file must be written as an
// #include operand; a bare name gets double quotes.
void read_global_include() {
  char value[CONFIG_VALUE_MAX];
  scan_config_line("global include file : %[^\n]", value, CONFIG_OPTIONAL);
  if (value[0] && value[0] != '"' && value[0] != '<') {
    std::fprintf(stderr, "Missing '\"' or '<' around global include file name; adding quotes.\n");
    char quoted[CONFIG_VALUE_MAX + 2];
    std::snprintf(quoted, sizeof quoted, "\"%s\"", value);
    config_str[CFG_GLOBAL_INCLUDE_FILE] = copy_text(quoted);
  } else {
    config_str[CFG_GLOBAL_INCLUDE_FILE] = copy_text(value);
  }
}

// "external_port_N : <kind> <number>".  With a "port number" setting, slot 0
// is already the telnet port and the keys are read from slot 1 on, so
// external_port_1 is then never looked at.
void read_external_ports(bool have_port_number) {
  int first = 0;
  if (have_port_number) {
    external_port[0] = {PORT_TELNET, config_int[CFG_PORT_NUMBER], -1};
    first = 1;
  }
  for (int i = first; i < NUM_EXTERNAL_PORTS; i++) {
    external_port[i].kind = PORT_NONE;
    external_port[i].fd = -1;
    char format[48];
    std::snprintf(format, sizeof format, "external_port_%i : %%[^\n]", i + 1);
    char value[CONFIG_VALUE_MAX];
    if (!scan_config_line(format, value, CONFIG_OPTIONAL)) continue;

    // "%s %d": a word, then a number.
    const char *s = skip_blanks(value);
    size_t wlen = 0;
    while (s[wlen] && !std::isspace(static_cast<unsigned char>(s[wlen]))) wlen++;
    int port = 0;
    if (wlen == 0 || !scan_int(s + wlen, &port)) {
      std::fprintf(stderr, "Syntax error in port specification\n");
      die();
    }
    char word[CONFIG_VALUE_MAX];
    std::memcpy(word, s, wlen);
    word[wlen] = '\0';
    external_port[i].port = port;
    if (std::strcmp(word, "telnet") == 0) {
      external_port[i].kind = PORT_TELNET;
    } else if (std::strcmp(word, "binary") == 0) {
      external_port[i].kind = PORT_BINARY;
    } else if (std::strcmp(word, "ascii") == 0) {
      external_port[i].kind = PORT_ASCII;
    } else {
      std::fprintf(stderr, "Unknown kind of external port: %s\n", word);
      die();
    }
  }
}

FILE *open_config_file(const char *filename, char **opened_path) {
  if (FILE *f = std::fopen(filename, "r")) {
    *opened_path = copy_text(filename);
    return f;
  }
  size_t len = std::strlen(VELMOR_CONFIG_DIR) + std::strlen(filename) + 2;
  char *path = static_cast<char *>(xalloc(len));
  std::snprintf(path, len, "%s/%s", VELMOR_CONFIG_DIR, filename);
  if (FILE *f = std::fopen(path, "r")) {
    *opened_path = path;
    return f;
  }
  xfree(path);
  return nullptr;
}

}  // namespace

void config_init() {
  for (auto &s : config_str) {
    if (s) free_cstring(s);
    s = nullptr;
  }
  for (auto &n : config_int) n = 0;
}

void read_config_file(FILE *file) {
  buffer_size = INITIAL_BUFFER_SIZE;
  buffer = static_cast<char *>(xalloc(buffer_size));
  buffer_used = 0;
  append_text("\n", 1);

  char line[LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, file)) {
    size_t len = std::strlen(line);
    if (len > MAX_LINE_LENGTH) {
      std::fprintf(stderr, "*Error in config file: line too long:\n%s...\n", line);
      die();
    }
    if (line[0] == '#' || line[0] == '\n') continue;
    append_text(line, len);
    append_text("\n", 1);
  }
}

int scan_config_line(const char *format, void *dest, int kind) {
  std::memset(dest, 0, 4);
  if (buffer) {
    for (const char *p = std::strchr(buffer, '\n'); p; p = std::strchr(p, '\n')) {
      p++;
      if (*p != format[0]) continue;
      if (match_line(p, format, dest) == 1) return 1;
    }
  }

  // The key as the message shows it: the pattern up to its colon, so with
  // the blank in front of the colon.
  const char *colon = std::strchr(format, ':');
  int klen = colon ? static_cast<int>(colon - format) : static_cast<int>(std::strlen(format));
  if (kind == CONFIG_WARN) {
    std::fprintf(stderr, "*Warning: Missing line in config file:\n\t%.*s\n", klen, format);
  } else if (kind == CONFIG_REQUIRED) {
    std::fprintf(stderr, "*Error in config file.  Missing line:\n\t%.*s\n", klen, format);
    die();
  }
  return 0;
}

void set_defaults(const char *filename) {
  config_init();
  for (auto &p : external_port) p = {PORT_NONE, 0, -1};

  char *opened_path = nullptr;
  FILE *file = open_config_file(filename, &opened_path);
  if (!file) {
    std::fprintf(stderr, "*Error: couldn't find or open config file: '%s'\n", filename);
    die();
  }
  std::fprintf(stderr, "using config file: %s\n", opened_path);
  free_cstring(opened_path);

  read_config_file(file);

  read_global_include();
  for (const auto &s : string_settings) read_string(s.slot, s.format, s.kind);
  bool have_port_number =
      scan_config_line("port number : %d\n", &config_int[CFG_PORT_NUMBER], CONFIG_OPTIONAL);
  for (const auto &n : int_settings) scan_config_line(n.format, &config_int[n.slot], n.kind);
  read_external_ports(have_port_number);

  xfree(buffer);
  buffer = nullptr;
  buffer_size = buffer_used = 0;
  std::fclose(file);

  config_int[CFG_COMPILER_STACK_SIZE] = 200;
  config_int[CFG_EVALUATOR_STACK_SIZE] = 1000;
  config_int[CFG_MAX_LOCAL_VARIABLES] = 50;
  config_int[CFG_MAX_CALL_DEPTH] = 50;
  config_int[CFG_LIVING_HASH_SIZE] = 256;
}
