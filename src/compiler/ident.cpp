// ident.cpp — the identifier table.
#include "compiler/ident.h"

#include <cstring>

#include "compiler/efun_names.h"
#include "compiler/lex.h"
#include "driver/xalloc.h"
#include "values/stralloc.h"

// Hashes names into chained buckets, where one entry carries all the meanings a name has at once.
// Permanent entries are allocated singly and also listed in an array; temporary ones come from
// blocks that are released together. During a compile, find_or_add_ident puts permanent entries
// that may gain a global meaning on the dirty list. free_unused_identifiers then undoes those
// meanings, frees the temporaries and relinks the buckets from the array. init_identifiers has to
// run before simul_efuns are added, because it discards the permanent entries made earlier.
const reserved_word reswords[] = {
    {"asm", 0, 0},
    {"break", L_BREAK, 0},
    {"buffer", L_BASIC_TYPE, 10},
    {"case", L_CASE, 0},
    {"catch", L_CATCH, 0},
    {"class", L_CLASS, 0},
    {"continue", L_CONTINUE, 0},
    {"default", L_DEFAULT, 0},
    {"do", L_DO, 0},
    {"efun", L_EFUN, 0},
    {"else", L_ELSE, 0},
    {"float", L_BASIC_TYPE, 9},
    {"for", L_FOR, 0},
    {"foreach", L_FOREACH, 0},
    {"function", L_BASIC_TYPE, 8},
    {"if", L_IF, 0},
    {"in", L_IN, 0},
    {"inherit", L_INHERIT, 0},
    {"int", L_BASIC_TYPE, 4},
    {"mapping", L_BASIC_TYPE, 7},
    {"mixed", L_BASIC_TYPE, 1},
    {"new", L_NEW, 0},
    {"nomask", L_TYPE_MODIFIER, 0x0400},
    {"object", L_BASIC_TYPE, 6},
    {"parse_command", L_PARSE_COMMAND, 0},
    {"private", L_TYPE_MODIFIER, 0x0800},
    {"protected", L_TYPE_MODIFIER, 0x1000},
    {"public", L_TYPE_MODIFIER, 0x2000},
    {"return", L_RETURN, 0},
    {"sscanf", L_SSCANF, 0},
    {"static", L_TYPE_MODIFIER, 0x0200},
    {"string", L_BASIC_TYPE, 5},
    {"switch", L_SWITCH, 0},
    {"time_expression", L_TIME_EXPRESSION, 0},
    {"varargs", L_TYPE_MODIFIER, 0x4000},
    {"void", L_BASIC_TYPE, 3},
    {"while", L_WHILE, 0},
};
const int num_reswords = sizeof(reswords) / sizeof(reswords[0]);

namespace {

// Must stay a power of two: bucket_of masks with the size minus one, so 1024 gives the mask 1023
// and buckets 0 to 1023.
constexpr int IDENT_HASH_SIZE = 1024;
constexpr int IHE_BLOCK = 128;
constexpr size_t NAME_BUF_SIZE = 4096;

ident_hash_elem *ident_hash_table[IDENT_HASH_SIZE];
ident_hash_elem *dirty_list = nullptr;

// Temporary entries come from blocks of 128; copied local names from
// 4096-byte buffers.  Both lists are dropped at the end of the compile.
struct ihe_block {
  ihe_block *next;
  int used;
  ident_hash_elem elems[IHE_BLOCK];
};
ihe_block *ihe_blocks = nullptr;

struct name_buffer {
  name_buffer *next;
  size_t used;
  char text[NAME_BUF_SIZE];
};
name_buffer *name_buffers = nullptr;
// Names too long for a name buffer, kept individually.
struct long_name {
  long_name *next;
  char text[1];
};
long_name *long_names = nullptr;

// Every permanent entry, for rebuilding the buckets.
ident_hash_elem **permanent = nullptr;
int num_permanent = 0;
int max_permanent = 0;

inline unsigned bucket_of(const char *name) { return whashstr(name, 20) & (IDENT_HASH_SIZE - 1); }

// -1 marks a missing meaning because 0 is a valid index, so zeroing an entry with memset is not
// enough.
void clear_meanings(ident_hash_elem *e) {
  e->dn.local_num = e->dn.global_num = e->dn.efun_num = -1;
  e->dn.function_num = e->dn.simul_num = e->dn.class_num = -1;
}

// The length counts the terminator. Up to 1024 bytes a name goes into the newest buffer, or a
// fresh one if it does not fit, so less than 1024 bytes are left unused at a buffer's end. Longer
// names get their own allocation.
const char *copy_local_name(const char *name) {
  size_t len = strlen(name) + 1;
  if (len > NAME_BUF_SIZE / 4) {
    auto *l = static_cast<long_name *>(xalloc(sizeof(long_name) + len));
    memcpy(l->text, name, len);
    l->next = long_names;
    long_names = l;
    return l->text;
  }
  if (!name_buffers || name_buffers->used + len > NAME_BUF_SIZE) {
    auto *b = static_cast<name_buffer *>(xalloc(sizeof(name_buffer)));
    b->next = name_buffers;
    b->used = 0;
    name_buffers = b;
  }
  char *p = name_buffers->text + name_buffers->used;
  memcpy(p, name, len);
  name_buffers->used += len;
  return p;
}

// The entry comes back uninitialised, and the caller must clear it. A full block is kept and a new
// one put in front, so pointers to entries handed out earlier stay valid.
ident_hash_elem *new_temporary() {
  if (!ihe_blocks || ihe_blocks->used == IHE_BLOCK) {
    auto *b = static_cast<ihe_block *>(xalloc(sizeof(ihe_block)));
    b->next = ihe_blocks;
    b->used = 0;
    ihe_blocks = b;
  }
  return &ihe_blocks->elems[ihe_blocks->used++];
}

void link_entry(ident_hash_elem *e) {
  unsigned b = bucket_of(e->name);
  e->next = ident_hash_table[b];
  ident_hash_table[b] = e;
}

ident_hash_elem *find_in_bucket(const char *name, bool move_to_front) {
  unsigned b = bucket_of(name);
  ident_hash_elem *prev = nullptr;
  for (ident_hash_elem *e = ident_hash_table[b]; e; prev = e, e = e->next) {
    if (strcmp(e->name, name) != 0) continue;
    // With no predecessor the entry is already first, and relinking it would make it point at
    // itself.
    if (move_to_front && prev) {
      prev->next = e->next;
      e->next = ident_hash_table[b];
      ident_hash_table[b] = e;
    }
    return e;
  }
  return nullptr;
}

// The buckets may still point into the freed blocks afterwards, so rebuild_buckets must follow
// before the next lookup.
void drop_temporaries() {
  while (ihe_blocks) {
    ihe_block *n = ihe_blocks->next;
    xfree(ihe_blocks);
    ihe_blocks = n;
  }
  while (name_buffers) {
    name_buffer *n = name_buffers->next;
    xfree(name_buffers);
    name_buffers = n;
  }
  while (long_names) {
    long_name *n = long_names->next;
    xfree(long_names);
    long_names = n;
  }
}

void rebuild_buckets() {
  memset(ident_hash_table, 0, sizeof(ident_hash_table));
  // Re-link in creation order reversed so that the first made stays first.
  for (int i = num_permanent - 1; i >= 0; i--) link_entry(permanent[i]);
}

}  // namespace

ident_hash_elem *add_permanent_ident(const char *name) {
  ident_hash_elem *e = find_in_bucket(name, false);
  // A temporary entry of the same name is not reused, since it dies with the compile. The new
  // permanent entry is linked ahead of it and is the one found from then on.
  if (e && e->permanent) return e;
  e = static_cast<ident_hash_elem *>(xalloc(sizeof(ident_hash_elem)));
  memset(e, 0, sizeof(*e));
  e->name = int_alloc_cstring(name);
  clear_meanings(e);
  e->permanent = 1;
  if (num_permanent == max_permanent) {
    max_permanent = max_permanent ? max_permanent * 2 : 256;
    permanent = static_cast<ident_hash_elem **>(xrealloc(permanent, max_permanent * sizeof(*permanent)));
  }
  permanent[num_permanent++] = e;
  link_entry(e);
  return e;
}

void init_identifiers() {
  // Rebuilding (tests): drop what an earlier call made.
  free_unused_identifiers();
  for (int i = 0; i < num_permanent; i++) {
    free_cstring(const_cast<char *>(permanent[i]->name));
    xfree(permanent[i]);
  }
  num_permanent = 0;
  memset(ident_hash_table, 0, sizeof(ident_hash_table));
  for (int i = 0; i < num_reswords; i++) {
    ident_hash_elem *e = add_permanent_ident(reswords[i].word);
    // The value shares sem_value with the meaning count: "int" gets the L_BASIC_TYPE token bits
    // plus IHE_RESWORD, and sem_value 4.
    e->token = static_cast<uint16_t>(IHE_RESWORD | (reswords[i].token & IHE_TOKEN_MASK));
    e->sem_value = static_cast<uint16_t>(reswords[i].value);
  }
  int n = compiler_efun_count();
  for (int i = 0; i < n; i++) {
    const char *name = compiler_efun_name(i);
    if (!name) continue;
    ident_hash_elem *e = add_permanent_ident(name);
    if (e->token & IHE_RESWORD) continue;  // a reserved word wins
    e->token |= IHE_EFUN;
    e->dn.efun_num = static_cast<int16_t>(i);
    e->sem_value = 1;
  }
}

void add_simul_efun_ident(const char *name, int index) {
  ident_hash_elem *e = add_permanent_ident(name);
  if (e->token & IHE_RESWORD) return;
  // Counted on first registration alone, so adding the same name again just replaces the index. A
  // name that is both efun and simul_efun ends up with sem_value 2.
  if (e->dn.simul_num == -1) e->sem_value++;
  e->token |= IHE_SIMUL;
  e->dn.simul_num = static_cast<int16_t>(index);
}

ident_hash_elem *lookup_ident(const char *name) {
  ident_hash_elem *e = find_in_bucket(name, true);
  if (!e) return nullptr;
  // An entry can outlive its meanings or be made before it has one. Reserved words need the
  // separate test because many, such as "if", have the value 0.
  if (e->sem_value == 0 && !(e->token & IHE_RESWORD)) return nullptr;
  return e;
}

ident_hash_elem *find_ident_raw(const char *name) { return find_in_bucket(name, false); }

ident_hash_elem *find_or_add_ident(const char *name, int flags) {
  ident_hash_elem *e = find_in_bucket(name, true);
  if (e) {
    // The dirty flag keeps an entry from being linked twice, which would corrupt the list.
    // Temporary entries need no undoing, as they are dropped whole.
    if ((flags & FOA_GLOBAL_SCOPE) && e->permanent && !e->dirty) {
      e->dirty = 1;
      e->next_dirty = dirty_list;
      dirty_list = e;
    }
    return e;
  }
  e = new_temporary();
  memset(e, 0, sizeof(*e));
  e->name = (flags & FOA_NEEDS_MALLOC) ? copy_local_name(name) : name;
  clear_meanings(e);
  link_entry(e);
  return e;
}

void free_unused_identifiers() {
  for (ident_hash_elem *e = dirty_list; e;) {
    ident_hash_elem *n = e->next_dirty;
    // The efun and simul_efun numbers are left out because they outlast a compile.
    int16_t *slots[] = {&e->dn.function_num, &e->dn.global_num, &e->dn.class_num};
    for (int16_t *s : slots) {
      if (*s != -1) {
        *s = -1;
        // For a reserved word sem_value is a type number or modifier bits, not a count, and must
        // not change. An efun that the compile also defined as a function goes from 2 back to 1.
        if (!(e->token & IHE_RESWORD) && e->sem_value) e->sem_value--;
      }
    }
    e->dn.local_num = -1;
    e->dirty = 0;
    e->next_dirty = nullptr;
    e = n;
  }
  dirty_list = nullptr;
  drop_temporaries();
  rebuild_buckets();
}
