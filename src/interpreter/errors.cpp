// errors.cpp — the error handler, catch and throw, the report to the
// master, tracebacks, and the efuns error, throw and call_stack.
#include "interpreter/errors.h"

#include <cstdio>
#include <cstring>

#include "compiler/program.h"
#include "driver/debug.h"
#include "efuns/efun.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "interpreter/interpret.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

// Carries a raised message from the point of the raise to the context that receives it. The
// handler works while csp, pc and current_prog still describe the failing code, so traces and log
// lines are produced before the throw. With a catch innermost, the message is reported as caught,
// stored in catch_value and thrown to do_catch, which restores the stacks and pushes that value;
// otherwise it is reported as uncaught and thrown to the driver's context. While a report runs,
// report_running sends a further error to the debug log instead of to a second report.
svalue catch_value = {T_INT, 0, 0, {}};
int num_error = 0;
void (*error_state_reset)() = nullptr;
void (*uncaught_error_done)() = nullptr;

namespace {

// Set while the master's error_handler apply runs for a report.
bool report_running = false;

// The exception holds its own copy of the text, so a caller may pass a buffer from a stack frame
// that the throw destroys.
[[noreturn]] void unwind(const char *message) { throw marl_error{message}; }

// What one frame of a trace shows: its function (from the frame's kind and
// table index) and the program, object and position it is at (from the
// state saved in the frame above it, or the globals for the top frame).
struct frame_view {
  const control_frame *f;
  const program_t *prog;
  object_t *ob;
  const unsigned char *at;
  uint16_t origin;
};

// A frame saves its caller's state, so what frame 3 was executing is found in frame 4, and only
// the top frame's state is in the globals. `f` must lie between control_stack and csp.
frame_view view_of(const control_frame *f) {
  if (f == csp) return {f, current_prog, current_object, pc, caller_type};
  const control_frame *above = f + 1;
  return {f, above->prog, above->ob, above->pc, above->caller_type};
}

const char *frame_function_name(const frame_view &v) {
  switch (v.f->framekind & CALL_FRAME_MASK) {
    case CALL_FRAME_CATCH:
      return "CATCH";
    case CALL_FRAME_FUNCTION: {
      const char *n = v.prog ? compiler_function_name(v.prog, v.f->table_index) : nullptr;
      return n ? n : "<function>";
    }
    default:
      return "<function>";
  }
}

const char *name_of_program(const program_t *p) {
  const char *n = p ? program_name(p) : nullptr;
  return n ? n : "";
}

// Source file and line of a position; false without line numbers.
bool line_of(const unsigned char *at, const program_t *prog, source_line *out) {
  if (!prog || !at || !prog->code_size) return false;
  const unsigned char *code = program_code(prog);
  // The end address itself is accepted, so a position just past the last byte still gets a line.
  if (at < code || at > code + prog->code_size) return false;
  return find_source_line(prog, static_cast<uint32_t>(at - code), out);
}

// Raises both stack limits for the lifetime of a report, to 55 frames instead of 50, and puts them
// back on scope exit. The limits are absolute, so nested reports do not add up. The two flags are
// saved as well because an uncaught error inside the master's handler clears them, and do_catch
// still needs the outer error's values.
struct limit_reserve {
  int saved_depth;
  svalue *saved_end;
  int saved_deep, saved_eval;
  limit_reserve()
      : saved_depth(call_depth_limit), saved_end(end_of_stack), saved_deep(too_deep_error),
        saved_eval(max_eval_error) {
    set_call_depth_limit(MAX_CALL_DEPTH + CALL_DEPTH_RESERVE);
    end_of_stack = normal_end_of_stack + STACK_REPORT_RESERVE;
  }
  ~limit_reserve() {
    set_call_depth_limit(saved_depth);
    end_of_stack = saved_end;
    too_deep_error = saved_deep;
    max_eval_error = saved_eval;
  }
};

void log_error_in_handler(const char *message) {
  debug_message("Error in error handler: ");
  debug_message_with_location(message);
  dump_trace();
  // Later errors go to the master again once this one has been logged.
  report_running = false;
}

}  // namespace

const char *get_line_number(const unsigned char *at, const program_t *prog) {
  static char buf[512];
  if (!prog) return "(no program)";
  if (!prog->code_size) return "(compiled program)";
  if (!program_line_table(prog)) return "(no line numbers)";
  source_line sl;
  if (!line_of(at, prog, &sl)) return "(no line numbers)";
  std::snprintf(buf, sizeof buf, "/%s:%d", sl.file ? sl.file : name_of_program(prog), sl.line);
  return buf;
}

void get_line_number_info(const char **file, int *line) {
  *file = nullptr;
  *line = 0;
  if (!current_prog) return;
  source_line sl;
  if (line_of(pc, current_prog, &sl)) {
    *file = sl.file ? sl.file : name_of_program(current_prog);
    *line = sl.line;
  } else {
    *file = name_of_program(current_prog);
  }
}

void debug_message_with_location(const char *prefix) {
  if (current_object && current_prog) {
    debug_message("%sprogram: /%s, object: /%s, file: %s\n", prefix, name_of_program(current_prog),
                  current_object->name, get_line_number(pc, current_prog));
  } else if (current_object) {
    debug_message("%sprogram: (none), object: /%s, file: (none)\n", prefix, current_object->name);
  } else {
    debug_message("%sprogram: (none), object: (none), file: (none)\n", prefix);
  }
}

void dump_trace() {
  if (!current_prog || control_stack_empty()) return;
  for (const control_frame *f = control_stack; f <= csp; f++) {
    frame_view v = view_of(f);
    const char *pname = name_of_program(v.prog);
    const char *oname = v.ob ? v.ob->name : "";
    const char *loc = get_line_number(v.at, v.prog);
    switch (f->framekind & CALL_FRAME_MASK) {
      case CALL_FRAME_FUNCTION:
        debug_message("'%15s' in '%20s' ('%20s') %s\n", frame_function_name(v), pname, oname, loc);
        break;
      case CALL_FRAME_CATCH:
        debug_message("'          CATCH' in '%20s' ('%20s') %s\n", pname, oname, loc);
        break;
      default:
        debug_message("'     <function>' in '%20s' ('%20s') %s\n", pname, oname, loc);
        break;
    }
  }
}

array_t *get_svalue_trace() {
  if (!current_prog || control_stack_empty()) return null_array();
  int n = control_depth();
  array_t *a = allocate_array_unchecked(static_cast<uint32_t>(n));
  for (int i = 0; i < n; i++) {
    frame_view v = view_of(control_stack + i);
    mapping_t *m = allocate_mapping(6);
    a->item[i].type = T_MAPPING;
    a->item[i].u.map = m;
    add_mapping_string(m, "function", frame_function_name(v));
    add_mapping_string(m, "program", name_of_program(v.prog));
    if (v.ob) {
      svalue ob = {T_OBJECT, 0, 0, {}};
      ob.u.ob = v.ob;
      assign_svalue(insert_in_mapping(m, "object"), &ob);
    }
    source_line sl;
    if (line_of(v.at, v.prog, &sl)) {
      add_mapping_string(m, "file", sl.file ? sl.file : name_of_program(v.prog));
      add_mapping_pair(m, "line", sl.line);
    } else {
      add_mapping_string(m, "file", name_of_program(v.prog));
      add_mapping_pair(m, "line", 0);
    }
  }
  return a;
}

void mudlib_error_handler(const char *message, bool caught) {
  limit_reserve reserve;
  error_context ctx;
  try {
    mapping_t *m = allocate_mapping(6);
    // The mapping goes on the value stack before it is filled, so restore() frees it if a later
    // step raises.
    push_refed_mapping(m);
    add_mapping_string(m, "error", message);
    if (current_prog) add_mapping_string(m, "program", name_of_program(current_prog));
    if (current_object) {
      svalue ob = {T_OBJECT, 0, 0, {}};
      ob.u.ob = current_object;
      assign_svalue(insert_in_mapping(m, "object"), &ob);
    }
    array_t *trace = get_svalue_trace();
    svalue tv = {T_ARRAY, 0, 0, {}};
    // The trace arrives with its reference already counted, so it is moved into the mapping by
    // plain copy, without assign_svalue.
    tv.u.arr = trace;
    *insert_in_mapping(m, "trace") = tv;
    const char *file;
    int line;
    get_line_number_info(&file, &line);
    if (file) add_mapping_string(m, "file", file);
    add_mapping_pair(m, "line", line);
    if (caught) push_number(1);
    svalue *ret = apply_master_ob("error_handler", caught ? 2 : 1);
    if (ret == APPLY_NO_MASTER || !ret) {
      debug_message("No error handler for error: ");
      debug_message_with_location(message);
      dump_trace();
    } else if (ret->type == T_STRING) {
      // The master's text is passed as an argument, not as the format, so a percent sign in it
      // prints as is.
      debug_message("%s", ret->u.string);
    }
  } catch (const marl_error &) {
    // An error raised in the apply has already been through error_handler, which logged it, so
    // only the stacks need restoring here.
    ctx.restore();
  }
}

void error_handler(const char *message) {
  error_context *ctx = current_error_context;
  if (!ctx) unwind(message);
  if (error_state_reset) error_state_reset();
  if (ctx->is_catch) {
    if (report_running) {
      log_error_in_handler(message);
    } else {
      report_running = true;
      mudlib_error_handler(message, true);
      report_running = false;
    }
    // Set after the report, because a catch run by the master's handler overwrites catch_value
    // with 1.
    free_svalue(&catch_value);
    catch_value.type = T_STRING;
    catch_value.subtype = STRING_MALLOC;
    catch_value.u.string = int_string_copy(message);
    unwind(message);
  }
  // Cleared because the evaluation ends here; a flag left set would make a later catch re-raise an
  // ordinary error.
  max_eval_error = 0;
  too_deep_error = 0;
  // The count is 0 while the master's handler runs, so this branch serves errors raised by the
  // logging or the hook below. The outer error has counted 1; the nested one takes it back to 0
  // and throws past the outer decrement.
  if (num_error > 0) {
    debug_message("Error '%s' while trying to print error trace -- trace suppressed.\n", message);
    // The unwind abandons the handler that counted itself in num_error;
    // give its count back, or every later error would be suppressed.
    num_error--;
    unwind(message);
  }
  num_error++;
  if (report_running) {
    log_error_in_handler(message);
  } else {
    report_running = true;
    // An error inside the master's handler is handled as a fresh error.
    int saved = num_error;
    num_error = 0;
    mudlib_error_handler(message, false);
    num_error = saved;
    report_running = false;
  }
  if (uncaught_error_done) uncaught_error_done();
  num_error--;
  unwind(message);
}

// Bypasses error_handler, so a thrown value is not reported to the master. The message is only a
// carrier: do_catch reads catch_value.
void throw_error() {
  if (current_error_context && current_error_context->is_catch) unwind("*Throw");
  error("Throw with no catch.\n");
}

void do_catch(const unsigned char *body, const unsigned char *after) {
  (void)after;
  // Tested before the context opens; otherwise the push below would raise inside this very catch
  // and be received by it.
  if (control_depth() >= call_depth_limit) error("Can't catch too deep recursion error.\n");
  int uncatchable = 0;
  {
    // The inner block closes this context before the re-raise below, so that error reaches the
    // enclosing context and not this one.
    error_context ctx(true);
    try {
      // Pushed after the context has saved csp, so restore() finds this frame above the saved top
      // and recovers the state from it.
      push_control_stack(CALL_FRAME_CATCH);
      free_svalue(&catch_value);
      catch_value = const1;
      eval_instruction(body);
    } catch (const marl_error &) {
      // Must come before the push, since it frees everything above the saved stack top.
      ctx.restore();
      *push_slot() = catch_value;
      // The stack slot now owns the caught value, so it is overwritten here without being freed.
      catch_value = const1;
      // The flags stay set, so each enclosing catch re-raises in turn until the error is handled
      // as uncaught.
      if (max_eval_error)
        uncatchable = 1;
      else if (too_deep_error)
        uncatchable = 2;
    }
  }
  if (uncatchable == 1) error("Can't catch eval cost too big error.\n");
  if (uncatchable == 2) error("Can't catch too deep recursion error.\n");
}

// ---- efuns ----

EFUN(error) {
  const char *s = sp->u.string;
  size_t len = svalue_strlen(sp);
  // One trailing newline is dropped and one is added below, so "bad" and "bad\n" both become
  // "*bad\n".
  if (len && s[len - 1] == '\n') len--;
  // The star, 2045 characters, the newline and the terminator fill the 2048 bytes exactly.
  if (len > 2045) len = 2045;
  char buf[2048];
  buf[0] = '*';
  std::memcpy(buf + 1, s, len);
  buf[len + 1] = '\n';
  buf[len + 2] = 0;
  // Called directly rather than through error(), so percent signs in the text are not read as a
  // format. The argument stays on the stack for restore() to free.
  error_handler(buf);
}

EFUN(throw) {
  // Checked before catch_value is touched, so a throw without a catch leaves it unchanged.
  if (!current_error_context || !current_error_context->is_catch) error("Throw with no catch.\n");
  free_svalue(&catch_value);
  // The value moves from the stack to catch_value with its reference; popping it with a free would
  // release it too early.
  catch_value = *sp--;
  throw_error();
}

EFUN(call_stack) {
  int mode = sp->u.number;
  // Raised before the array exists, as the unwind would not free an array held only by a local
  // pointer.
  if (mode < 0 || mode > 3) error("First argument of call_stack() must be 0, 1, 2, or 3.\n");
  int n = control_stack_empty() ? 0 : control_depth();
  array_t *a = allocate_array_unchecked(static_cast<uint32_t>(n));
  // Innermost first: element 0 describes the running function.
  for (int i = 0; i < n; i++) {
    frame_view v = view_of(csp - i);
    svalue *e = &a->item[i];
    switch (mode) {
      case 0: {
        const char *pn = name_of_program(v.prog);
        size_t len = std::strlen(pn);
        // Room for the leading slash plus the name: "std/room" has 8 characters and gives a string
        // of 9.
        char *s = int_new_string(len + 1);
        s[0] = '/';
        std::memcpy(s + 1, pn, len);
        s[len + 1] = 0;
        e->type = T_STRING;
        e->subtype = STRING_MALLOC;
        e->u.string = s;
        break;
      }
      case 1:
        // A frame without a live object leaves its element as the allocation made it, so positions
        // still match the frames.
        if (v.ob && !object_is_destructed(v.ob)) {
          e->type = T_OBJECT;
          e->u.ob = v.ob;
          v.ob->ref++;
        }
        break;
      case 2:
        e->type = T_STRING;
        e->subtype = STRING_SHARED;
        e->u.string = make_shared_string(frame_function_name(v));
        break;
      default:
        e->type = T_STRING;
        e->subtype = STRING_CONSTANT;
        e->u.const_string = origin_name(v.origin);
        break;
    }
  }
  // The result replaces the mode argument in the same slot, so the stack depth does not change.
  free_svalue(sp);
  sp->type = T_ARRAY;
  sp->subtype = 0;
  sp->u.arr = a;
}
