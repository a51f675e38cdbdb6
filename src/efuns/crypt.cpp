// crypt.cpp — password hashing through the system's crypt.
//
// A salt given by Marl code is passed to the system unchanged, so every hash
// stored earlier still verifies.  A salt the driver draws for crypt() is a
// modern one (yescrypt, else SHA-512) from the system's crypt_gensalt, which
// takes its randomness from the operating system; oldcrypt() keeps the
// two-character DES salt of old password files, drawn from the operating
// system's random source too.  A salt the system refuses gives a text that
// can never match a valid hash.
#include <crypt.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

const char salt_alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ./";
constexpr unsigned salt_alphabet_size = sizeof salt_alphabet - 1;  // 54

// Fills `buf` from the operating system's random source.
bool os_random(unsigned char *buf, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(buf, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      FILE *f = std::fopen("/dev/urandom", "rb");
      if (!f) return false;
      size_t r = std::fread(buf, 1, n, f);
      std::fclose(f);
      return r == n;
    }
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// `n` characters drawn uniformly from the salt alphabet (rejection sampling
// keeps the draw unbiased: 216 is the largest multiple of 54 below 256).
void draw_salt(char *out, size_t n) {
  size_t have = 0;
  while (have < n) {
    unsigned char bytes[32];
    if (!os_random(bytes, sizeof bytes)) error("crypt: no source of random numbers.\n");
    for (unsigned char b : bytes) {
      if (b >= 4 * salt_alphabet_size) continue;
      out[have++] = salt_alphabet[b % salt_alphabet_size];
      if (have == n) break;
    }
  }
  out[n] = '\0';
}

// The hash of `key` under `setting`, as a new malloc'd string.
char *hash_with(const char *key, const char *setting) {
  static crypt_data data;  // large (32 KiB); one is enough for one thread
  const char *r = crypt_rn(key, setting, &data, sizeof data);
  char *out;
  if (r)
    out = int_string_copy(r);
  else
    out = int_string_copy(setting[0] == '*' && setting[1] == '0' ? "*1" : "*0");
  explicit_bzero(&data, sizeof data);  // no intermediate state left behind
  return out;
}

bool given_salt(const svalue *v) { return v->type == T_STRING && svalue_strlen(v) >= 2; }

}  // namespace

EFUN(crypt) {
  const char *key = sp[-1].u.const_string;
  char *out;
  if (given_salt(sp)) {
    out = hash_with(key, sp->u.const_string);
  } else {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) &&
        !crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting)) {
      // A system with neither method: the classic drawn salt.
      draw_salt(setting, 8);
    }
    out = hash_with(key, setting);
  }
  pop_stack();
  put_malloced_string(sp, out);
}

EFUN(oldcrypt) {
  const char *key = sp[-1].u.const_string;
  char setting[3];
  if (given_salt(sp)) {
    setting[0] = sp->u.const_string[0];
    setting[1] = sp->u.const_string[1];
    setting[2] = '\0';
  } else {
    draw_salt(setting, 2);
  }
  char *out = hash_with(key, setting);
  pop_stack();
  put_malloced_string(sp, out);
}
