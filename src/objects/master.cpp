// master.cpp — the master object: installing it, replacing it and the
// simul_efun object, and the compiler's questions to it.
#include "objects/master.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "driver/debug.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/simul_efun.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/otable.h"
#include "objects/simulate.h"
#include "objects/uids.h"
#include "values/stack.h"

char *saved_master_name = nullptr;
char *saved_simul_name = nullptr;

namespace {

// Compile errors and warnings go to the master's log_error(file, text);
// without a master, or when it has no result, to the debug log.
void log_compile_message(const char *file, const char *text) {
  if (master_ob) {
    copy_and_push_string(file);
    copy_and_push_string(text);
    svalue *ret = safe_apply_master_ob("log_error", 2);
    if (ret && ret != APPLY_NO_MASTER) return;
  }
  debug_message("%s", text);
}

bool denies(const svalue *ret) { return ret && ret != APPLY_NO_MASTER && ret->type == T_INT && ret->u.number == 0; }

[[noreturn]] void die() { std::exit(-1); }

// The empty name a vital object wears while its new copy loads, so that
// lookups find only the new one.  Never freed.
char empty_name[1] = {'\0'};

}  // namespace

void init_master(const char *file) {
  if (!file || !*file) {
    std::fprintf(stderr, "No master object specified in config file\n");
    die();
  }
  char name[512];
  if (strip_name(file, name, sizeof name) != STRIP_OK) error("Illegal master file name '%s'\n", file);
  object_t *ob = int_load_object(name);
  if (!ob) {
    std::fprintf(stderr, "The master file %s was not loaded.\n", file);
    die();
  }
  set_master(ob);
  set_compile_message_sink(log_compile_message);
}

void set_master(object_t *ob) {
  bool first = master_ob == nullptr;
  object_t *old = master_ob;
  master_ob = ob;
  ob->ref++;
  (void)old;  // the replacement drops the old master's reference itself

  svalue *ret = safe_apply_master_ob("get_root_uid", 0);
  if (!ret || ret == APPLY_NO_MASTER) {
    debug_message("No function %s() in master object; possibly the mudlib doesn't want PACKAGE_UIDS to be defined.\n",
                  "get_root_uid");
    die();
  }
  if (ret->type != T_STRING) {
    debug_message("%s() in master object does not work.\n", "get_root_uid");
    die();
  }
  if (!first) {
    ob->uid = ob->euid = add_uid(ret->u.string);
    return;
  }
  ob->uid = ob->euid = set_root_uid(ret->u.string);
  ret = safe_apply_master_ob("get_bb_uid", 0);
  if (!ret || ret == APPLY_NO_MASTER || ret->type != T_STRING) {
    debug_message("%s() in the master file does not work\n", "get_bb_uid");
    die();
  }
  set_backbone_uid(ret->u.string);
}

void replace_vital_object(object_t *ob) {
  bool was_master = ob == master_ob;
  char *name = ob->name;
  // The names are put back however the load ends.
  saved_master_name = master_ob ? master_ob->name : nullptr;
  saved_simul_name = simul_efun_ob ? simul_efun_ob->name : nullptr;
  ob->name = empty_name;
  object_t *copy;
  try {
    copy = int_load_object(name);
  } catch (...) {
    ob->name = name;
    saved_master_name = saved_simul_name = nullptr;
    throw;
  }
  if (!copy || object_is_destructed(copy)) {
    ob->name = name;
    saved_master_name = saved_simul_name = nullptr;
    error("Destruct on vital object failed: new copy failed to reload.");
  }
  try {
    if (was_master)
      set_master(copy);
    else
      set_simul_efun(copy);
  } catch (...) {
    ob->name = name;
    saved_master_name = saved_simul_name = nullptr;
    throw;
  }
  free_object(ob, "vital object");  // the old one's vital reference
  saved_master_name = saved_simul_name = nullptr;
  ob->name = name;
  // Both records now carry the name: the old one leaves the table while
  // the new one briefly wears the empty name.
  char *copy_name = copy->name;
  copy->name = empty_name;
  remove_object_hash(ob);
  copy->name = copy_name;
}

bool master_valid_seteuid(object_t *ob, const char *name) {
  push_object(ob);
  copy_and_push_string(name);
  svalue *ret = apply_master_ob("valid_seteuid", 2);
  if (ret == APPLY_NO_MASTER) return true;
  return ret && !denies(ret);
}

bool master_valid_shadow(object_t *target) {
  push_object(target);
  svalue *ret = apply_master_ob("valid_shadow", 1);
  if (ret == APPLY_NO_MASTER) return true;
  return ret && !denies(ret);
}

int compiler_valid_override(const char *file, const char *efun_name, const char *main_file) {
  copy_and_push_string(file);
  copy_and_push_string(efun_name);
  copy_and_push_string(main_file);
  svalue *ret = apply_master_ob("valid_override", 3);
  if (ret == APPLY_NO_MASTER) return 1;
  return ret && !denies(ret);
}
