// uid_efuns.cpp — the efuns of user ids: getuid, geteuid, seteuid,
// export_uid.
#include "efuns/efun.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "objects/master.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "objects/uids.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

void put_uid_name(svalue *at, const userid_t *uid) {
  free_svalue(at);
  if (uid) {
    at->type = T_STRING;
    at->subtype = STRING_SHARED;
    at->u.string = ref_string(uid->name);
  } else {
    *at = const0;
  }
}

}  // namespace

EFUN(getuid) { put_uid_name(sp, sp->u.ob->uid); }

// geteuid(object | function = this_object()).
EFUN(geteuid) {
  object_t *ob = sp->type == T_FUNCTION ? function_owner_of(sp->u.fp) : sp->u.ob;
  put_uid_name(sp, ob && !object_is_destructed(ob) ? ob->euid : nullptr);
}

// seteuid(string | 0): 1 when the effective user id changed.
EFUN(seteuid) {
  object_t *ob = current_object;
  if (sp->type == T_INT) {
    if (sp->u.number != 0) bad_arg(1, EF_seteuid);
    if (ob) ob->euid = nullptr;
    *sp = const1;
    return;
  }
  int r = 0;
  if (ob && !object_is_destructed(ob) && master_valid_seteuid(ob, sp->u.string)) {
    ob->euid = add_uid(sp->u.string);
    r = 1;
  }
  free_svalue(sp);
  *sp = const0;
  sp->u.number = r;
}

// export_uid(object ob): ob's uid becomes the current object's euid, unless
// ob has an effective user id of its own.
EFUN(export_uid) {
  object_t *cur = current_object;
  if (!cur || !cur->euid) error("Illegal to export uid 0\n");
  object_t *ob = sp->u.ob;
  int r = 0;
  if (!ob->euid) {
    ob->uid = cur->euid;
    r = 1;
  }
  free_svalue(sp);
  *sp = const0;
  sp->u.number = r;
}
