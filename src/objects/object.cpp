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

object_t *get_empty_object(int num_vars) {
  if (num_vars < 0) num_vars = 0;
  int slots = num_vars > 0 ? num_vars : 1;  // the record always has room for one
  size_t size = offsetof(object_t, variables) + sizeof(svalue) * static_cast<size_t>(slots);
  auto *ob = static_cast<object_t *>(xalloc(size));
  std::memset(ob, 0, size);
  ob->ref = 1;
  ob->swap_num = -1;
  ob->num_variables = static_cast<uint32_t>(num_vars);
  for (int i = 0; i < slots; i++) ob->variables[i] = const0u;
  tot_alloc_object++;
  tot_alloc_object_size += object_record_size(ob);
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
  if (ob->sent) {
    free_sentence_list(ob->sent);
    ob->sent = nullptr;
  }
  if (ob->name) xfree(ob->name);
  tot_alloc_object--;
  xfree(ob);
}

void dealloc_object(object_t *ob) { dealloc_object(ob, "free_svalue"); }
