// living.cpp — the living-name table.
#include "objects/living.h"

#include <cstring>

#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/visible.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

object_t *hashed_living[LIVING_HASH_SIZE];
int32_t num_living_names = 0;
int32_t num_searches = 0;
int32_t search_length = 0;

namespace {

constexpr int LIVING_NAME_HASH_CHARS = 20;

inline int bucket_of(const char *name) {
  return static_cast<int>(whashstr(name, LIVING_NAME_HASH_CHARS)) & (LIVING_HASH_SIZE - 1);
}

}  // namespace

void set_living_name(object_t *ob, const char *name) {
  if (object_is_destructed(ob)) return;
  if (object_living_name(ob)) remove_living_name(ob);
  int h = bucket_of(name);
  object_ext_t *x = object_ext(ob);
  x->next_hashed_living = hashed_living[h];
  hashed_living[h] = ob;
  x->living_name = make_shared_string(name);
  num_living_names++;
}

void remove_living_name(object_t *ob) {
  if (!object_living_name(ob)) return;  // destruction asks for every object
  object_ext_t *x = ob->ext;
  // Every record in a chain is named, so each has a side record.
  for (object_t **link = &hashed_living[bucket_of(x->living_name)]; *link;
       link = &(*link)->ext->next_hashed_living) {
    if (*link != ob) continue;
    *link = x->next_hashed_living;
    break;
  }
  free_string(x->living_name);
  x->living_name = nullptr;
  x->next_hashed_living = nullptr;
  num_living_names--;
  trim_object_ext(ob);
}

object_t *find_living_object(const char *name, int players_only) {
  if (!name) return nullptr;
  num_searches++;
  int h = bucket_of(name);
  for (object_t *cur = hashed_living[h]; cur; cur = object_next_living(cur)) {
    search_length++;
    // The master's valid_hide runs Marl code, which may change the chain or
    // this record's name; everything below reads the record afresh.
    if ((cur->flags & O_HIDDEN) && (!current_object || !valid_hide(current_object))) continue;
    if (players_only && !(cur->flags & O_ONCE_INTERACTIVE)) continue;
    if (!(cur->flags & O_ENABLE_COMMANDS) || !object_living_name(cur)) continue;
    if (std::strcmp(object_living_name(cur), name) != 0) continue;
    if (hashed_living[h] != cur) {  // move to the front
      object_t **link = &hashed_living[h];
      while (*link && *link != cur) link = &(*link)->ext->next_hashed_living;
      if (*link) {
        *link = cur->ext->next_hashed_living;
        cur->ext->next_hashed_living = hashed_living[h];
        hashed_living[h] = cur;
      }
    }
    return cur;
  }
  return nullptr;
}

void stat_living_objects(outbuffer_t *out) {
  outbuf_add(out, "Hash table of living objects:\n");
  outbuf_add(out, "-----------------------------\n");
  // No search yet reads as 0, not as "nan".
  double avg = num_searches ? static_cast<double>(search_length) / num_searches : 0.0;
  outbuf_addv(out, "%d living named objects, average search length: %4.2f\n",
              num_living_names, avg);
}
