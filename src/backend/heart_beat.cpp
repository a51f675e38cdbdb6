// heart_beat.cpp — the heart-beat table, its index rules and the cycle.
#include "backend/heart_beat.h"

#include <cstdio>
#include <cstring>

#include "backend/marl_calls.h"
#include "compiler/program.h"
#include "driver/debug.h"
#include "driver/evalcost.h"
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/errors.h"
#include "interpreter/frame.h"
#include "objects/messages.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "values/array.h"
#include "values/outbuf.h"
#include "values/stack.h"

heart_beat_t *heart_beats = nullptr;
int num_hb_objs = 0;
int max_heart_beats = 0;
int heart_beat_index = 0;
int num_hb_to_do = 0;
int num_hb_calls = 0;
float perc_hb_probes = 100.0f;
object_t *current_heart_beat = nullptr;

namespace {

constexpr int MAX_INTERVAL = 32767;

int find_entry(const object_t *ob) {
  for (int i = num_hb_objs - 1; i >= 0; i--)
    if (heart_beats[i].ob == ob) return i;
  return -1;
}

void remove_entry(int pos) {
  if (num_hb_to_do) {
    if (pos <= heart_beat_index) heart_beat_index--;
    if (pos < num_hb_to_do) num_hb_to_do--;
  }
  std::memmove(&heart_beats[pos], &heart_beats[pos + 1],
               sizeof(heart_beat_t) * static_cast<size_t>(num_hb_objs - pos - 1));
  num_hb_objs--;
}

void append_entry(object_t *ob, int16_t interval) {
  if (num_hb_objs == max_heart_beats) {
    max_heart_beats += HEART_BEAT_CHUNK;
    heart_beats = static_cast<heart_beat_t *>(
        xrealloc(heart_beats, sizeof(heart_beat_t) * static_cast<size_t>(max_heart_beats)));
  }
  heart_beats[num_hb_objs++] = heart_beat_t{ob, interval, interval};
}

// The object a heart beat runs for: the bottom of the shadow chain, if it is
// living.
object_t *heart_beat_giver(object_t *ob) {
  while (object_t *below = object_shadowing(ob)) ob = below;
  return (ob->flags & O_ENABLE_COMMANDS) ? ob : nullptr;
}

// Puts the cycle's counters back to "outside a cycle" however the pass
// ends, so that a later set_heart_beat does not adjust indexes of a cycle
// that is no longer running.
struct cycle_end {
  bool completed = false;
  ~cycle_end() {
    if (completed || num_hb_to_do == 0)
      perc_hb_probes = 100.0f;
    else
      perc_hb_probes = 100.0f * static_cast<float>(heart_beat_index) / static_cast<float>(num_hb_to_do);
    num_hb_to_do = 0;
    heart_beat_index = 0;
  }
};

}  // namespace

int set_heart_beat(object_t *ob, int n) {
  if (object_is_destructed(ob)) return 0;
  if (n == 0) {
    int pos = find_entry(ob);
    if (pos < 0) return 0;
    remove_entry(pos);
    ob->flags &= ~O_HEART_BEAT;
    return 1;
  }
  // An interval beyond the 16-bit field is held at its largest value rather
  // than wrapped into a negative one.
  int16_t interval = static_cast<int16_t>(n > MAX_INTERVAL ? MAX_INTERVAL : n);
  int pos = (ob->flags & O_HEART_BEAT) ? find_entry(ob) : -1;
  if (pos >= 0) {
    if (n < 0) return 0;
    heart_beats[pos].countdown = interval;
    heart_beats[pos].interval = interval;
    return 1;
  }
  append_entry(ob, n < 0 ? 1 : interval);
  ob->flags |= O_HEART_BEAT;
  return 1;
}

int query_heart_beat(object_t *ob) {
  if (!(ob->flags & O_HEART_BEAT)) return 0;
  int pos = find_entry(ob);
  return pos < 0 ? 0 : heart_beats[pos].interval;
}

array_t *get_heart_beats() {
  array_t *a = allocate_array_unchecked(static_cast<uint32_t>(num_hb_objs));
  for (int i = 0; i < num_hb_objs; i++) {
    object_t *ob = heart_beats[num_hb_objs - 1 - i].ob;
    a->item[i].type = T_OBJECT;
    a->item[i].subtype = 0;
    a->item[i].u.ob = ob;
    ob->ref++;
  }
  return a;
}

void heart_beat_status(outbuffer_t *out, int verbose) {
  if (verbose != 1) return;
  outbuf_add(out, "Heart beat information:\n");
  outbuf_add(out, "-----------------------\n");
  outbuf_addv(out, "Number of objects with heart beat: %d, starts: %d\n", num_hb_objs, num_hb_calls);
  char perc[40];
  std::snprintf(perc, sizeof perc, "%.2f", static_cast<double>(perc_hb_probes));
  outbuf_addv(out, "Percentage of HB calls completed last time: %s\n", perc);
}

void run_heart_beat_cycle(bool (*stop)()) {
  num_hb_to_do = num_hb_objs;
  if (num_hb_to_do == 0) return;
  num_hb_calls++;
  heart_beat_index = 0;
  cycle_end end;
  while (!stop()) {
    heart_beat_t *hb = &heart_beats[heart_beat_index];
    if (hb->countdown > INT16_MIN) hb->countdown--;
    object_t *ob = hb->ob;
    if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
    program_t *prog = ob->prog;
    if (prog && prog->heart_beat >= 0 && hb->countdown <= 0) {
      hb->countdown = hb->interval;
      current_heart_beat = ob;
      command_giver = heart_beat_giver(ob);
      // The heart beat is counted in the object's statistics here once the
      // domain and author accounts exist.
      eval_cost = max_cost;
      current_object = ob;
      current_prog = prog;
      backend_marl_calls.call_function(prog, prog->heart_beat);
      // `hb` may be stale now: the call may have grown or shifted the table.
      command_giver = nullptr;
      current_object = nullptr;
    }
    if (++heart_beat_index >= num_hb_to_do) {
      end.completed = true;
      break;
    }
  }
}

void turn_off_failed_heart_beat() {
  object_t *ob = current_heart_beat;
  if (!ob) return;
  current_heart_beat = nullptr;
  set_heart_beat(ob, 0);
  debug_message("Heart beat in %s turned off.\n", ob->name ? ob->name : "");
  if (object_interactive(ob) && !object_is_destructed(ob))
    tell_object(ob, "Velmor driver tells you: You have no heart beat!\n");
}

void clear_heart_beats() {
  for (int i = 0; i < num_hb_objs; i++) heart_beats[i].ob->flags &= ~O_HEART_BEAT;
  num_hb_objs = 0;
  num_hb_to_do = 0;
  heart_beat_index = 0;
  num_hb_calls = 0;
  perc_hb_probes = 100.0f;
  current_heart_beat = nullptr;
}

// ---- efuns ----

// set_heart_beat(int n): for the current object.  No result.
EFUN(set_heart_beat) {
  int n = sp->u.number;
  pop_stack();
  if (current_object) set_heart_beat(current_object, n);
}

// query_heart_beat(object ob = this_object())
EFUN(query_heart_beat) {
  int interval = sp->type == T_OBJECT ? query_heart_beat(sp->u.ob) : 0;
  pop_stack();
  push_number(interval);
}

// heart_beats(): the objects with a heart beat, newest first.
EFUN(heart_beats) { push_refed_array(get_heart_beats()); }

namespace {

// An uncaught error during a heart beat turns that heart beat off before the
// error unwinds (the error handler calls this once the report is done).
const bool heart_beat_error_hook_installed = (uncaught_error_done = turn_off_failed_heart_beat, true);

}  // namespace
