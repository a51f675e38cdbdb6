// Process-wide set-up for the unit tests: the fixed values and a small
// shared string table, as the driver has them after reading its configuration.
#include <gtest/gtest.h>

#include "efuns/efun_table.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

class DriverEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    init_fixed_values();
    init_strings(1024);
    max_string_length = 200000;
    init_efun_table();
  }
};

const auto *const env = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

}  // namespace
