// life.cpp — create and reset, and when the next reset is due.
#include "objects/life.h"

#include "driver/config.h"
#include "driver/port.h"
#include "driver/startup.h"
#include "interpreter/frame.h"
#include "objects/light.h"
#include "objects/living.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "values/arith.h"
#include "values/stack.h"

void set_next_reset(object_t *ob) {
  int32_t half = config_int[CFG_TIME_RESET] / 2;
  ob->next_reset =
      marl_arith::add(marl_arith::add(current_time, half), half > 0 ? random_number(half) : 0);
}

void set_next_reset_in(object_t *ob, int n) { ob->next_reset = marl_arith::add(current_time, n); }

void call_create(object_t *ob, int num_arg) {
  set_next_reset(ob);
  run_variable_initialiser(ob);
  if (object_is_destructed(ob)) {
    pop_n_elems(num_arg);
    return;
  }
  // The interpreter's apply: create() with the caller's arguments.
  apply("create", ob, num_arg, ORIGIN_DRIVER);
  ob->flags |= O_RESET_STATE;
}

void reset_object(object_t *ob) {
  set_next_reset(ob);
  object_t *saved_command_giver = command_giver;
  command_giver = nullptr;
  // The interpreter's apply: reset() with no arguments; null means the
  // program has no reset(), so the object is never considered again.
  if (!apply("reset", ob, 0, ORIGIN_DRIVER)) ob->flags &= ~O_WILL_RESET;
  command_giver = saved_command_giver;
  ob->flags |= O_RESET_STATE;
}

void reload_object(object_t *ob) {
  // A swapped-out object still has a program (it is brought back below).  A
  // destructed one had its variables released when its destruction was
  // completed; giving it new ones would leak them, since the record's final
  // release does not free variables.
  if (object_is_destructed(ob) || (!ob->prog && !(ob->flags & O_SWAPPED))) return;
  for (uint32_t i = 0; i < ob->num_variables; i++) {
    svalue old = ob->variables[i];
    ob->variables[i] = const0u;
    free_svalue(&old);
  }
  if (ob->flags & O_HAS_SOCKETS) close_referencing_sockets(ob);
  if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);

  if (object_shadowed(ob) && !object_shadowing(ob)) {
    // The bottom of a chain: every shadow above goes, nearest first.
    object_t *above = object_shadowed(ob);
    while (above) {
      object_t *next = object_shadowed(above);
      above->ext->shadowing = nullptr;
      above->ext->shadowed = nullptr;
      trim_object_ext(above);
      destruct_object(above);
      above = next;
    }
    if (ob->ext) {
      ob->ext->shadowed = nullptr;
      trim_object_ext(ob);
    }
  } else {
    unlink_shadow(ob);
  }

  remove_living_name(ob);
  ob->flags &= ~O_ENABLE_COMMANDS;
  if (ob->flags & O_HEART_BEAT) set_heart_beat(ob, 0);
  remove_all_call_out(ob);
  add_light(ob, -ob->total_light);
  ob->euid = ob->uid;
  call_create(ob, 0);
}
