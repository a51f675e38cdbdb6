// compiler_hooks_placeholder.cpp — stand-ins for what the compiler asks of
// the object loader, the master and the simul_efun object until those are
// linked in (strong definitions win).
#include "compiler/compiler.h"
#include "compiler/type_word.h"

#define WEAK __attribute__((weak))

program_t *(*compile_inherit_lookup)(const char *file) = nullptr;

// Without a master every override is allowed.
WEAK int compiler_valid_override(const char *, const char *, const char *) { return 1; }
void (*compile_save_binary_hook)(program_t *p, const uint32_t *string_switches, int num_string_switches) = nullptr;

// No program cache yet.
WEAK void compiler_save_binary(program_t *p, const uint32_t *string_switches, int num_string_switches) {
  if (compile_save_binary_hook) compile_save_binary_hook(p, string_switches, num_string_switches);
}
WEAK int simul_efun_return_type(int) { return TYPE_ANY; }
WEAK const char *simul_efun_name(int) { return nullptr; }
