// object.cpp — allocation and final release of object records.
#include "objects/object.h"

#include <cstddef>
#include <cstring>

#include "driver/debug.h"
#include "driver/xalloc.h"
#include "objects/pending_refs.h"
#include "objects/program_refs.h"
#include "values/nominal_sizes.h"

int32_t tot_alloc_object = 0;
int32_t tot_alloc_object_size = 0;
int32_t tot_alloc_object_ext = 0;

namespace {

// A record of `slots` variable slots with `extra` bytes after them.
object_t *new_record(int num_vars, size_t extra) {
  if (num_vars < 0) num_vars = 0;
  int slots = num_vars > 0 ? num_vars : 1;  // the record always has room for one
  size_t size = offsetof(object_t, variables) + sizeof(svalue) * static_cast<size_t>(slots) + extra;
  auto *ob = static_cast<object_t *>(xalloc(size));
  std::memset(ob, 0, size);
  ob->ref = 1;
  ob->swap_num = -1;
  ob->num_variables = static_cast<uint32_t>(num_vars);
  ob->var_slots = static_cast<uint32_t>(slots);
  for (int i = 0; i < slots; i++) ob->variables[i] = const0u;
  tot_alloc_object++;
  tot_alloc_object_size += object_record_size(ob);
  return ob;
}

}  // namespace

object_t *get_empty_object(int num_vars) { return new_record(num_vars, 0); }

object_t *get_named_object(int num_vars, const char *name, const char *suffix) {
  size_t len = std::strlen(name), suffix_len = std::strlen(suffix);
  object_t *ob = new_record(num_vars, len + suffix_len + 1);
  char *text = object_inline_name(ob);
  std::memcpy(text, name, len);
  std::memcpy(text + len, suffix, suffix_len + 1);
  ob->name = text;
  return ob;
}

// Both directions use the record's own slot count, so the total returns to
// what it was once the record is gone, whatever the program does meanwhile.
int object_record_size(const object_t *ob) {
  return nominal::object_size(static_cast<int>(ob->num_variables));
}

void shrink_object_variables(object_t *ob, int num_vars) {
  if (num_vars < 0) num_vars = 0;
  if (static_cast<uint32_t>(num_vars) >= ob->num_variables) return;
  tot_alloc_object_size -= object_record_size(ob);
  ob->num_variables = static_cast<uint32_t>(num_vars);
  tot_alloc_object_size += object_record_size(ob);
}

object_ext_t *object_ext(object_t *ob) {
  if (!ob->ext) {
    ob->ext = static_cast<object_ext_t *>(xalloc(sizeof(object_ext_t)));
    std::memset(ob->ext, 0, sizeof(object_ext_t));
    tot_alloc_object_ext++;
  }
  return ob->ext;
}

void trim_object_ext(object_t *ob) {
  object_ext_t *x = ob->ext;
  if (!x || x->interactive || x->shadowing || x->shadowed || x->sent || x->next_hashed_living ||
      x->living_name)
    return;
  xfree(x);
  ob->ext = nullptr;
  tot_alloc_object_ext--;
}

void unlink_shadow(object_t *ob) {
  object_ext_t *x = ob->ext;
  if (!x) return;
  object_t *below = x->shadowing, *above = x->shadowed;
  x->shadowing = x->shadowed = nullptr;
  trim_object_ext(ob);
  // Both neighbours have side records: each one holds a link to `ob`.
  if (below) {
    below->ext->shadowed = above;
    trim_object_ext(below);
  }
  if (above) {
    above->ext->shadowing = below;
    trim_object_ext(above);
  }
}

void free_object(object_t *ob, const char *tag) {
  if (ob->ref == 0)  // objects are never static records: this is a lost count
    fatal("free_object: object /%s has no reference left (from %s).\n",
          ob->name ? ob->name : "", tag);
  if (--ob->ref > 0) return;
  dealloc_object(ob, tag);
}

void dealloc_object(object_t *ob, const char *tag) {
  if (!object_is_destructed(ob))
    fatal("FATAL: Object 0x%lx /%s ref count 0, but not destructed (from %s).\n",
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ob)), ob->name ? ob->name : "",
          tag);
  if (ob->swap_num != -1) remove_swap_file(ob);
  tot_alloc_object_size -= object_record_size(ob);
  if (ob->prog) {
    free_prog(ob->prog, 1);
    ob->prog = nullptr;
  }
  if (ob->ext) {
    // Destruction removed the connection, the shadow links and the living
    // name; only the sentences can be left.
    if (ob->ext->sent) {
      free_sentence_list(ob->ext->sent);
      ob->ext->sent = nullptr;
    }
    xfree(ob->ext);
    ob->ext = nullptr;
    tot_alloc_object_ext--;
  }
  if (ob->name && ob->name != object_inline_name(ob)) xfree(ob->name);
  tot_alloc_object--;
  xfree(ob);
}

void dealloc_object(object_t *ob) { dealloc_object(ob, "free_svalue"); }
