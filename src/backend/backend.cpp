// backend.cpp — the main loop, the heart-beat cycle's time-driven work, the
// periodic scan, preloading, load averages and the loop's efuns.
#include "backend/backend.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "backend/call_out.h"
#include "backend/comm_hooks.h"
#include "backend/hb_timer.h"
#include "backend/heart_beat.h"
#include "backend/marl_calls.h"
#include "backend/net.h"
#include "backend/poller.h"
#include "compiler/program.h"
#include "driver/config.h"
#include "driver/debug.h"
#include "driver/evalcost.h"
#include "driver/rc.h"
#include "driver/shutdown.h"
#include "driver/signals.h"
#include "driver/startup.h"
#include "driver/xalloc.h"
#include "efuns/efun.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "objects/life.h"
#include "objects/object.h"
#include "objects/objlist.h"
#include "objects/pending_refs.h"
#include "values/arith.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

object_t *current_interactive = nullptr;
double load_av = 0.0;
double compile_av = 0.0;
poller backend_poller;

namespace {

constexpr int MAX_WAIT_MS = 60 * 1000;
constexpr int SCAN_INTERVAL = 900;
constexpr int LISTEN_BACKLOG = 128;

// The scan runs when SCAN_INTERVAL seconds have passed since `last_scan`.
bool scan_started = false;
int64_t last_scan = 0;

// A load average: `value` decays by e^(-d/900) over d seconds.
struct decaying_average {
  double *value;
  double accumulated;
  int last_time;
};
decaying_average load_average{&load_av, 0.0, 0};
decaying_average compile_average{&compile_av, 0.0, 0};

void add_to_average(decaying_average &avg, double amount) {
  avg.accumulated += amount;
  if (current_time == avg.last_time) return;
  int64_t d = static_cast<int64_t>(current_time) - avg.last_time;
  avg.last_time = current_time;
  // The clock was set back: no time has passed; keep counting.
  if (d < 0) return;
  double c = d <= 4 ? consts[d] : std::exp(-static_cast<double>(d) / 900.0);
  *avg.value = c * *avg.value + (1.0 - c) * avg.accumulated / static_cast<double>(d);
  avg.accumulated = 0.0;
}

svalue *default_apply(const char *name, object_t *ob, int num_args, int origin) {
  return apply(name, ob, num_args, origin);
}
svalue *default_apply_master_ob(const char *name, int num_args) { return apply_master_ob(name, num_args); }
// The interpreter's call_function drops the function's result itself.
void default_call_function(program_t *prog, int runtime_index) { call_function(prog, runtime_index); }

// Serves the events of the last wait, in the poller's (service) order.
void serve_ready(int n) {
  for (int i = 0; i < n; i++) {
    const poll_event &ev = backend_poller.event(i);
    unsigned ready = backend_poller.ready(ev);
    if (!ready) continue;
    switch (ev.tag.kind) {
      case POLL_KIND_PORT:
        if (ready & POLL_READ) new_user_handler(static_cast<int>(ev.tag.index));
        break;
      case POLL_KIND_USER:
        serve_user(ev.tag.index, ready);
        break;
      case POLL_KIND_SOCKET:
        serve_socket(ev.tag.index, ready);
        break;
      case POLL_KIND_ADDR_SERVER:
        serve_address_server(ready);
        break;
      default:
        break;
    }
  }
}

void backend_pass() {
  current_interactive = nullptr;
  eval_cost = max_cost;
  if (obj_list_destruct) remove_destructed_objects();
  check_pending_signals();
  if (Velmor_is_being_shut_down) shutdownVelmor(0);
  if (slow_shut_down_to_do) {
    int minutes = slow_shut_down_to_do;
    slow_shut_down_to_do = 0;
    slow_shut_down(minutes);
  }
  make_user_selectmasks();
  make_socket_selectmasks();
  int timeout = heart_beat_timer_fired() || user_commands_waiting() ? 0 : ms_until_heart_beat(MAX_WAIT_MS);
  int ready = active_backend_clock.wait(timeout);
  // A signal that cut the wait short is acted on before anything is served.
  check_pending_signals();
  if (ready > 0) serve_ready(ready);
  int max_commands = query_max_users() + 1;
  for (int i = 0; i < max_commands && process_user_command(); i++) {
  }
  if (heart_beat_timer_fired()) call_heart_beat();
}

// The clean_up call of the scan.  The call itself is not activity: the
// object's reset state is put back afterwards.
void clean_up_object(object_t *ob) {
  uint16_t reset_state = ob->flags & O_RESET_STATE;
  int arg = ((ob->flags & (O_CLONE | O_SWAPPED)) || !ob->prog) ? 0 : static_cast<int>(ob->prog->ref_count);
  push_number(arg);
  svalue *ret = backend_marl_calls.apply("clean_up", ob, 1, ORIGIN_DRIVER);
  if (object_is_destructed(ob)) return;
  if (!ret || (ret->type == T_INT && ret->u.number == 0)) ob->flags &= ~O_WILL_CLEAN_UP;
  ob->flags = static_cast<uint16_t>((ob->flags & ~O_RESET_STATE) | reset_state);
}

void scan_object(object_t *ob) {
  // A reset is due once next_reset has passed, unless nothing has touched
  // the object since its last one.
  if ((ob->flags & O_WILL_RESET) && ob->next_reset < current_time && !(ob->flags & O_RESET_STATE)) {
    reset_object(ob);
    if (object_is_destructed(ob)) return;
  }
  if (time_to_clean_up > 0 && (ob->flags & O_WILL_CLEAN_UP) &&
      static_cast<int64_t>(current_time) - ob->time_of_ref > time_to_clean_up)
    clean_up_object(ob);
  // Swapping out idle programs (and their line numbers) joins here with the
  // swapper, for objects idle "time to swap" seconds and without a heart
  // beat.
}

}  // namespace

marl_calls default_marl_calls() {
  return marl_calls{default_apply, default_apply_master_ob, default_call_function};
}
// Constant-initialised, so it is in place before any start-up code runs.
marl_calls backend_marl_calls{default_apply, default_apply_master_ob, default_call_function};

int backend_poll_wait(int timeout_ms) {
  if (!backend_poller.is_open()) {
    // Nothing to wait on: only the timeout matters.
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return 0;
  }
  int n = backend_poller.wait(timeout_ms);
  return n < 0 ? 0 : n;
}

int open_backend_poller() { return backend_poller.is_open() ? 0 : backend_poller.open(); }

void clear_state() {
  current_object = nullptr;
  command_giver = nullptr;
  current_interactive = nullptr;
  previous_ob = nullptr;
  current_prog = nullptr;
  caller_type = 0;
  reset_machine(false);
}

void backend_iteration() {
  error_context ctx;
  try {
    backend_pass();
  } catch (const marl_error &) {
    ctx.restore();
    turn_off_failed_heart_beat();
    current_object = nullptr;
    current_prog = nullptr;
    previous_ob = nullptr;
    command_giver = nullptr;
    current_interactive = nullptr;
  }
}

void backend() {
  debug_message("Initializations complete.\n\n");
  bool any_port = false;
  for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
    if (!external_port[i].port) continue;
    debug_message("Accepting connections on port %d.\n", external_port[i].port);
    any_port = true;
  }
  if (!any_port) debug_message("No external ports specified.\n");

  int err = open_backend_poller();
  if (err) {
    debug_message("backend: epoll: %s\n", std::strerror(err));
    std::exit(1);
  }
  init_user_conn();
  set_hup_requests_shutdown();

  if (!t_flag) {
    error_context ctx;
    try {
      call_heart_beat();
    } catch (const marl_error &) {
      ctx.restore();
      turn_off_failed_heart_beat();
    }
  }
  clear_state();
  for (;;) backend_iteration();
}

void call_heart_beat() {
  arm_heart_beat_timer();
  current_time = active_backend_clock.wall_seconds();
  current_interactive = nullptr;
  run_heart_beat_cycle(heart_beat_timer_fired);
  current_prog = nullptr;
  current_heart_beat = nullptr;
  look_for_objects_to_swap();
  run_call_outs();
  // The hourly decay of the domain and author statistics runs here once
  // they exist.
}

void look_for_objects_to_swap() {
  // A clock set back starts the interval again from the new time, rather
  // than holding the scan off until the old time comes round again.
  if (!scan_started || current_time < last_scan) {
    if (scan_started) {
      last_scan = current_time;
      return;
    }
    scan_started = true;
  } else if (static_cast<int64_t>(current_time) - last_scan < SCAN_INTERVAL) {
    return;
  }
  last_scan = current_time;

  // The walk goes over a snapshot taken now, each object held by a counted
  // reference: a reset or clean_up that destructs or creates objects can
  // neither end the walk nor bring an object round twice.
  int count = 0;
  for (object_t *ob = obj_list; ob; ob = ob->next_all) count++;
  if (count == 0) return;
  auto **snapshot = static_cast<object_t **>(xalloc(sizeof(object_t *) * static_cast<size_t>(count)));
  int n = 0;
  for (object_t *ob = obj_list; ob && n < count; ob = ob->next_all) {
    ob->ref++;
    snapshot[n++] = ob;
  }
  for (int i = 0; i < n; i++) {
    object_t *ob = snapshot[i];
    if (object_is_destructed(ob)) continue;
    eval_cost = max_cost;
    error_context ctx;
    try {
      scan_object(ob);
    } catch (const marl_error &) {
      ctx.restore();
    }
  }
  for (int i = 0; i < n; i++) free_object(snapshot[i], "look_for_objects_to_swap");
  xfree(snapshot);
}

void remove_destructed_objects() {
  // Pending program replacements are carried out here first, once program
  // replacement exists.
  complete_destructions();
}

void preload_objects(int flag) {
  array_t *files = nullptr;
  {
    error_context ctx;
    try {
      push_number(flag);
      svalue *ret = backend_marl_calls.apply_master_ob("epilog", 1);
      if (ret && ret != APPLY_NO_MASTER && ret->type == T_ARRAY && ret->u.arr->size > 0)
        files = ref_array(ret->u.arr);
    } catch (const marl_error &) {
      ctx.restore();
      return;
    }
  }
  if (!files) return;
  debug_message("\nLoading preloaded files ...\n");
  for (uint32_t i = 0; i < files->size; i++) {
    if (files->item[i].type != T_STRING) continue;
    eval_cost = max_cost;
    error_context ctx;
    try {
      push_svalue(&files->item[i]);
      backend_marl_calls.apply_master_ob("preload", 1);
    } catch (const marl_error &) {
      ctx.restore();
    }
  }
  free_array(files);
}

void update_load_av() { add_to_average(load_average, 1.0); }
void update_compile_av(int lines) { add_to_average(compile_average, lines); }

const char *query_load_av() {
  static char text[100];
  std::snprintf(text, sizeof text, "%.2f cmds/s, %.2f comp lines/s", load_av, compile_av);
  return text;
}

void init_user_conn() {
  // Every player costs a descriptor; one spare is kept for shedding
  // connections once they run out (net.h).
  if (raise_fd_limit() < 0) debug_message("init_user_conn: getrlimit: %s\n", std::strerror(errno));
  int spare = net_reserve_spare_fd();
  if (spare) debug_message("init_user_conn: spare descriptor: %s\n", std::strerror(spare));
  for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
    port_def_t &p = external_port[i];
    if (!p.port) continue;
    net_failure why{};
    int fd = net_listen_tcp(INADDR_ANY, p.port, LISTEN_BACKLOG, &why);
    if (fd < 0) {
      debug_message("init_user_conn: %s\n", why.text);
      int status = 1;
      switch (why.step) {
        case NET_SOCKET: status = 1; break;
        case NET_SETSOCKOPT: status = 2; break;
        case NET_BIND: status = 3; break;
        case NET_GETSOCKNAME: status = 4; break;
        case NET_NONBLOCK: status = 8; break;
        case NET_LISTEN: status = 10; break;
        case NET_OK: break;
      }
      std::exit(status);
    }
    p.fd = fd;
    if (backend_poller.is_open()) backend_poller.add(fd, POLL_READ, poll_tag{POLL_KIND_PORT, static_cast<uint32_t>(i)});
  }
}

void ipc_remove() {
  for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
    port_def_t &p = external_port[i];
    if (!p.port || p.fd < 0) continue;
    if (backend_poller.is_open()) backend_poller.remove(p.fd);
    if (close(p.fd) == -1) debug_message("ipc_remove: close: %s\n", std::strerror(errno));
    p.fd = -1;
  }
  debug_message("closed external ports\n");
}

void reset_backend_schedule() {
  scan_started = false;
  last_scan = 0;
  load_av = compile_av = 0.0;
  load_average = decaying_average{&load_av, 0.0, 0};
  compile_average = decaying_average{&compile_av, 0.0, 0};
}

// ---- efuns ----

// shutdown(int code = 0): ends the driver at once with that exit status.
EFUN(shutdown) {
  int code = st_num_arg > 0 ? sp->u.number : 0;
  shutdownVelmor(code);
}

// uptime(): seconds since start-up.
EFUN(uptime) { push_number(marl_arith::sub(current_time, boot_time)); }

// query_load_average(): the load averages as text.
EFUN(query_load_average) { copy_and_push_string(query_load_av()); }
