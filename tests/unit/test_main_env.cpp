// Process-wide set-up for the unit tests: the fixed values and a small
// shared string table and object table, and the loader's limits, as the
// driver has them after reading its configuration.
#include <gtest/gtest.h>

#include "driver/config.h"
#include "driver/predefs.h"
#include "efuns/efun_table.h"
#include "objects/otable.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

class DriverEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    init_fixed_values();
    init_strings(1024);
    if (!obj_table) init_otable(5);
    config_int[CFG_INHERIT_CHAIN_SIZE] = 30;
    max_string_length = 200000;
    init_efun_table();
    // The -D macros the lexer tests expect, collected before any suite
    // installs the predefined macros (the newest of two DUPs wins).
    add_marl_predef("DUP=1");
    add_marl_predef("DUP=2");
    add_marl_predef("FLAG_ONLY");
  }
};

const auto *const env = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

}  // namespace
