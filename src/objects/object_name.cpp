// object_name.cpp — normalising names, the record's copy, clone names.
#include "objects/object_name.h"

#include <cstdio>
#include <cstring>

#include "driver/xalloc.h"
#include "objects/object.h"

// Names are normalised, built and attached to records here. Both clone-name builders draw serials
// from this one counter through next_clone_suffix, and set_object_name copies its text, then hands
// it to set_object_name_owned.
uint32_t clone_serial = 0;

strip_result strip_name(const char *text, char *buf, size_t size) {
  while (*text == '/') text++;
  // Leading slashes are already gone, so "//a" passes while "a//b" is refused.
  if (std::strstr(text, "//")) {
    buf[0] = '\0';
    return STRIP_DOUBLE_SLASH;
  }
  size_t len = std::strlen(text);
  // Measured before ".c" is dropped: with size 4, "ab.c" is refused although "ab" would fit.
  if (len >= size) {  // cutting here could name another object
    buf[0] = '\0';
    return STRIP_TOO_LONG;
  }
  while (len > 2 && text[len - 2] == '.' && text[len - 1] == 'c') len -= 2;
  std::memcpy(buf, text, len);
  buf[len] = '\0';
  return STRIP_OK;
}

int next_clone_suffix(char *buf) { return std::snprintf(buf, CLONE_SUFFIX_SIZE, "#%u", clone_serial++); }

object_t *get_clone_object(int num_vars, const char *base) {
  char serial[CLONE_SUFFIX_SIZE];
  next_clone_suffix(serial);
  return get_named_object(num_vars, base, serial);
}

char *make_clone_name(const char *base) {
  char serial[CLONE_SUFFIX_SIZE];
  int n = next_clone_suffix(serial);
  size_t len = std::strlen(base);
  auto *name = static_cast<char *>(xalloc(len + static_cast<size_t>(n) + 1));
  std::memcpy(name, base, len);
  std::memcpy(name + len, serial, static_cast<size_t>(n) + 1);
  return name;
}

void set_object_name(object_t *ob, const char *name) {
  size_t len = std::strlen(name);
  // Copying before the old name is freed lets `name` be the record's current name.
  auto *copy = static_cast<char *>(xalloc(len + 1));
  std::memcpy(copy, name, len + 1);
  set_object_name_owned(ob, copy);
}

void set_object_name_owned(object_t *ob, char *name) {
  // An inline name lies inside the record's block, so it must not reach xfree.
  if (ob->name && ob->name != object_inline_name(ob)) xfree(ob->name);
  ob->name = name;
}
