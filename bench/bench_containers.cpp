// bench_containers.cpp — micro-benchmarks of the container layer, called
// directly (no compiler, no evaluator): mapping insert, lookup and delete of
// integer and shared-string keys, `a += ({ x })` through add_array, the
// built-in sort_array order, explode and implode of a 1 MB text.
//
// Prints, per step, the operation count, the runs, the median and best time,
// the median per operation and a checksum of the step's results (it must
// not change between builds), then the chains of each full mapping.  The
// check counts, with a hook on malloc, the allocations of looking up present
// string keys (there must be none) and the chain nodes such a lookup visits.
//
//   bench_containers [-r runs] [-n keys] [-a items] [-s string_table_size] [program ...]
//
// runs: 5; keys: 1,000,000 per mapping; items: 100,000 per array (the
// sanitizer build copies on every realloc, so appends there are quadratic:
// use a few thousand); string table size: 7001, the shipped
// configuration's "hash table size".  Programs (all by default): map_int,
// map_int_spread, map_str, map_str_long, array, sort, sort_few, text, check.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/config.h"
#include "interpreter/frame.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"
#include "values/svalue.h"

// ---- the allocation counter ----
// Every malloc, calloc and realloc of the process is counted (operator new
// goes through malloc too).  The sanitizer build brings its own allocator,
// so there the hook is left out and the check says so.
#if defined(__SANITIZE_ADDRESS__)
#define BENCH_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef BENCH_COUNTS_ALLOCATIONS
#define BENCH_COUNTS_ALLOCATIONS 1
#endif

static unsigned long long allocation_calls = 0;

#if BENCH_COUNTS_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *malloc(size_t n) {
  allocation_calls++;
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t m) {
  allocation_calls++;
  return __libc_calloc(n, m);
}
void *realloc(void *p, size_t n) {
  allocation_calls++;
  return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}
#endif

namespace {

using clock_type = std::chrono::steady_clock;

// ---- timing ----

struct step_result {
  std::vector<double> ms;
  uint64_t ops = 0;
  uint32_t checksum = 0;
};

// Steps in the order they were first timed, with their runs.
std::vector<std::pair<std::string, step_result>> results;

step_result &step(const std::string &name) {
  for (auto &r : results)
    if (r.first == name) return r.second;
  results.emplace_back(name, step_result{});
  return results.back().second;
}

// Times f() (which returns a checksum) as one run of step `name`.
template <typename F>
void timed(const std::string &name, uint64_t ops, F &&f) {
  auto t0 = clock_type::now();
  uint32_t sum = f();
  auto t1 = clock_type::now();
  step_result &r = step(name);
  r.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  if (r.ms.size() > 1 && r.checksum != sum) {
    std::fprintf(stderr, "%s: checksum changed between runs (%u, then %u)\n", name.c_str(), r.checksum, sum);
    std::exit(1);
  }
  r.ops = ops;
  r.checksum = sum;
}

void print_results() {
  std::printf("%-36s %8s %4s %10s %10s %9s  %s\n", "step", "ops", "runs", "median_ms", "best_ms", "ns/op",
              "checksum");
  for (auto &[name, r] : results) {
    std::vector<double> v = r.ms;
    std::sort(v.begin(), v.end());
    double med = v[v.size() / 2];
    std::printf("%-36s %8" PRIu64 " %4zu %10.2f %10.2f %9.1f  %u\n", name.c_str(), r.ops, v.size(), med, v[0],
                med * 1e6 / static_cast<double>(r.ops), r.checksum);
  }
}

inline uint32_t mix(uint32_t h, uint32_t x) { return (h ^ x) * 16777619u; }

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "bench_containers: %s\n", what);
  std::exit(1);
}

inline svalue shared_value(char *s) {
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_SHARED;
  v.u.string = s;
  return v;
}

// ---- mappings ----

int32_t MAP_KEYS = 1000000;

// A program whose run took longer than this is not repeated: the median is
// then of one run (the table says how many).
constexpr double SLOW_RUN_MS = 5000;

struct chain_stats {
  uint32_t entries = 0, heads = 0, used = 0, longest = 0;
  double mean_hit_steps = 0;  // nodes visited by a lookup of a present key, on average
  double mean_used_length = 0;
};

chain_stats chains_of(const mapping_t *m) {
  chain_stats s;
  s.entries = m->count;
  s.heads = m->mask + 1;
  uint64_t steps = 0;
  for (uint32_t i = 0; i <= m->mask; i++) {
    uint32_t len = 0;
    for (mapping_node_t *n = m->table[i]; n; n = n->next) steps += ++len;
    if (len) s.used++;
    s.longest = std::max(s.longest, len);
  }
  s.mean_hit_steps = m->count ? static_cast<double>(steps) / m->count : 0;
  s.mean_used_length = s.used ? static_cast<double>(m->count) / s.used : 0;
  return s;
}

// The chains of each program's mapping when full (first run), printed after
// the timings.
std::vector<std::pair<std::string, chain_stats>> chains_seen;

void print_chains(const std::string &what, const chain_stats &s) {
  std::printf("  %-18s %8u entries, %8u heads, %8u chains in use (%5.1f%%), mean length in use %8.2f, "
              "longest %6u, nodes visited per hit %8.2f\n",
              what.c_str(), s.entries, s.heads, s.used, 100.0 * s.used / s.heads, s.mean_used_length, s.longest,
              s.mean_hit_steps);
}

double since_ms(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// The integer keys of a run: 0..n-1 (what m[i] = ... in a loop makes), or
// spread over the whole 32-bit range by an odd multiplier (a bijection, so
// keys stay distinct, and the miss keys (i + n) * K differ from every hit).
std::vector<svalue> int_keys(int32_t from, int32_t n, bool spread) {
  std::vector<svalue> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) {
    uint32_t k = static_cast<uint32_t>(from + i);
    if (spread) k *= 2654435761u;
    keys[static_cast<size_t>(i)] = make_number(static_cast<int32_t>(k));
  }
  return keys;
}

void fill(mapping_t *m, std::vector<svalue> &keys) {
  for (size_t i = 0; i < keys.size(); i++) *find_for_insert(m, &keys[i], false) = make_number(static_cast<int32_t>(i));
}

uint32_t lookup_all(const mapping_t *m, std::vector<svalue> &keys) {
  uint32_t h = 0;
  for (auto &k : keys) h = mix(h, static_cast<uint32_t>(find_in_mapping(m, &k)->u.number));
  return h;
}

uint32_t count_found(const mapping_t *m, std::vector<svalue> &keys) {
  uint32_t found = 0;
  for (auto &k : keys) found += !is_undefined(find_in_mapping(m, &k));
  return found;
}

// m = ([]); m[k] = i for every key; m[k] for every key and every miss;
// map_delete(m, k) for every key.  The keys are not consumed.
void bench_map_int(int runs, bool spread) {
  const std::string name = spread ? "int spread" : "int 0..n-1";
  std::vector<svalue> keys = int_keys(0, MAP_KEYS, spread);
  std::vector<svalue> misses = int_keys(MAP_KEYS, MAP_KEYS, spread);
  const uint64_t n = keys.size();
  for (int r = 0; r < runs; r++) {
    auto t0 = clock_type::now();
    mapping_t *m = allocate_mapping(0);
    timed(name + " insert", n, [&] {
      fill(m, keys);
      return m->count;
    });
    if (r == 0) chains_seen.emplace_back(name, chains_of(m));
    timed(name + " lookup hit", n, [&] { return lookup_all(m, keys); });
    timed(name + " lookup miss", n, [&] { return count_found(m, misses); });
    timed(name + " delete", n, [&] {
      for (auto &k : keys) mapping_delete(m, &k);
      return m->count;
    });
    free_mapping(m);
    if (since_ms(t0) > SLOW_RUN_MS) break;
  }
}

// `n` texts printf'd from `format` with 0..n-1 (after `from`).
std::vector<std::string> texts_of(const char *format, int32_t from, int32_t n) {
  std::vector<std::string> texts(static_cast<size_t>(n));
  char text[32];
  for (int32_t i = 0; i < n; i++) {
    std::snprintf(text, sizeof text, format, from + i);
    texts[static_cast<size_t>(i)] = text;
  }
  return texts;
}

// Shared strings of the texts, made one after the other as a loop building
// keys makes them.  The caller owns the references.
std::vector<svalue> shared_keys(const std::vector<std::string> &texts) {
  std::vector<svalue> keys(texts.size());
  for (size_t i = 0; i < texts.size(); i++) keys[i] = shared_value(make_shared_string(texts[i].c_str()));
  return keys;
}

void release(std::vector<svalue> &v) {
  for (auto &x : v) free_svalue(&x);
  v.clear();
}

// The same steps with shared-string keys, plus interning the texts, a
// lookup by a freshly made (malloc'd) text, and freeing the strings.
void bench_map_str(int runs, const std::string &name, const char *format) {
  std::vector<std::string> texts = texts_of(format, 0, MAP_KEYS);
  std::vector<std::string> miss_texts = texts_of(format, MAP_KEYS, MAP_KEYS);
  const uint64_t n = texts.size();
  for (int r = 0; r < runs; r++) {
    auto t0 = clock_type::now();
    std::vector<svalue> keys;
    timed(name + " make_shared_string", n, [&] {
      keys = shared_keys(texts);
      return static_cast<uint32_t>(num_distinct_strings);
    });
    std::vector<svalue> misses = shared_keys(miss_texts);
    mapping_t *m = allocate_mapping(0);
    timed(name + " insert", n, [&] {
      fill(m, keys);
      return m->count;
    });
    if (r == 0) chains_seen.emplace_back(name, chains_of(m));
    timed(name + " lookup hit", n, [&] { return lookup_all(m, keys); });
    timed(name + " lookup miss", n, [&] { return count_found(m, misses); });
    // m[s] where s was just computed: a malloc'd key that the lookup turns
    // into its shared copy first (the copy and its release included).
    timed(name + " lookup hit, new text", n, [&] {
      uint32_t h = 0;
      for (auto &t : texts) {
        svalue k{};
        k.type = T_STRING;
        k.subtype = STRING_MALLOC;
        k.u.string = int_string_copy_n(t.data(), t.size());
        h = mix(h, static_cast<uint32_t>(find_in_mapping(m, &k)->u.number));
        free_svalue(&k);
      }
      return h;
    });
    timed(name + " delete", n, [&] {
      for (auto &k : keys) mapping_delete(m, &k);
      return m->count;
    });
    free_mapping(m);
    release(misses);
    timed(name + " free_string", n, [&] {
      release(keys);
      return static_cast<uint32_t>(num_distinct_strings);
    });
    if (since_ms(t0) > SLOW_RUN_MS) break;
  }
}

// ---- arrays ----

int32_t ARRAY_ITEMS = 100000;

inline uint32_t lcg(uint32_t &x) {
  x = x * 1103515245u + 12345u;
  return x >> 1;
}

// a += ({ x }) as the evaluator does it: the aggregate is a new record of
// one element, add_array consumes both and grows `a` in place.
array_t *append_all(const std::vector<int32_t> &xs) {
  array_t *a = null_array();
  for (int32_t x : xs) {
    array_t *one = allocate_empty_array(1);
    one->item[0] = make_number(x);
    a = add_array(a, one);
  }
  return a;
}

uint32_t array_sum(const array_t *a) {
  uint32_t h = a->size;
  for (uint32_t i = 0; i < a->size; i++) h = mix(h, static_cast<uint32_t>(a->item[i].u.number));
  return h;
}

std::vector<int32_t> lcg_ints(int32_t n, uint32_t modulo) {
  std::vector<int32_t> xs(static_cast<size_t>(n));
  uint32_t seed = 12345;
  for (auto &x : xs) x = static_cast<int32_t>(lcg(seed) % modulo);
  return xs;
}

void bench_array(int runs) {
  std::vector<int32_t> xs = lcg_ints(ARRAY_ITEMS, 1000000000u);
  for (int r = 0; r < runs; r++) {
    array_t *a = nullptr;
    timed("array a += ({ x })", ARRAY_ITEMS, [&] {
      a = append_all(xs);
      return array_sum(a);
    });
    free_array(a);
  }
}

void check_sorted(const array_t *a, bool descending) {
  for (uint32_t i = 1; i < a->size; i++) {
    int32_t x = a->item[i - 1].u.number, y = a->item[i].u.number;
    if (descending ? x < y : x > y) fail("sort_array result out of order");
  }
}

// sort_array(a, how) on `xs`, one timed step per run; ops is the element count.
void sort_run(const std::string &name, const std::vector<int32_t> &xs, int32_t how, int runs) {
  array_t *a = append_all(xs);
  for (int r = 0; r < runs; r++) {
    array_t *s = nullptr;
    timed(name, xs.size(), [&] {
      s = builtin_sort_array(a, how);
      return array_sum(s);
    });
    check_sorted(s, how < 0);
    free_array(s);
  }
  free_array(a);
}

void bench_sort(int runs) {
  std::vector<int32_t> xs = lcg_ints(ARRAY_ITEMS, 1000000000u);
  sort_run("sort_array(a, 1) random", xs, 1, runs);
  std::vector<int32_t> sorted = xs;
  std::sort(sorted.begin(), sorted.end());
  sort_run("sort_array(a, 1) already sorted", sorted, 1, runs);
  sort_run("sort_array(a, -1) already sorted", sorted, -1, runs);
}

// Many equal elements: the partition puts every element equal to the pivot
// on one side, so runs of equal values cost quadratic time.
void bench_sort_few(int runs) {
  sort_run("sort_array(a, 1) of 0..999", lcg_ints(ARRAY_ITEMS, 1000), 1, runs);
  sort_run("sort_array(a, 1) of 0..9", lcg_ints(ARRAY_ITEMS, 10), 1, runs);
}

// ---- explode / implode ----

constexpr size_t TEXT_BYTES = 1 << 20;

// Words of 1-10 lower-case letters separated by single spaces, exactly
// TEXT_BYTES long, ending in a letter.
std::string make_text() {
  std::string t;
  t.reserve(TEXT_BYTES);
  uint32_t seed = 4711;
  while (t.size() < TEXT_BYTES) {
    if (!t.empty()) t += ' ';
    uint32_t len = 1 + lcg(seed) % 10;
    for (uint32_t i = 0; i < len; i++) t += static_cast<char>('a' + lcg(seed) % 26);
  }
  t.resize(TEXT_BYTES);
  if (t.back() == ' ') t.back() = 'z';
  return t;
}

void bench_text(int runs) {
  std::string text = make_text();
  uint64_t words = static_cast<uint64_t>(std::count(text.begin(), text.end(), ' ')) + 1;
  for (int r = 0; r < runs; r++) {
    array_t *a = nullptr;
    timed("explode(1 MB, \" \") per word", words, [&] {
      a = explode_string(text.data(), text.size(), " ", 1);
      uint32_t h = a->size;
      for (uint32_t i = 0; i < a->size; i++) h = mix(h, static_cast<uint32_t>(svalue_strlen(&a->item[i])) ^ static_cast<unsigned char>(a->item[i].u.string[0]));
      return h;
    });
    if (a->size != words) fail("explode: wrong word count");
    char *joined = nullptr;
    timed("implode(words, \" \") per word", words, [&] {
      joined = implode_string(a, " ", 1);
      return COUNTED_STRLEN(joined);
    });
    if (COUNTED_STRLEN(joined) != text.size() || std::memcmp(joined, text.data(), text.size()) != 0)
      fail("implode(explode(t)) != t");
    free_malloced_string(joined);
    timed("free the exploded array per word", words, [&] {
      free_array(a);
      return static_cast<uint32_t>(num_arrays);
    });
  }
}

// ---- the check: a lookup of a present string key ----

// Fills a mapping with freshly made shared keys of `format`, then counts
// the allocator calls and string table searches of looking every key up.
void check_lookup(const char *format) {
  std::vector<svalue> keys = shared_keys(texts_of(format, 0, MAP_KEYS));
  mapping_t *m = allocate_mapping(0);
  fill(m, keys);
  int32_t searches0 = num_str_searches;
  unsigned long long calls0 = allocation_calls;
  uint32_t h = lookup_all(m, keys);
  unsigned long long calls = allocation_calls - calls0;
  int32_t searches = num_str_searches - searches0;
  chain_stats s = chains_of(m);
  std::printf("  keys \"%s\": checksum %u, allocator calls ", format, h);
  if (BENCH_COUNTS_ALLOCATIONS)
    std::printf("%llu", calls);
  else
    std::printf("(not counted in the sanitizer build)");
  std::printf(", string table searches %d, nodes visited per lookup %.2f (longest chain %u, %u heads)\n", searches,
              s.mean_hit_steps, s.longest, s.heads);
  if (BENCH_COUNTS_ALLOCATIONS && calls != 0) fail("a lookup of a present string key allocated");
  if (searches != 0) fail("a lookup of a shared key searched the string table");
  free_mapping(m);
  release(keys);
}

void bench_check() {
  std::printf("\n%d lookups of present shared-string keys:\n", MAP_KEYS);
  check_lookup("k%d");
  check_lookup("key-%07d");
  // The string table behind such keys: a findstring of a present text.
  std::vector<svalue> keys = shared_keys(texts_of("k%d", 0, MAP_KEYS));
  int32_t s0 = num_str_searches, l0 = search_len;
  char text[32];
  for (int32_t i = 0; i < 1000; i++) {
    std::snprintf(text, sizeof text, "k%d", static_cast<int32_t>((static_cast<int64_t>(i) * 997) % MAP_KEYS));
    findstring(text);
  }
  std::printf("  string table with %d distinct strings: findstring of a present text visits %.1f blocks\n",
              num_distinct_strings, static_cast<double>(search_len - l0) / (num_str_searches - s0));
  release(keys);
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 5;
  int table_size = 7001;  // the shipped configuration's "hash table size"
  std::vector<std::string> only;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
      MAP_KEYS = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc)
      ARRAY_ITEMS = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
      table_size = std::atoi(argv[++i]);
    else
      only.emplace_back(argv[i]);
  }
  auto wanted = [&](const char *name) { return only.empty() || std::find(only.begin(), only.end(), name) != only.end(); };

  init_fixed_values();
  init_strings(table_size);
  reset_machine(true);
  // Limits far above the sizes used here (the benchmark only).
  max_array_size = 4000000;
  max_buffer_size = 4000000;
  max_string_length = 4000000;
  config_int[CFG_MAX_MAPPING_SIZE] = 4000000;

  std::printf("bench_containers: %d runs, string table size %d\n", runs, table_size);
  if (wanted("map_int")) bench_map_int(runs, false);
  if (wanted("map_int_spread")) bench_map_int(runs, true);
  if (wanted("map_str")) bench_map_str(runs, "str k%d", "k%d");
  if (wanted("map_str_long")) bench_map_str(runs, "str key-%07d", "key-%07d");
  if (wanted("array")) bench_array(runs);
  if (wanted("sort")) bench_sort(runs);
  if (wanted("sort_few")) bench_sort_few(runs);
  if (wanted("text")) bench_text(runs);
  print_results();
  if (!chains_seen.empty()) std::printf("\nchains of the full mappings:\n");
  for (auto &[name, st] : chains_seen) print_chains(name, st);
  if (wanted("check")) bench_check();
  if (num_arrays != 0 || num_mappings != 0) fail("records left over");
  return 0;
}
