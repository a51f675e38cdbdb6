// call_efuns.cpp — the efuns of calls and callers: call_other,
// this_object, previous_object, origin, function_exists, master,
// cache_stats and set_eval_limit (with its aliases eval_cost,
// reset_eval_cost and max_eval_cost).
#include <cstring>

#include "driver/evalcost.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/object_value.h"
#include "objects/otable.h"
#include "objects/simulate.h"
#include "objects/visible.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

void push_object_or_zero(object_t *ob) { put_object_no_free(push_slot(), ob); }

// The object a call_other target names, or null.  May load the object and
// so run Marl code and raise error().  A name goes through the one-entry
// cache of call_other_named_target below.
object_t *target_object(const svalue *t) {
  if (t->type == T_OBJECT) return object_is_destructed(t->u.ob) ? nullptr : t->u.ob;
  if (t->type == T_STRING) return call_other_named_target(t);
  return nullptr;
}

// call_other over an array of targets: arr name args... -> results.
void call_all_other(array_t *targets, const char *name, int num_extra) {
  array_t *results = allocate_array(targets->size);
  push_refed_array(results);  // kept on the stack: an error frees it
  svalue *extra = sp - num_extra;  // the extra arguments sit below it
  for (uint32_t i = 0; i < targets->size; i++) {
    svalue *t = &targets->item[i];
    object_t *ob = nullptr;
    if (t->type == T_OBJECT && !object_is_destructed(t->u.ob)) {
      ob = t->u.ob;
    } else if (t->type == T_STRING) {
      // Named objects are only found, never loaded, here.
      object_t *found = find_object2(t->u.string);
      if (found && object_visible(found) && !object_is_destructed(found)) ob = found;
    }
    if (!ob) continue;
    push_some_svalues(extra, num_extra);
    call_origin = ORIGIN_CALL_OTHER;
    if (apply_low(name, ob, num_extra)) {
      assign_svalue(&results->item[i], sp);
      pop_stack();
    }
  }
}

}  // namespace

// A call site names the same object on every call, and most of a lookup by
// name is normalising the name and hashing it.  So the last shared name
// looked up is remembered with its normalised text and its chain in the
// object table; the entry holds a reference to the name, so that its
// address cannot come back as another string.  A later lookup of that name
// searches the chain itself exactly as the table's own search does (first
// record of that name, the same statistics, the same move to the front)
// and takes the result only where the full lookup would take it with no
// further work (not destructed, not a placeholder, not swapped out);
// anything else goes the full way.  No object is remembered, so none is
// held: what a destruct, a rename or a new object of the name changes, the
// chain shows at once.
object_t *call_other_named_target(const svalue *t) {
  static struct {
    char *name = nullptr;      // shared string, one reference
    char *stripped = nullptr;  // its normalised text (an uncounted copy)
    object_t **table = nullptr;  // the table, its size and the chain of the name
    int mask = 0;
    int chain = 0;
  } last;
  object_t *ob = nullptr;
  if (t->u.string == last.name && t->subtype == STRING_SHARED && obj_table == last.table &&
      otable_size_minus_one == last.mask) {
    object_t *prev = nullptr;
    uint32_t probes = 0;
    for (object_t *cur = obj_table[last.chain]; cur; prev = cur, cur = cur->next_hash) {
      probes++;
      if (std::strcmp(cur->name, last.stripped) != 0) continue;
      if (!(cur->flags & (O_PRECOMPILED | O_DESTRUCTED | O_SWAPPED))) {
        // What lookup_object_hash does on a hit.
        obj_searches++;
        obj_probes += probes;
        objs_found++;
        user_obj_lookups++;
        user_obj_found++;
        if (prev) {
          prev->next_hash = cur->next_hash;
          cur->next_hash = obj_table[last.chain];
          obj_table[last.chain] = cur;
        }
        ob = cur;
      }
      break;
    }
  }
  if (!ob) {
    ob = find_or_load_object(t->u.string);
    char stripped[MAX_LOOKUP_NAME];
    if (ob && t->subtype == STRING_SHARED && strip_name(t->u.string, stripped, sizeof stripped) == STRIP_OK &&
        std::strcmp(ob->name, stripped) == 0) {
      // The table's hash: the first 40 characters.  Remembered only when
      // the record is where that says.
      int chain = static_cast<int>(whashstr(stripped, 40)) & otable_size_minus_one;
      bool there = false;
      for (object_t *cur = obj_table[chain]; cur && !there; cur = cur->next_hash) there = cur == ob;
      if (there && t->u.string != last.name) {
        if (last.name) {
          free_string(last.name);
          free_cstring(last.stripped);
        }
        last.name = ref_string(t->u.string);
        last.stripped = int_alloc_cstring(stripped);
      }
      if (there) {
        last.table = obj_table;
        last.mask = otable_size_minus_one;
        last.chain = chain;
      }
    }
  }
  if (!ob || !object_visible(ob)) error("call_other() couldn't find object\n");
  return ob;
}

EFUN(call_other) {
  int n = st_num_arg;
  svalue *args = sp - n + 1;
  if (current_object && object_is_destructed(current_object)) {
    pop_n_elems(n);
    push_undefined();
    return;
  }
  svalue *fn = args + 1;
  int num_extra = n - 2;
  const char *name;
  if (fn->type == T_ARRAY) {
    array_t *a = fn->u.arr;
    if (a->size == 0 || a->item[0].type != T_STRING)
      error("call_other: 1st elem of array for arg 2 must be a string\n");
    check_for_destr(a);
    // The array's other elements go before the call's own extra arguments.
    int more = static_cast<int>(a->size) - 1;
    check_stack_room(more);
    std::memmove(static_cast<void *>(args + 2 + more), args + 2, sizeof(svalue) * static_cast<size_t>(num_extra));
    for (int i = 0; i < more; i++) assign_svalue_no_free(args + 2 + i, &a->item[i + 1]);
    sp += more;
    num_extra += more;
    name = a->item[0].u.string;
  } else {
    name = fn->u.string;
  }
  if (args->type == T_ARRAY) {
    call_all_other(args->u.arr, name, num_extra);
    // args: [targets][fn][extra...][results]
    svalue results = *sp--;
    pop_n_elems(num_extra + 2);
    *++sp = results;
    return;
  }
  object_t *ob = target_object(args);
  if (!ob) {
    pop_n_elems(num_extra + 2);
    push_undefined();
    return;
  }
  call_origin = ORIGIN_CALL_OTHER;
  if (apply_low(name, ob, num_extra)) {
    svalue result = *sp--;
    pop_2_elems();
    *++sp = result;
  } else {
    pop_2_elems();
    push_undefined();
  }
}

EFUN(this_object) { push_object_or_zero(current_object); }

EFUN(previous_object) {
  int n = sp->u.number;
  if (n == 0) {
    put_object_no_free(sp, previous_ob);
    return;
  }
  if (n > 0) {
    object_t *found = nullptr;
    if (n < MAX_CALL_DEPTH) {
      for (control_frame *f = csp; f >= control_stack; f--) {
        if (!(f->framekind & CALL_FRAME_NEW_OBJECT)) continue;
        if (--n == 0) {
          found = f->prev_ob;
          break;
        }
      }
    }
    put_object_no_free(sp, found);
    return;
  }
  if (n != -1) error("Illegal negative argument to previous_object()\n");
  int count = previous_ob ? 1 : 0;
  for (control_frame *f = csp; f >= control_stack; f--)
    if ((f->framekind & CALL_FRAME_NEW_OBJECT) && f->prev_ob) count++;
  array_t *a = allocate_array(count);
  int k = 0;
  if (previous_ob) put_object_no_free(&a->item[k++], previous_ob);
  for (control_frame *f = csp; f >= control_stack; f--)
    if ((f->framekind & CALL_FRAME_NEW_OBJECT) && f->prev_ob) put_object_no_free(&a->item[k++], f->prev_ob);
  sp->type = T_ARRAY;
  sp->subtype = 0;
  sp->u.arr = a;
}

EFUN(origin) { push_constant_string(origin_name(caller_type)); }

EFUN(function_exists) {
  int n = st_num_arg;
  svalue *args = sp - n + 1;
  object_t *ob;
  if (n >= 2 && args[1].type == T_OBJECT) {
    ob = args[1].u.ob;
  } else {
    ob = current_object;
    if (!ob || object_is_destructed(ob)) {
      pop_n_elems(n);
      push_number(0);
      return;
    }
  }
  int flag = (n >= 3 && args[2].type == T_INT) ? args[2].u.number : 0;
  const char *res = object_is_destructed(ob) ? nullptr : function_exists(args[0].u.string, ob, flag);
  char *text = nullptr;
  if (res) {
    size_t len = std::strlen(res);
    if (len > 2 && std::strcmp(res + len - 2, ".c") == 0) len -= 2;
    text = int_new_string(len + 1);
    text[0] = '/';
    std::memcpy(text + 1, res, len);
    text[len + 1] = 0;
  }
  pop_n_elems(n);
  if (text)
    push_malloced_string(text);
  else
    push_number(0);
}

EFUN(master) { push_object_or_zero(master_ob); }

EFUN(cache_stats) {
  outbuffer_t out;
  outbuf_zero(&out);
  print_cache_stats(&out);
  outbuf_push(&out);
}

EFUN(set_eval_limit) {
  int n = sp->u.number;
  int r;
  switch (n) {
    case 0:
      eval_cost = max_cost;
      r = max_cost;
      break;
    case 1:
      r = max_cost;
      break;
    case -1:
      r = eval_cost;
      break;
    default:
      max_cost = n;
      r = n;
      break;
  }
  sp->type = T_INT;
  sp->subtype = 0;
  sp->u.bits = static_cast<uint32_t>(r);
}
