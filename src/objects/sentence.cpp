// sentence.cpp — sentence records, their free list and remove_sent.
#include "objects/sentence.h"

#include "driver/xalloc.h"
#include "objects/actions.h"
#include "objects/object.h"
#include "values/stralloc.h"
#include "values/svalue.h"

int32_t tot_alloc_sentence = 0;

namespace {

sentence_t *free_sentences = nullptr;

}  // namespace

sentence_t *alloc_sentence() {
  sentence_t *s = free_sentences;
  if (s) {
    free_sentences = s->next;
  } else {
    s = static_cast<sentence_t *>(xalloc(sizeof(sentence_t)));
    tot_alloc_sentence++;
  }
  *s = sentence_t{};
  return s;
}

void free_sentence(sentence_t *s) {
  if (!s) return;
  if (s->verb) free_string(s->verb);
  if (s->flags & ACTION_FUNCTION) {
    if (s->function.fp) {
      // The function pointer's own module releases it through the value
      // rules; a value wrapper reaches that without knowing the record.
      svalue v{};
      v.type = T_FUNCTION;
      v.u.fp = s->function.fp;
      free_svalue(&v);
    }
  } else if (s->function.name) {
    free_string(s->function.name);
  }
  *s = sentence_t{};
  s->next = free_sentences;
  free_sentences = s;
}

void free_sentence_list(sentence_t *list) {
  while (list) {
    sentence_t *next = list->next;
    free_sentence(list);
    list = next;
  }
}

void remove_sent(object_t *owner, object_t *user) {
  if (!user->ext) return;
  sentence_t **link = &user->ext->sent;
  while (*link) {
    sentence_t *s = *link;
    if (s->ob != owner) {
      link = &s->next;
      continue;
    }
    *link = s->next;
    free_sentence(s);
    illegal_sentence_action = 2;
  }
}
