// sprintf_efuns.cpp — sprintf and printf.
#include "efuns/efun.h"
#include "efuns/printf_output.h"
#include "efuns/sprintf.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "values/stack.h"

// sprintf(string format, ...): the formatted text ("" when empty).
EFUN(sprintf) {
  svalue *args = sp - st_num_arg + 1;
  char *text = string_print_formatted(args[0].u.const_string, st_num_arg - 1, args + 1);
  pop_n_elems(st_num_arg);
  if (text)
    push_malloced_string(text);
  else
    push_constant_string("");
}

// printf(string format, ...): formats and sends the text to this player.
// Without one (or when it is destructed) nothing is formatted or sent.
EFUN(printf) {
  if (command_giver && !object_is_destructed(command_giver)) {
    svalue *args = sp - st_num_arg + 1;
    check_stack_room(1);  // the text's slot, so that it cannot be lost
    char *text = string_print_formatted(args[0].u.const_string, st_num_arg - 1, args + 1);
    if (text) {
      // On the stack while it is sent: an error there frees it.
      push_malloced_string(text);
      print_to_command_giver(text);
      pop_stack();
    }
  }
  pop_n_elems(st_num_arg);
}
