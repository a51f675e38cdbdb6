// otable.cpp — the object name table.
#include "objects/otable.h"

#include <cstdio>
#include <cstring>

#include "driver/xalloc.h"
#include "objects/object.h"
#include "values/nominal_sizes.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

object_t **obj_table = nullptr;
int otable_size = 0;
int otable_size_minus_one = 0;

int32_t objs_in_table = 0;
uint32_t obj_searches = 0;
uint32_t obj_probes = 0;
uint32_t objs_found = 0;
uint32_t user_obj_lookups = 0;
uint32_t user_obj_found = 0;

namespace {

// The report quotes the configured size, not the rounded one.
int configured_otable_size = 0;

constexpr int OBJ_NAME_HASH_CHARS = 40;

inline int chain_of(const char *name) {
  return static_cast<int>(whashstr(name, OBJ_NAME_HASH_CHARS)) & otable_size_minus_one;
}

// Every table operation searches through here.  A hit is moved to the front
// of its chain, so names looked up often stay cheap.
object_t *find_obj_n(const char *name) {
  int h = chain_of(name);
  obj_searches++;
  object_t *prev = nullptr;
  for (object_t *cur = obj_table[h]; cur; prev = cur, cur = cur->next_hash) {
    obj_probes++;
    if (std::strcmp(cur->name, name) != 0) continue;
    if (prev) {
      prev->next_hash = cur->next_hash;
      cur->next_hash = obj_table[h];
      obj_table[h] = cur;
    }
    objs_found++;
    return cur;
  }
  return nullptr;
}

// A quotient for the report; an empty denominator reads as 0 rather than
// as "nan" or "inf".
double ratio(double num, double den) { return den != 0 ? num / den : 0.0; }

}  // namespace

void init_otable(int configured_size) {
  configured_otable_size = configured_size;
  int size = 1;
  while (size < configured_size && size < (1 << 30)) size <<= 1;
  otable_size = size;
  otable_size_minus_one = size - 1;
  obj_table = static_cast<object_t **>(xalloc(sizeof(object_t *) * static_cast<size_t>(size)));
  for (int i = 0; i < size; i++) obj_table[i] = nullptr;
}

object_t *lookup_object_hash(const char *name) {
  object_t *ob = find_obj_n(name);
  user_obj_lookups++;
  if (ob) user_obj_found++;
  return ob;
}

void enter_object_hash(object_t *ob) {
  find_obj_n(ob->name);  // counted like every table operation; the result is not used
  int h = chain_of(ob->name);
  ob->next_hash = obj_table[h];
  obj_table[h] = ob;
  objs_in_table++;
}

void enter_object_hash_at_end(object_t *ob) {
  find_obj_n(ob->name);
  int h = chain_of(ob->name);
  ob->next_hash = nullptr;
  object_t **link = &obj_table[h];
  while (*link) link = &(*link)->next_hash;
  *link = ob;
  objs_in_table++;
}

void remove_object_hash(object_t *ob) {
  find_obj_n(ob->name);
  // Unlink `ob` itself, wherever it stands: unlinking the front record
  // blindly would drop another object of the same name and leave `ob`
  // behind in the table after it is freed.
  for (object_t **link = &obj_table[chain_of(ob->name)]; *link; link = &(*link)->next_hash) {
    if (*link != ob) continue;
    *link = ob->next_hash;
    ob->next_hash = nullptr;
    objs_in_table--;
    return;
  }
}

int show_otable_status(outbuffer_t *out, int verbose) {
  int overhead = nominal::OBJ_TABLE_HEAD * configured_otable_size;
  int total = overhead + nominal::OBJ_TABLE_PER_OBJECT * objs_in_table;
  if (verbose == 1) {
    char num[64];
    outbuf_add(out, "Object name hash table status:\n");
    outbuf_add(out, "------------------------------\n");
    std::snprintf(num, sizeof num, "%10.2f", ratio(objs_in_table, configured_otable_size));
    outbuf_addv(out, "Average hash chain length:       %s\n", num);
    std::snprintf(num, sizeof num, "%10.2f", ratio(obj_probes, obj_searches));
    outbuf_addv(out, "Average search length:           %s\n", num);
    outbuf_addv(out, "Internal lookups (succeeded):    %lu (%lu)\n",
                static_cast<unsigned long>(obj_searches - user_obj_lookups),
                static_cast<unsigned long>(objs_found - user_obj_found));
    outbuf_addv(out, "External lookups (succeeded):    %lu (%lu)\n",
                static_cast<unsigned long>(user_obj_lookups),
                static_cast<unsigned long>(user_obj_found));
  } else {
    outbuf_addv(out, "Obj table overhead:\t\t%8d %8d\n", overhead, total);
  }
  return total;
}
