// actions.cpp — add_action, remove_action, the action parser and command().
#include "objects/actions.h"

#include <cstring>

#include "backend/interactive.h"
#include "driver/evalcost.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/call.h"
#include "interpreter/funptr.h"
#include "objects/env_calls.h"
#include "objects/notify_fail.h"
#include "objects/object.h"
#include "objects/sentence.h"
#include "values/stack.h"
#include "values/stralloc.h"

char *last_verb = nullptr;
int illegal_sentence_action = 0;

namespace {

// Commands reach the parser from a connection's 2048-byte command buffer,
// from command() (under 1000 characters) or from process_input (at most
// 2047); anything longer is cut to this.
constexpr size_t PARSE_BUF_SIZE = IN_BUF_SIZE;

void set_last_verb(const char *verb) {
  char *old = last_verb;
  last_verb = make_shared_string(verb);
  if (old) free_string(old);
}

void clear_last_verb() {
  if (!last_verb) return;
  free_string(last_verb);
  last_verb = nullptr;
}

// One run of the parser.  However it ends, no verb is left behind; when an
// error unwinds through it, illegal_sentence_action goes back to what the
// run found, so an outer parse sees its own state again.
struct parse_scope {
  int saved_illegal;
  bool settled = false;
  parse_scope() : saved_illegal(illegal_sentence_action) { illegal_sentence_action = 0; }
  ~parse_scope() {
    clear_last_verb();
    if (!settled) illegal_sentence_action = saved_illegal;
  }
  parse_scope(const parse_scope &) = delete;
  parse_scope &operator=(const parse_scope &) = delete;
};

// May `definer` give actions to `giver`?  Only objects near it: itself,
// what it carries, what lies beside it, and the room it is in.
bool near_enough(const object_t *definer, const object_t *giver) {
  if (definer == giver) return true;
  if (definer->super == giver) return true;
  if (definer->super && definer->super == giver->super) return true;
  return definer == giver->super;
}

}  // namespace

int is_static(const char *fun, object_t *ob) {
  // function_exists hides static and private functions from every object
  // but the current one, and shows them with its flag: the difference is
  // the answer.  It is asked as if no object were running, so that `ob`
  // being the current object changes nothing; it neither raises nor calls
  // Marl code, so the current object is back before anything can see it.
  object_t *saved = current_object;
  current_object = nullptr;
  int hidden = function_exists(fun, ob, 1) && !function_exists(fun, ob, 0);
  current_object = saved;
  return hidden;
}

void add_action(const svalue *function, const char *verb, int flags) {
  object_t *definer = current_object;
  if (!definer || object_is_destructed(definer)) return;
  if (object_shadowing(definer)) {
    // A shadow adds actions for the object it finally shadows, but cannot
    // bind them to functions that object keeps static.
    while (object_t *below = object_shadowing(definer)) definer = below;
    if (function->type == T_STRING && is_static(function->u.string, definer)) return;
  }
  object_t *giver = command_giver;
  if (!giver || object_is_destructed(giver)) return;
  if (!near_enough(definer, giver)) return;

  sentence_t *s = alloc_sentence();
  s->verb = make_shared_string(verb);
  s->flags = flags & (ACTION_PREFIX | ACTION_NOSPACE);
  if (function->type == T_FUNCTION) {
    ref_count_of(function)++;
    s->function.fp = function->u.fp;
    s->flags |= ACTION_FUNCTION;
  } else {
    s->function.name = make_shared_string(function->u.string);
  }
  s->ob = definer;
  object_ext_t *x = object_ext(giver);
  s->next = x->sent;
  x->sent = s;
}

int remove_action(const char *function, const char *verb) {
  object_t *user = command_giver ? command_giver : current_object;
  if (!user || !user->ext) return 0;
  for (sentence_t **link = &user->ext->sent; *link; link = &(*link)->next) {
    sentence_t *s = *link;
    if (s->ob != current_object || (s->flags & ACTION_FUNCTION)) continue;
    if (!s->function.name || std::strcmp(s->function.name, function) != 0) continue;
    if (!s->verb || std::strcmp(s->verb, verb) != 0) continue;
    *link = s->next;
    free_sentence(s);
    illegal_sentence_action = 1;
    return 1;
  }
  return 0;
}

int user_parser(const char *command) {
  object_t *giver = command_giver;
  if (!giver) return 0;
  if (!(giver->flags & O_ENABLE_COMMANDS)) {
    notify_no_command();
    return 0;
  }

  char buf[PARSE_BUF_SIZE];
  size_t len = strnlen(command, sizeof buf - 1);
  std::memcpy(buf, command, len);
  while (len > 0 && buf[len - 1] == ' ') len--;
  buf[len] = '\0';
  if (len == 0) return 0;

  // The first word, and the shared string of it if there is one: verbs
  // are shared strings, so a verb that is not in the table matches nothing.
  const char *space = std::strchr(buf, ' ');
  size_t word_len = space ? static_cast<size_t>(space - buf) : len;
  char word[PARSE_BUF_SIZE];
  std::memcpy(word, buf, word_len);
  word[word_len] = '\0';
  const char *shared_word = findstring(word);
  char verb_copy[MAX_VERB_COPY + 1];
  size_t copy_len = word_len < MAX_VERB_COPY ? word_len : MAX_VERB_COPY;
  std::memcpy(verb_copy, word, copy_len);
  verb_copy[copy_len] = '\0';

  parse_scope scope;
  for (sentence_t *s = object_sentences(giver); s;) {
    if (!s->verb) {
      s = s->next;
      continue;
    }
    size_t verb_len = std::strlen(s->verb);
    if (s->flags & (ACTION_PREFIX | ACTION_NOSPACE)) {
      if (std::strncmp(buf, s->verb, verb_len) != 0) {
        s = s->next;
        continue;
      }
    } else if (verb_len != 0 && s->verb != shared_word) {
      s = s->next;
      continue;
    }

    if (s->flags & ACTION_NOSPACE)
      set_last_verb(verb_len < word_len ? word + verb_len : "");
    else if (verb_len == 0 || (s->flags & ACTION_PREFIX))
      set_last_verb(verb_copy);
    else
      set_last_verb(s->verb);

    if (s->flags & ACTION_NOSPACE)
      copy_and_push_string(buf + verb_len);
    else if (space)
      copy_and_push_string(space + 1);
    else
      push_undefined();

    // The sentence may be released by the call; what is needed of it
    // afterwards is read now.
    object_t *definer = s->ob;
    svalue *ret;
    if (s->flags & ACTION_FUNCTION) {
      ret = call_function_pointer(s->function.fp, 1);
    } else {
      if (s->function.name[0] == '#') {
        pop_stack();
        error("Illegal function name.\n");
      }
      ret = env_apply(s->function.name, definer, 1, current_object ? ORIGIN_EFUN : ORIGIN_DRIVER);
    }
    command_giver = giver;
    clear_last_verb();

    // A sentence that is still at the head of the list has not been
    // released, so its verb can be read.
    if (!ret && object_sentences(giver) == s) {
      if (s->flags & ACTION_FUNCTION) error("Verb '%s' bound to uncallable function pointer.\n", s->verb);
      error("Function for verb '%s' not found.\n", s->verb);
    }
    if (apply_said_yes(ret)) {
      if (object_interactive(giver) && !(giver->flags & O_IS_WIZARD)) add_moves(definer->stats, 1);
      if (illegal_sentence_action == 0) illegal_sentence_action = scope.saved_illegal;
      scope.settled = true;
      return 1;
    }
    if (illegal_sentence_action == 1)
      error("Illegal to call remove_action() from a verb returning zero.\n");
    if (illegal_sentence_action == 2)
      error("Illegal to move or destruct an object defining actions from a verb function which returns zero.\n");
    // A giver destructed by its own command has nobody left to act for
    // and nobody to tell that nothing understood it.
    if (object_is_destructed(giver)) return 0;
    // Nothing was removed from any list during the call, so `s` is intact.
    s = s->next;
  }

  notify_no_command();
  return 0;
}

int parse_command(const char *command, object_t *ob) {
  object_t *saved = command_giver;
  command_giver = ob;
  int taken = user_parser(command);
  command_giver = saved;
  return taken;
}

int command_for_object(const char *command) {
  if (std::strlen(command) >= MAX_OBJECT_COMMAND) error("Too long command.\n");
  object_t *ob = current_object;
  if (!ob || object_is_destructed(ob)) return 0;
  char buf[MAX_OBJECT_COMMAND];
  std::strcpy(buf, command);
  int before = eval_cost;
  if (!parse_command(buf, ob)) return 0;
  return before - eval_cost;
}
