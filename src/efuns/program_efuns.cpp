// program_efuns.cpp — efuns reporting on program blocks.
#include "compiler/program.h"
#include "efuns/efun.h"
#include "objects/object.h"
#include "objects/objlist.h"
#include "values/outbuf.h"
#include "values/stack.h"

namespace {

// Clones share their blueprint's program and a swapped-out program is not
// in memory: neither is counted.
bool counted(const object_t *ob) { return !(ob->flags & (O_CLONE | O_SWAPPED)) && ob->prog; }

}  // namespace

// program_info([object ob]): the sizes of ob's program, or of the programs
// of all objects.  Every figure is 0 for a clone or a swapped-out object.
EFUN(program_info) {
  program_info_figures f{};
  if (st_num_arg) {
    const object_t *ob = sp->u.ob;
    if (counted(ob)) add_program_info(&f, ob->prog);
    pop_stack();
  } else {
    for (const object_t *ob = obj_list; ob; ob = ob->next_all)
      if (counted(ob)) add_program_info(&f, ob->prog);
  }
  outbuffer_t out;
  outbuf_zero(&out);
  print_program_info(&out, &f);
  outbuf_push(&out);
}
