// fuzz_frontend.cpp — libFuzzer entry point: arbitrary bytes through the
// whole compiler must never crash, hang or leak.  Built and run by
// tools/fuzz-frontend.
#include "frontend_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  frontend_fuzz::compile_bytes(data, size, true);
  return 0;
}
