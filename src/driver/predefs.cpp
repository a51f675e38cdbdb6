// predefs.cpp — the list of -D macros.
#include "driver/predefs.h"

#include "driver/xalloc.h"
#include "values/stralloc.h"

// Each new node takes the old head as its next, so the last macro added is met first.
marl_predef *marl_predefs = nullptr;

void add_marl_predef(const char *text) {
  auto *p = static_cast<marl_predef *>(xalloc(sizeof(marl_predef)));
  p->flag = int_alloc_cstring(text);
  p->next = marl_predefs;
  marl_predefs = p;
}
