// xalloc.cpp — allocation that never returns null, with the emergency reserve.
#include "driver/xalloc.h"

#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#include "driver/debug.h"

void *reserved_area = nullptr;
int reserved_size = 0;
int going_to_exit = 0;
int slow_shut_down_to_do = 0;

void init_reserve() {
  if (reserved_size > 0) reserved_area = std::malloc(static_cast<size_t>(reserved_size));
}

namespace {

// Called when the system allocator failed: spend the reserve once, then give up.
void out_of_memory() {
  if (reserved_area) {
    std::free(reserved_area);
    reserved_area = nullptr;
    static const char msg[] = "Temporarily out of MEMORY. Freeing reserve.\n";
    // Straight to descriptor 1: stdio may itself need memory.
    ssize_t ignored = write(1, msg, sizeof msg - 1);
    (void)ignored;
    slow_shut_down_to_do = 6;
    return;
  }
  going_to_exit = 1;
  fatal("Totally out of MEMORY.\n");
}

}  // namespace

void *xalloc(size_t size) {
  for (;;) {
    if (going_to_exit) std::exit(3);
    void *p = std::malloc(size ? size : 1);
    if (p) return p;
    out_of_memory();
  }
}

void *xrealloc(void *old, size_t size) {
  for (;;) {
    if (going_to_exit) std::exit(3);
    void *p = std::realloc(old, size ? size : 1);
    if (p) return p;
    out_of_memory();
  }
}

void xfree(void *p) { std::free(p); }

size_t xalloc_usable_size(void *p) { return malloc_usable_size(p); }
