// simulate.cpp — loading objects from files and from the master, cloning,
// destruction, and the replacement of the master and simul_efun objects.
#include "objects/simulate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/backend.h"
#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/lex.h"
#include "compiler/program.h"
#include "compiler/type_word.h"
#include "driver/config.h"
#include "driver/debug.h"
#include "driver/startup.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/errors.h"
#include "interpreter/frame.h"
#include "interpreter/simul_efun.h"
#include "objects/life.h"
#include "objects/light.h"
#include "objects/living.h"
#include "objects/master.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/pending_refs.h"
#include "objects/program_refs.h"
#include "objects/sentence.h"
#include "objects/uids.h"
#include "objects/visible.h"
#include "values/stack.h"
#include "values/stralloc.h"

int num_objects_this_thread = 0;
object_t *restrict_destruct = nullptr;

namespace {

// Puts a global back on every way out of a scope, an unwinding error
// included.
template <typename T>
struct restore_on_exit {
  T &slot;
  T saved;
  explicit restore_on_exit(T &s) : slot(s), saved(s) {}
  ~restore_on_exit() { slot = saved; }
  restore_on_exit(const restore_on_exit &) = delete;
  restore_on_exit &operator=(const restore_on_exit &) = delete;
};

// The per-evaluation state an error leaves behind.  The scope guards above
// put the exact values back while the error unwinds; this only covers an
// error raised outside any load.
void loader_error_reset() {
  num_objects_this_thread = 0;
  restrict_destruct = nullptr;
}
const bool loader_error_hook_installed = (error_state_reset = loader_error_reset, true);

// Normalises `text` for a load into `buf`, raising for a name that cannot
// be one.
void strip_for_load(const char *text, char *buf, size_t size) {
  switch (strip_name(text, buf, size)) {
    case STRIP_OK:
      return;
    case STRIP_DOUBLE_SLASH:
      error("Filenames with consecutive /'s in them aren't allowed (%s).\n", text);
    case STRIP_TOO_LONG:
      error("Filenames longer than %d characters aren't allowed (%s).\n", static_cast<int>(size) - 1, text);
  }
}

bool program_defines_clean_up(const program_t *prog) {
  for (int i = 0; i < prog->num_runtime_functions; i++) {
    const char *name = function_name(prog, i);
    if (!name || std::strcmp(name, "clean_up") != 0) continue;
    const program_t *def;
    int di;
    if (!resolve_function(prog, i, &def, &di)) return false;
    uint16_t fl = program_function_flags(def)[di];
    uint16_t own = program_function_flags(prog)[i];
    return !(fl & (FUNC_UNDEFINED | FUNC_PROTOTYPE)) && !(own & DECL_PRIVATE) && !(fl & DECL_PRIVATE);
  }
  return false;
}

// The virtual object route of a load: the master supplies the object and
// it takes the name.
object_t *load_virtual(const char *name) {
  object_t *ob = load_virtual_object(name);
  if (!ob) return nullptr;
  remove_object_hash(ob);
  set_object_name(ob, name);
  enter_object_hash(ob);
  ob->flags |= O_VIRTUAL;
  ob->load_time = current_time;
  return ob;
}

// Compiles `file` (the normalised name plus ".c").  Null with the compiler's
// reasons left in num_parse_error / compile_inherit_file().
program_t *compile_source(const char *file) {
  // Only a regular file is read: opening a pipe or device could block or
  // never end.
  struct stat st;
  int fd = -1;
  if (stat(file, &st) == 0 && !S_ISREG(st.st_mode))
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else
    fd = open(file, O_RDONLY);
  if (fd < 0) {
    debug_message("System Error: %s:%s:%s\n", "compile_file", file, std::strerror(errno));
    error("Could not read the file '/%s'.\n", file);
  }
  if (comp_flag) debug_message(" compiling /%s ...", file);
  int lines_before = total_lines;  // the lexer's count runs over the whole run
  program_t *prog = compile_file(fd, file);
  if (comp_flag) debug_message(" done\n");
  update_compile_av(total_lines - lines_before);
  return prog;
}

}  // namespace

bool legal_object_path(const char *path) {
  if (!path || path[0] == '/' || std::strchr(path, '#')) return false;
  for (const char *p = path;;) {
    if (p[0] == '.') {
      if (p[1] == '\0') return true;
      if (p[1] == '/') return false;
      if (p[1] == '.' && (p[2] == '/' || p[2] == '\0')) return false;
    }
    const char *slash = std::strchr(p, '/');
    if (!slash) return true;
    p = slash + 1;
  }
}

object_t *int_load_object(const char *lname) {
  restore_on_exit<object_t *> keep_giver(command_giver);
  restore_on_exit<int> keep_depth(num_objects_this_thread);
  if (++num_objects_this_thread > config_int[CFG_INHERIT_CHAIN_SIZE])
    error("Inherit chain too deep: > %d when trying to load '%s'.\n", config_int[CFG_INHERIT_CHAIN_SIZE], lname);
  if (current_object && !current_object->euid) error("Can't load objects when no effective user.\n");

  char name[MAX_LOAD_NAME];
  strip_for_load(lname, name, sizeof name);
  char file[MAX_LOAD_NAME + 2];
  std::snprintf(file, sizeof file, "%s.c", name);

  // Names with '#' belong to clones and never come from a file; any other
  // illegal name is refused before the file system is asked about it.
  if (std::strchr(name, '#')) return load_virtual(name);
  if (!legal_object_path(file)) {
    debug_message("Illegal pathname: /%s\n", file);
    error("Illegal path name '/%s'.\n", file);
  }
  struct stat st;
  if (stat(file, &st) == -1) return load_virtual(name);

  program_t *prog = compile_source(file);
  if (const char *inherit = compile_inherit_file()) {
    // The compiler stopped at an inherit of a file that is not loaded: load
    // that first, then this one again.
    if (prog) free_prog(prog, 1);
    char inh[MAX_LOAD_NAME];
    if (strip_name(inherit, inh, sizeof inh) != STRIP_OK) {
      std::snprintf(inh, sizeof inh, "%s", inherit);
      if (std::strlen(inherit) >= sizeof inh)  // never load a cut name
        error("Filenames longer than %d characters aren't allowed (%s).\n", MAX_LOAD_NAME - 1, inherit);
    }
    if (std::strcmp(inh, name) == 0) error("Illegal to inherit self.\n");
    if (!int_load_object(inh)) error("Inherited file '/%s' does not exist!\n", inh);
    object_t *loaded = lookup_object_hash(name);
    if (loaded && !(loaded->flags & O_PRECOMPILED) && !object_is_destructed(loaded)) return loaded;
    object_t *ob = int_load_object(name);
    if (ob) ob->load_time = current_time;
    return ob;
  }
  if (!prog || num_parse_error) {
    if (prog) free_prog(prog, 1);
    if (!num_parse_error) error("No program in object '/%s'!\n", name);
    error("Error in loading object '/%s'\n", name);
  }

  object_t *ob = get_named_object(prog->num_variables_total, name);
  ob->prog = prog;  // the compile's reference
  ob->flags |= O_WILL_RESET;
  add_to_obj_list(ob);
  enter_object_hash(ob);

  push_object(ob);
  svalue *ret = apply_master_ob("valid_object", 1);
  if (ret && ret != APPLY_NO_MASTER && ret->type == T_INT && ret->u.number == 0) {
    destruct_object(ob);
    error("master object: valid_object() denied permission to load '/%s'.\n", name);
  }

  // The master's applies may have destructed it already: then there is
  // nothing to create.
  if (!object_is_destructed(ob)) init_object(ob);
  if (!object_is_destructed(ob)) call_create(ob, 0);
  if (!object_is_destructed(ob) && ob->prog && program_defines_clean_up(ob->prog)) ob->flags |= O_WILL_CLEAN_UP;
  ob->load_time = current_time;
  return ob;
}

object_t *find_object2(const char *name) {
  char buf[MAX_LOOKUP_NAME];
  if (strip_name(name, buf, sizeof buf) != STRIP_OK) return nullptr;
  object_t *ob = lookup_object_hash(buf);
  if (!ob || (ob->flags & O_PRECOMPILED) || object_is_destructed(ob)) return nullptr;
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
  return ob;
}

object_t *find_object(const char *name) {
  if (object_t *ob = find_object2(name)) return ob;
  object_t *ob = int_load_object(name);
  if (!ob || object_is_destructed(ob)) return nullptr;
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
  return ob;
}

object_t *find_or_load_object(const char *name) { return find_object(name); }

program_t *find_inherited_program(const char *file) {
  if (compile_inherit_lookup) return compile_inherit_lookup(file);
  object_t *ob = find_object2(file);
  return ob ? ob->prog : nullptr;
}

object_t *load_virtual_object(const char *name) {
  if (!master_ob) return nullptr;
  size_t len = std::strlen(name);
  char *file = int_new_string(len + 1);
  file[0] = '/';
  std::memcpy(file + 1, name, len + 1);
  push_malloced_string(file);
  svalue *ret = apply_master_ob("compile_object", 1);
  if (!ret || ret == APPLY_NO_MASTER || ret->type != T_OBJECT || object_is_destructed(ret->u.ob)) return nullptr;
  // The object list holds the object; the apply's result lets go of it, so
  // that a virtual object nothing else holds can be handed out by a clone.
  object_t *ob = ret->u.ob;
  free_svalue(ret);
  *ret = const0;
  return ob;
}

void init_object(object_t *ob) { give_uid_to_object(ob); }

object_t *clone_object(const char *str1, int num_arg) {
  restore_on_exit<object_t *> keep_giver(command_giver);
  if (current_object && !current_object->euid)
    error("Object must call seteuid() prior to calling clone_object().\n");
  num_objects_this_thread = 0;
  object_t *ob = find_object(str1);
  if (!ob || !object_visible(ob)) {
    pop_n_elems(num_arg);
    return nullptr;
  }
  if (ob->flags & O_CLONE) {
    if (!(ob->flags & O_VIRTUAL) || std::strchr(str1, '#')) error("Cannot clone from a clone\n");
    // A virtual object: it is handed out itself when nothing holds it,
    // otherwise the master makes another.
    pop_n_elems(num_arg);
    const char *p = str1;
    while (*p == '/') p++;
    if (std::strstr(p, "//")) error("Filenames with consecutive /'s in them aren't allowed (%s).\n", str1);
    char name[MAX_LOOKUP_NAME];
    if (strip_name(p, name, sizeof name) != STRIP_OK) return nullptr;
    if (ob->ref != 1 || ob->super || ob->contains) {
      ob = load_virtual_object(name);
      if (!ob) return nullptr;
    }
    remove_object_hash(ob);
    set_object_name_owned(ob, make_clone_name(name));
    enter_object_hash(ob);
    ob->flags |= O_VIRTUAL;
    ob->load_time = current_time;
    return ob;
  }
  if (ob->flags & O_HEART_BEAT) set_heart_beat(ob, 0);
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);

  object_t *clone = get_clone_object(ob->prog->num_variables_total, ob->name);
  clone->flags = static_cast<uint16_t>(O_CLONE | (ob->flags & (O_WILL_CLEAN_UP | O_WILL_RESET)));
  clone->load_time = ob->load_time;
  clone->prog = ob->prog;
  reference_prog(clone->prog, "clone_object");
  try {
    init_object(clone);
  } catch (...) {
    // Not in the object list yet: it goes straight to the destructed ones,
    // which release it at the top of the next backend pass.
    if (!object_is_destructed(clone)) {
      clone->flags |= O_DESTRUCTED;
      add_to_destruct_list(clone);
    }
    throw;
  }
  add_to_obj_list(clone);
  enter_object_hash(clone);
  call_create(clone, num_arg);
  return object_is_destructed(clone) ? nullptr : clone;
}

// ---- destruction ----

namespace {

void unlink_from_environment(object_t *ob) {
  object_t *env = ob->super;
  add_light(env, -ob->total_light);
  if (env->flags & O_ENABLE_COMMANDS) remove_sent(ob, env);
  for (object_t *o = env->contains; o; o = o->next_inv)
    if (o->flags & O_ENABLE_COMMANDS) remove_sent(ob, o);
  for (object_t **link = &env->contains; *link; link = &(*link)->next_inv) {
    if (*link != ob) continue;
    *link = ob->next_inv;
    break;
  }
  ob->next_inv = nullptr;
  ob->super = nullptr;
}

}  // namespace

void destruct_object(object_t *ob) {
  if (restrict_destruct && restrict_destruct != ob)
    error("Only this_object() can be destructed from move_or_destruct.\n");
  if (ob->flags & O_HAS_SOCKETS) close_referencing_sockets(ob);
  if (object_is_destructed(ob)) return;
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
  remove_object_from_stack(ob);

  if (object_shadowed(ob) && !object_shadowing(ob)) {
    // The bottom of a chain: every shadow goes, topmost first, then `ob`.
    object_t *o = ob;
    while (object_t *above = object_shadowed(o)) o = above;
    while (o && o != ob) {
      object_t *below = object_shadowing(o);
      unlink_shadow(o);  // the topmost: only its link down goes
      destruct_object(o);
      o = below;
    }
    destruct_object(ob);
    return;
  }
  unlink_shadow(ob);

  while (ob->contains) {
    object_t *first = ob->contains;
    if (ob->super && !object_is_destructed(ob->super))
      push_object(ob->super);
    else
      push_number(0);
    {
      restore_on_exit<object_t *> keep(restrict_destruct);
      restrict_destruct = first;
      apply("move_or_destruct", first, 1, ORIGIN_DRIVER);
    }
    if (object_is_destructed(ob)) return;
    if (ob->contains == first) destruct_object(first);
  }

  // The statistics accounts and an open editor buffer are dealt with here
  // once their modules exist.

  if (ob->super) unlink_from_environment(ob);

  if (ob == master_ob || ob == simul_efun_ob)
    replace_vital_object(ob);
  else
    remove_object_hash(ob);

  remove_from_obj_list(ob);
  remove_living_name(ob);
  ob->flags &= static_cast<uint16_t>(~O_ENABLE_COMMANDS);
  ob->super = ob->next_inv = ob->contains = nullptr;
  add_to_destruct_list(ob);
  if (ob->flags & O_HEART_BEAT) set_heart_beat(ob, 0);
  ob->flags |= O_DESTRUCTED;
  if (object_interactive(ob)) remove_interactive(ob, 1);
  trim_object_ext(ob);  // kept only for sentences, which go with the record
}
