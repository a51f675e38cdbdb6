// call_out.cpp — the call-out wheel, its lookups and its efuns.
#include "backend/call_out.h"

#include <climits>

#include "backend/backend.h"
#include "backend/marl_calls.h"
#include "driver/evalcost.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/nominal_sizes.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"

call_out_t *call_list[CALLOUT_CYCLE_SIZE];
int num_call = 0;

namespace {

// Largest serial whose handle (slot + 32 * serial) is still a positive int.
constexpr int32_t MAX_SERIAL = INT32_MAX / CALLOUT_CYCLE_SIZE;

call_out_t *call_list_free = nullptr;
int num_pending = 0;
int32_t unique = 0;
bool serial_wrapped = false;  // handles may now collide with pending ones

// The wheel's time.  `wheel_offset` adds up every backward step of the
// clock, so wheel time never decreases.
int (*clock_fn)() = nullptr;
bool clock_seen = false;
int64_t last_clock = 0;
int64_t wheel_offset = 0;

// The last second whose slot has been processed (wheel time); set by the
// first call-out or run, whichever comes first.
int64_t call_out_time = 0;
bool wheel_started = false;

void start_wheel(int64_t now) {
  if (wheel_started) return;
  wheel_started = true;
  call_out_time = now;
}

int64_t wheel_now() {
  int64_t t = clock_fn ? clock_fn() : current_time;
  if (clock_seen && t < last_clock) wheel_offset += last_clock - t;
  clock_seen = true;
  last_clock = t;
  return t + wheel_offset;
}

int slot_of(int64_t t) { return static_cast<int>(((t % CALLOUT_CYCLE_SIZE) + CALLOUT_CYCLE_SIZE) % CALLOUT_CYCLE_SIZE); }

call_out_t *new_entry() {
  if (!call_list_free) {
    auto *block = static_cast<call_out_t *>(xalloc(sizeof(call_out_t) * CALLOUT_ALLOC_CHUNK));
    for (int i = 0; i < CALLOUT_ALLOC_CHUNK; i++) {
      block[i].next = call_list_free;
      call_list_free = &block[i];
    }
    num_call += CALLOUT_ALLOC_CHUNK;
  }
  call_out_t *cop = call_list_free;
  call_list_free = cop->next;
  return cop;
}

// Releases what the entry holds and puts it back on the free list.  The
// entry is already unlinked.
void free_entry(call_out_t *cop) {
  if (cop->funp) {
    free_funp(cop->funp);
  } else {
    free_string(cop->function);
    free_object(cop->ob, "free_call");
  }
  if (cop->args) free_array(cop->args);
  if (cop->giver) free_object(cop->giver, "free_call");
  cop->function = nullptr;
  cop->ob = nullptr;
  cop->funp = nullptr;
  cop->args = nullptr;
  cop->giver = nullptr;
  cop->next = call_list_free;
  call_list_free = cop;
}

bool handle_pending(int slot, int32_t handle) {
  for (call_out_t *c = call_list[slot]; c; c = c->next)
    if (c->handle == handle) return true;
  return false;
}

int32_t next_handle(int slot) {
  for (;;) {
    if (unique >= MAX_SERIAL) {
      unique = 0;
      serial_wrapped = true;
    }
    unique++;
    int32_t handle = slot + CALLOUT_CYCLE_SIZE * unique;
    if (!serial_wrapped || !handle_pending(slot, handle)) return handle;
  }
}

// Seconds left of the entry found in `slot` with deltas adding up to `d`.
int time_left(int slot, int64_t d) {
  int n = slot_of(call_out_time);
  int64_t due = call_out_time + (slot - n) + static_cast<int64_t>(CALLOUT_CYCLE_SIZE) * d;
  if (n < slot) due -= CALLOUT_CYCLE_SIZE;
  int64_t left = due - wheel_now();
  if (left > INT32_MAX) return INT32_MAX;
  if (left < INT32_MIN) return INT32_MIN;
  return static_cast<int>(left);
}

// Finds the first entry of a slot list matching `match`; with `remove`, unlinks
// it (its delta passes to the entry after it) and frees it.  The time left,
// or -1.
template <typename Match>
int search_slot(int slot, Match match, bool remove) {
  int64_t d = 0;
  for (call_out_t **link = &call_list[slot]; *link; link = &(*link)->next) {
    call_out_t *cop = *link;
    d += cop->delta;
    if (!match(cop)) continue;
    int left = time_left(slot, d);
    if (remove) {
      *link = cop->next;
      if (cop->next) cop->next->delta += cop->delta;
      num_pending--;
      free_entry(cop);
    }
    return left;
  }
  return -1;
}

int by_name(object_t *ob, const char *name, bool remove) {
  const char *shared = findstring(name);
  if (!shared) return -1;  // no entry can hold a name never shared
  auto match = [&](const call_out_t *c) { return c->ob == ob && c->function == shared; };
  for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
    int left = search_slot(slot, match, remove);
    if (left != -1) return left;
  }
  return -1;
}

int by_handle(int handle, bool remove) {
  if (handle <= 0) return -1;
  auto match = [&](const call_out_t *c) { return c->handle == handle; };
  return search_slot(handle % CALLOUT_CYCLE_SIZE, match, remove);
}

// The bottom of `ob`'s shadow chain if that object is living, else null.
object_t *living_bottom(object_t *ob) {
  while (object_t *below = object_shadowing(ob)) ob = below;
  return (ob->flags & O_ENABLE_COMMANDS) ? ob : nullptr;
}

// The object an entry stands for: its own, or a function value's owner.
object_t *entry_object(const call_out_t *c) { return c->funp ? c->funp->owner : c->ob; }

// Calls one due entry (already unlinked) under its own error context.
void run_entry(call_out_t *cop) {
  // A named function whose object has gone is dropped; a function value
  // is called, and a destructed owner is the call's own error.
  if (!cop->funp && object_is_destructed(cop->ob)) return;
  error_context ctx;
  try {
    if (cop->giver && !object_is_destructed(cop->giver))
      command_giver = cop->giver;
    else if (cop->funp)
      command_giver = (cop->funp->owner->flags & O_ENABLE_COMMANDS) && !object_is_destructed(cop->funp->owner)
                          ? cop->funp->owner
                          : nullptr;
    else
      command_giver = living_bottom(cop->ob);
    if (!cop->funp && cop->function[0] == '#') error("Illegal function name\n");
    int num_args = 0;
    if (cop->args) {
      num_args = static_cast<int>(cop->args->size);
      check_stack_room(num_args);
      for (int i = 0; i < num_args; i++) {
        svalue *v = &cop->args->item[i];
        if (v->type == T_OBJECT && object_is_destructed(v->u.ob))
          push_number(0);
        else
          push_svalue(v);
      }
    }
    // Each call-out is an evaluation of its own, with its own budget.
    eval_cost = max_cost;
    if (cop->funp)
      call_function_pointer(cop->funp, num_args);
    else
      backend_marl_calls.apply(cop->function, cop->ob, num_args, ORIGIN_CALL_OUT);
  } catch (const marl_error &) {
    ctx.restore();
  }
}

}  // namespace

namespace {

// Fills in the rest of a new entry (its function already set) and links it.
int schedule(call_out_t *cop, int delay, int num_args, svalue *args) {
  if (delay < 1) delay = 1;
  int64_t now = wheel_now();
  start_wheel(now);

  cop->giver = command_giver;
  if (command_giver) command_giver->ref++;
  cop->args = nullptr;
  if (num_args > 0) {
    cop->args = allocate_array_unchecked(static_cast<uint32_t>(num_args));
    for (int i = 0; i < num_args; i++) cop->args->item[i] = args[i];  // moved, not copied
  }

  int64_t due = now + delay;
  int slot = slot_of(due);
  int64_t passes = (due - call_out_time - 1) / CALLOUT_CYCLE_SIZE + 1;
  call_out_t **link = &call_list[slot];
  while (*link && (*link)->delta < passes) {
    passes -= (*link)->delta;
    link = &(*link)->next;
  }
  cop->delta = static_cast<int32_t>(passes);
  if (*link) (*link)->delta -= cop->delta;
  cop->next = *link;
  *link = cop;
  num_pending++;

  cop->handle = next_handle(slot);
  return cop->handle;
}

// new_call_out with the function's shared name, whose reference the entry
// takes over.
int call_out_of_shared_name(object_t *ob, char *shared_name, int delay, int num_args, svalue *args) {
  call_out_t *cop = new_entry();
  cop->function = shared_name;
  cop->ob = ob;
  ob->ref++;
  cop->funp = nullptr;
  return schedule(cop, delay, num_args, args);
}

// A string value's text as a shared string with one reference of its own:
// a shared one (a name in the program's string table, the usual case) is
// only counted again, anything else is interned.
char *shared_name_of(const svalue *v) {
  return v->subtype == STRING_SHARED ? ref_string(v->u.string) : make_shared_string(v->u.const_string);
}

}  // namespace

int new_call_out(object_t *ob, const char *function, int delay, int num_args, svalue *args) {
  return call_out_of_shared_name(ob, make_shared_string(function), delay, num_args, args);
}

int new_call_out_funp(funptr_t *f, int delay, int num_args, svalue *args) {
  call_out_t *cop = new_entry();
  cop->function = nullptr;
  cop->ob = nullptr;
  cop->funp = f;
  reference_funp(f);
  return schedule(cop, delay, num_args, args);
}

void run_call_outs() {
  object_t *saved_giver = command_giver;
  current_interactive = nullptr;
  int64_t now = wheel_now();
  start_wheel(now);
  while (call_out_time < now) {
    if (num_pending == 0) {
      // Nothing waits: the seconds between need no visit.
      call_out_time = now;
      break;
    }
    // The second being processed is call_out_time from here on, so that a
    // call-out made by one running now counts its passes from this second.
    call_out_time++;
    int slot = slot_of(call_out_time);
    if (call_list[slot]) call_list[slot]->delta--;
    // The head is read again after every call: the call may have added or
    // removed entries of this very slot.
    while (call_list[slot] && call_list[slot]->delta <= 0) {
      call_out_t *cop = call_list[slot];
      call_list[slot] = cop->next;
      if (cop->next) cop->next->delta += cop->delta;  // 0, unless it was below
      num_pending--;
      run_entry(cop);
      free_entry(cop);
    }
  }
  command_giver = saved_giver;
}

int remove_call_out(object_t *ob, const char *name) { return by_name(ob, name, true); }
int find_call_out(object_t *ob, const char *name) { return by_name(ob, name, false); }
int remove_call_out_by_handle(int handle) { return by_handle(handle, true); }
int find_call_out_by_handle(int handle) { return by_handle(handle, false); }

void remove_all_call_out(object_t *ob) {
  for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
    call_out_t **link = &call_list[slot];
    while (*link) {
      call_out_t *cop = *link;
      object_t *owner = entry_object(cop);
      if (owner == ob || object_is_destructed(owner)) {
        *link = cop->next;
        if (cop->next) cop->next->delta += cop->delta;
        num_pending--;
        free_entry(cop);
      } else {
        link = &cop->next;
      }
    }
  }
}

array_t *get_all_call_outs() {
  uint32_t n = 0;
  for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++)
    for (call_out_t *c = call_list[slot]; c; c = c->next)
      if (!object_is_destructed(entry_object(c))) n++;
  array_t *all = allocate_array_unchecked(n);
  uint32_t i = 0;
  for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
    int64_t d = 0;
    for (call_out_t *c = call_list[slot]; c; c = c->next) {
      d += c->delta;
      object_t *ob = entry_object(c);
      if (object_is_destructed(ob)) continue;
      array_t *row = allocate_array_unchecked(3);
      row->item[0].type = T_OBJECT;
      row->item[0].u.ob = ob;
      ob->ref++;
      if (c->funp) {
        row->item[1].type = T_STRING;
        row->item[1].subtype = STRING_CONSTANT;
        row->item[1].u.const_string = "<function>";
      } else {
        row->item[1].type = T_STRING;
        row->item[1].subtype = STRING_SHARED;
        row->item[1].u.string = ref_string(c->function);
      }
      row->item[2] = make_number(time_left(slot, d));
      all->item[i].type = T_ARRAY;
      all->item[i].u.arr = row;
      i++;
    }
  }
  return all;
}

int call_out_count() { return num_pending; }

int print_call_out_usage(outbuffer_t *out, int verbose) {
  int bytes = num_call * nominal::CALL_OUT;
  if (verbose == 1) {
    outbuf_add(out, "Call out information:\n");
    outbuf_add(out, "---------------------\n");
    outbuf_addv(out, "Number of allocated call outs: %8d, %8d bytes\n", num_call, bytes);
    outbuf_addv(out, "Current length: %d\n", num_pending);
  } else if (verbose == 0) {
    outbuf_addv(out, "call out:\t\t\t%8d %8d (current length %d)\n", num_call, bytes, num_pending);
  }
  return bytes;
}

void set_call_out_clock(int (*now)()) {
  clock_fn = now;
  clock_seen = false;
}

void clear_call_outs() {
  for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
    while (call_list[slot]) {
      call_out_t *cop = call_list[slot];
      call_list[slot] = cop->next;
      free_entry(cop);
    }
  }
  num_pending = 0;
  unique = 0;
  serial_wrapped = false;
  clock_seen = false;
  wheel_offset = 0;
  call_out_time = 0;
  wheel_started = false;
}

// For tests of handle wrap-around: the serial of the last handle given out.
void set_call_out_serial(int32_t serial) { unique = serial; }

// ---- efuns ----

// call_out(string | function f, int delay, ...): the handle, or 0 when the
// current object has been destructed.
EFUN(call_out) {
  int num_args = st_num_arg;
  svalue *arg = sp - num_args + 1;
  if (!current_object || object_is_destructed(current_object)) {
    pop_n_elems(num_args);
    push_number(0);
    return;
  }
  int extra = num_args - 2;
  int handle = arg[0].type == T_FUNCTION ? new_call_out_funp(arg[0].u.fp, arg[1].u.number, extra, arg + 2)
                                         : call_out_of_shared_name(current_object, shared_name_of(&arg[0]),
                                                                   arg[1].u.number, extra, arg + 2);
  sp -= extra;  // the extra arguments now belong to the call-out
  pop_2_elems();
  push_number(handle);
}

// remove_call_out(): every call-out of the current object, 0.
// remove_call_out(string name) / remove_call_out(int handle): seconds left
// of the removed call-out, or -1.
EFUN(remove_call_out) {
  int result = 0;
  if (st_num_arg == 0) {
    if (current_object) remove_all_call_out(current_object);
    push_number(0);
    return;
  }
  if (sp->type == T_STRING)
    result = current_object ? remove_call_out(current_object, sp->u.string) : -1;
  else
    result = remove_call_out_by_handle(sp->u.number);
  pop_stack();
  push_number(result);
}

// find_call_out(string name) / find_call_out(int handle): seconds left, or -1.
EFUN(find_call_out) {
  int result;
  if (sp->type == T_STRING)
    result = current_object ? find_call_out(current_object, sp->u.string) : -1;
  else
    result = find_call_out_by_handle(sp->u.number);
  pop_stack();
  push_number(result);
}

// call_out_info(): every pending call-out of a live object.
EFUN(call_out_info) { push_refed_array(get_all_call_outs()); }
