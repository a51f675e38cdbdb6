// uids.cpp — the user id records and the ids of new objects.
#include "objects/uids.h"

#include <cstring>

#include "driver/xalloc.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "values/stack.h"
#include "values/stralloc.h"

userid_t *root_uid = nullptr;
userid_t *backbone_uid = nullptr;

namespace {

// Sorted by the address of the shared name.
userid_t **table = nullptr;
int count = 0;
int room = 0;

// Index of the first record whose name is not below `name`.
int lower_bound(const char *name) {
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (table[mid]->name < name)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void insert_record(userid_t *u) {
  if (count == room) {
    room = room ? room * 2 : 16;
    table = static_cast<userid_t **>(xrealloc(table, sizeof(userid_t *) * static_cast<size_t>(room)));
  }
  int at = lower_bound(u->name);
  std::memmove(table + at + 1, table + at, sizeof(userid_t *) * static_cast<size_t>(count - at));
  table[at] = u;
  count++;
}

void remove_record(userid_t *u) {
  int at = lower_bound(u->name);
  while (at < count && table[at] != u) at++;
  if (at == count) return;
  std::memmove(table + at, table + at + 1, sizeof(userid_t *) * static_cast<size_t>(count - at - 1));
  count--;
}

// The vital ids: renaming keeps the record, so every object holding it
// follows.  If the new name already has a record of its own, both names now
// lead to different records; the table stays ordered either way.
userid_t *set_vital_uid(userid_t **slot, const char *name) {
  if (!*slot) {
    *slot = add_uid(name);
    return *slot;
  }
  char *shared = make_shared_string(name);
  remove_record(*slot);
  free_string((*slot)->name);
  (*slot)->name = shared;
  insert_record(*slot);
  return *slot;
}

}  // namespace

userid_t *add_uid(const char *name) {
  char *shared = make_shared_string(name);
  int at = lower_bound(shared);
  if (at < count && table[at]->name == shared) {
    free_string(shared);
    return table[at];
  }
  auto *u = static_cast<userid_t *>(xalloc(sizeof(userid_t)));
  u->name = shared;
  insert_record(u);
  return u;
}

userid_t *set_root_uid(const char *name) { return set_vital_uid(&root_uid, name); }
userid_t *set_backbone_uid(const char *name) { return set_vital_uid(&backbone_uid, name); }

int num_uids() { return count; }

void give_uid_to_object(object_t *ob) {
  if (!master_ob) {
    ob->uid = ob->euid = add_uid(NONAME_UID);
    return;
  }
  size_t len = std::strlen(ob->name);
  char *file = int_new_string(len + 1);
  file[0] = '/';
  std::memcpy(file + 1, ob->name, len + 1);
  push_malloced_string(file);
  svalue *ret = apply_master_ob("creator_file", 1);
  if (!ret || ret == APPLY_NO_MASTER || ret->type != T_STRING) {
    // Chosen before the destruction, which may run Marl code and replace
    // the apply's result.
    const char *why =
        !ret ? "Master object has no function creator_file().\n"
        : ret == APPLY_NO_MASTER
            ? "Can't load objects without a master object."
            : "Illegal object to load: return value of master::creator_file() was not a string.\n";
    destruct_object(ob);
    error("%s", why);
  }
  const char *creator = ret->u.string;
  // An object loaded by the driver itself (no current object) simply gets
  // the ids the master named.
  object_t *cur = current_object;
  if (cur && cur->uid && std::strcmp(creator, cur->uid->name) == 0) {
    ob->uid = cur->uid;
    ob->euid = cur->euid;
  } else if (cur && cur->euid && backbone_uid && std::strcmp(creator, backbone_uid->name) == 0) {
    ob->uid = ob->euid = cur->euid;
  } else {
    ob->uid = ob->euid = add_uid(creator);
  }
}
