// The configuration reader's results: slots, ports and get_config_item.
// (Every failure ends the process; those are checked against the real
// binary in tests/driver/test_startup.py.)
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "driver/config.h"
#include "driver/rc.h"
#include "values/svalue.h"

namespace {

const char *const kBase =
    "name : Unit World\n"
    "mudlib directory : /tmp\n"
    "binary directory : /binaries\n"
    "log directory : /log\n"
    "include directories : /include\n"
    "save binaries directory : /binaries\n"
    "master file : /secure/master\n"
    "swap file : /swapfile\n"
    "debug log file : debug.log\n"
    "time to clean up : 600\n"
    "time to reset : 900\n"
    "time to swap : 300\n"
    "inherit chain size : 30\n"
    "maximum evaluation cost : 500000\n"
    "maximum string length : 200000\n"
    "maximum bits in a bitfield : 1200\n"
    "maximum byte transfer : 10000\n"
    "maximum read file size : 200000\n"
    "hash table size : 7001\n"
    "object table size : 1501\n";

// The base settings, with `before` in front (so it wins over a later
// duplicate) and `after` behind; the array, buffer and mapping limits come
// last so tests can shadow them from `before`.
void load(const std::string &before, const std::string &after = "") {
  char path[] = "/tmp/velmor-config-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text = before + kBase + after +
                     "maximum array size : 15000\n"
                     "maximum buffer size : 400000\n"
                     "maximum mapping size : 15000\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  set_defaults(path);
  unlink(path);
}

struct port_case {
  const char *lines;
  port_def_t expected[NUM_EXTERNAL_PORTS];
};

TEST(Config, ExternalPorts) {
  const port_def_t none = {PORT_NONE, 0, -1};
  const port_case cases[] = {
      // "port number" takes slot 0; external_port_1 is then never read.
      {"port number : 4000\nexternal_port_1 : binary 5000\n",
       {{PORT_TELNET, 4000, -1}, none, none, none, none}},
      {"port number : 4000\nexternal_port_2 : binary 5001\nexternal_port_3 : ascii 5002\n",
       {{PORT_TELNET, 4000, -1}, {PORT_BINARY, 5001, -1}, {PORT_ASCII, 5002, -1}, none, none}},
      // Without it the keys fill the slots from 0, and gaps stay empty.
      {"external_port_1 : ascii 6000\nexternal_port_5 :telnet\t7000 extra\n",
       {{PORT_ASCII, 6000, -1}, none, none, none, {PORT_TELNET, 7000, -1}}},
      {"", {none, none, none, none, none}},
  };
  for (const auto &c : cases) {
    load(c.lines);
    for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
      SCOPED_TRACE(std::string(c.lines) + " slot " + std::to_string(i));
      EXPECT_EQ(external_port[i].kind, c.expected[i].kind);
      EXPECT_EQ(external_port[i].port, c.expected[i].port);
      EXPECT_EQ(external_port[i].fd, c.expected[i].fd);
    }
  }
}

TEST(Config, ValuesAsScanned) {
  load("maximum array size : 7\n"                  // shadows the base's 15000
       "maximum buffer size : -12\n"
       "maximum mapping size : 99999999999\n"      // sticks at the largest int
       "reserved size :4096 bytes\n"               // the number before the text
       "address server port : x\n"                 // not a number: as if absent
       "address server port : 3999\n"
       "default fail message :   Huh?  \t\n"       // leading blanks go, trailing stay
       "default error message : first\n"
       "default error message : second\n"
       "global include file : globals.h\n");
  EXPECT_EQ(config_int[CFG_MAX_ARRAY_SIZE], 7);
  EXPECT_EQ(config_int[CFG_MAX_BUFFER_SIZE], -12);
  EXPECT_EQ(config_int[CFG_MAX_MAPPING_SIZE], INT_MAX);
  EXPECT_EQ(config_int[CFG_RESERVED_SIZE], 4096);
  EXPECT_EQ(config_int[CFG_ADDR_SERVER_PORT], 3999);
  EXPECT_STREQ(config_str[CFG_DEFAULT_FAIL_MESSAGE], "Huh?  \t");
  EXPECT_STREQ(config_str[CFG_DEFAULT_ERROR_MESSAGE], "first");
  EXPECT_STREQ(config_str[CFG_GLOBAL_INCLUDE_FILE], "\"globals.h\"");
  // Optional settings that are absent are empty or 0.
  EXPECT_STREQ(config_str[CFG_ADDR_SERVER_IP], "");
  EXPECT_STREQ(config_str[CFG_SIMUL_EFUN_FILE], "");
  EXPECT_EQ(config_int[CFG_PORT_NUMBER], 0);
  // The fixed slots.
  EXPECT_EQ(config_int[CFG_COMPILER_STACK_SIZE], 200);
  EXPECT_EQ(config_int[CFG_EVALUATOR_STACK_SIZE], 1000);
  EXPECT_EQ(config_int[CFG_MAX_LOCAL_VARIABLES], 50);
  EXPECT_EQ(config_int[CFG_MAX_CALL_DEPTH], 50);
  EXPECT_EQ(config_int[CFG_LIVING_HASH_SIZE], 256);
}

TEST(Config, NegativeExtremeAndQuotedInclude) {
  load("maximum buffer size : -2147483648\n"
       "maximum mapping size : -99999999999\n"
       "global include file : <globals.h>\n");
  EXPECT_EQ(config_int[CFG_MAX_BUFFER_SIZE], INT_MIN);
  EXPECT_EQ(config_int[CFG_MAX_MAPPING_SIZE], INT_MIN);
  EXPECT_STREQ(config_str[CFG_GLOBAL_INCLUDE_FILE], "<globals.h>");
}

TEST(Config, LargeFileGrowsTheBuffer) {
  // Well past the first 41400 bytes of buffer, with the setting at the end.
  std::string filler;
  for (int i = 0; i < 700; i++) filler += "filler line " + std::string(90, 'x') + "\n";
  load(filler, "swap file : /late\nport number : 4321\n");
  EXPECT_STREQ(config_str[CFG_SWAP_FILE], "/swapfile");  // the first one still wins
  EXPECT_EQ(config_int[CFG_PORT_NUMBER], 4321);
  EXPECT_EQ(external_port[0].port, 4321);
}

TEST(Config, GetConfigItem) {
  load("port number : 4000\n");
  svalue v{};
  ASSERT_EQ(get_config_item(&v, 0), 1);
  EXPECT_EQ(v.type, T_STRING);
  EXPECT_EQ(v.subtype, STRING_CONSTANT);
  EXPECT_EQ(v.u.const_string, config_str[CFG_MUD_NAME]);  // not a copy
  EXPECT_STREQ(v.u.const_string, "Unit World");
  ASSERT_EQ(get_config_item(&v, 13), 1);
  EXPECT_STREQ(v.u.const_string, "");

  const int numbers[][2] = {{14, 4000}, {19, 200}, {20, 1000}, {22, 500000},
                            {23, 50},   {24, 50},  {33, 7001}, {35, 256}};
  for (const auto &n : numbers) {
    SCOPED_TRACE(n[0]);
    ASSERT_EQ(get_config_item(&v, n[0]), 1);
    EXPECT_EQ(v.type, T_INT);
    EXPECT_EQ(v.u.number, n[1]);
  }
  for (int bad : {-1, 36, INT_MIN}) {
    svalue untouched = make_number(77);
    EXPECT_EQ(get_config_item(&untouched, bad), 0);
    EXPECT_EQ(untouched.u.number, 77);
  }
}

}  // namespace
