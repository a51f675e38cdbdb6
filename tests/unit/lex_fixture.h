// lex_fixture.h — a temporary mudlib and a compile message collector for the
// front end's tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile_msg.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/config.h"

namespace lex_test {

// The list is a function-local static, so the sink and the fixture share one instance. SetUp
// clears it but lex() does not, so a second lex() in the same test adds to the messages of the
// first.
inline std::vector<std::string> &messages() {
  static std::vector<std::string> m;
  return m;
}

inline void collect(const char *, const char *text) { messages().push_back(text); }

// Sets up the identifier table and predefined macros once, and gives each
// test an empty mudlib directory as the working directory.
class MudlibTest : public ::testing::Test {
 protected:
  // gtest calls this once for each suite built on the fixture; the static flag keeps later suites
  // in the same process from filling the tables twice.
  static void SetUpTestSuite() {
    static bool done = false;
    if (!done) {
      init_identifiers();
      add_predefines();
      done = true;
    }
  }

  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array rather than a
    // pointer to a literal.
    char tmpl[] = "/tmp/velmor_lex_XXXXXX";
    root_ = mkdtemp(tmpl);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    set_inc_list("inc:sys");
    old_sink_ = set_compile_message_sink(collect);
    messages().clear();
    // Only the pointer is kept, not a copy of the text, so a test may point the entry elsewhere
    // and TearDown puts it back.
    saved_global_ = config_str[CFG_GLOBAL_INCLUDE_FILE];
  }

  void TearDown() override {
    config_str[CFG_GLOBAL_INCLUDE_FILE] = saved_global_;
    set_compile_message_sink(old_sink_);
    // Leaves the temporary directory before deleting it, so the process is never left in a removed
    // working directory.
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
  }

  void write(const std::string &path, const std::string &text) {
    std::filesystem::path p = root_ / std::filesystem::path(path);
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line endings exactly as given. The unnamed stream closes at the end of the
    // statement, so the file is complete before start() opens it.
    std::ofstream(p, std::ios::binary) << text;
  }

  // Opens `path` (relative to the mudlib) for a compile.
  void start(const std::string &path) {
    ga_reset();  // the program tables a compile starts with
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    start_new_file(fd, path.c_str());
  }

  // Writes `text` as `path` and returns every token as text.
  std::string lex(const std::string &text, const std::string &path = "t.c") {
    write(path, text);
    start(path);
    // The tokens are copied into a string before the two cleanup calls, so the result does not
    // rely on lexer state.
    std::string out = drain();
    end_new_file();
    free_unused_identifiers();
    return out;
  }

  // Reads the global yylval, so it must run before the next yylex(). Prefixes keep kinds apart:
  // the number 5 gives "N:5", the string "5" gives "S:5".
  static std::string token_text(int t) {
    switch (t) {
      case L_STRING: return std::string("S:") + yylval.string;
      case L_NUMBER: return "N:" + std::to_string(yylval.number);
      case L_REAL: {
        char buf[32];
        // %g keeps six significant digits, so 3.14159274 shows as "R:3.14159".
        snprintf(buf, sizeof buf, "R:%g", static_cast<double>(yylval.real));
        return buf;
      }
      case L_BASIC_TYPE: return "T:" + std::to_string(yylval.number);
      case L_TYPE_MODIFIER: return "M:" + std::to_string(yylval.number);
      case L_DEFINED_NAME: return std::string("D:") + yylval.ihe->name;
      case L_IDENTIFIER: return std::string("I:") + yylval.string;
      case L_ASSIGN: return "ASSIGN:" + std::to_string(yylval.number);
      case L_ORDER: return "ORDER:" + std::to_string(yylval.number);
      case L_FUNCTION_NAME: return "FN:" + std::to_string(yylval.number);
      case L_PARAMETER: return "P:" + std::to_string(yylval.number);
      case L_INC: return "++";
      case L_DEC: return "--";
      case L_LAND: return "&&";
      case L_LOR: return "||";
      case L_LSH: return "<<";
      case L_RSH: return ">>";
      case L_NOT: return "!";
      case L_EQ: return "==";
      case L_NE: return "!=";
      case L_RANGE: return "..";
      case L_DOT_DOT_DOT: return "...";
      case L_ARROW: return "->";
      case L_COLON_COLON: return "::";
      case L_ARRAY_OPEN: return "({";
      case L_MAPPING_OPEN: return "([";
      case L_FUNCTION_OPEN: return "(:";
      case L_EFUN: return "efun";
      case L_IF: return "if";
      case L_ELSE: return "else";
      case L_RETURN: return "return";
      case L_CLASS: return "class";
      case L_NEW: return "new";
      case L_WHILE: return "while";
      case L_FOR: return "for";
      case 0: return "ASM";
      default:
        // Codes 1 to 255 are the character itself, so 59 gives ";"; an unlisted code such as 300
        // gives "#300".
        if (t > 0 && t < 256) return std::string(1, static_cast<char>(t));
        return "#" + std::to_string(t);
    }
  }

  static std::string drain() {
    std::string out;
    // The bound makes a lexer that never reports its end stop after 100000 tokens instead of
    // hanging the test.
    for (int guard = 0; guard < 100000; guard++) {
      int t = yylex();
      if (t < 0) break;
      if (!out.empty()) out += ' ';
      out += token_text(t);
      // A zero token ends the loop only after its "ASM" text is added, while a negative one ends
      // it without adding text.
      if (t == 0) break;
    }
    return out;
  }

  static std::string all_messages() {
    std::string s;
    for (const auto &m : messages()) s += m;
    return s;
  }

  std::filesystem::path root_;
  std::filesystem::path old_cwd_;
  compile_message_sink old_sink_ = nullptr;
  char *saved_global_ = nullptr;
};

}  // namespace lex_test
