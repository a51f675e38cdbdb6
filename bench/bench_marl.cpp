// bench_marl.cpp — runs the Marl side of the side-by-side suite.
//
//   bench_marl [-r runs] [-d dir] [-l] [program ...]
//   bench_marl [-d dir] -m count program
//   bench_marl -L count
//
// Works in `dir` (default: the directory of bench/marl given by the build)
// as its mudlib: every file under lib/ there is compiled first and made an
// object named after its path ("lib/counter"), then each program named on
// the command line (default: every *.c at the top of `dir`) is compiled,
// made an object, and its `main(peers)` is called `runs` times, each under
// a fresh evaluation-cost budget of two billion.  `peers` is a mapping from
// the lib objects' names ("/lib/counter") to the objects, for the programs
// that call across objects.
//
// Prints one line per program:
//   <name> <checksum> <median ms> <best ms>
// where the checksum is main()'s result (an int, or a string's text).  A
// compile error or a runtime error ends the line with "ERROR" and the
// message instead, and the exit status becomes 1.
//
// A program that defines `after_call_outs()` measures delayed calls: after
// each main() the call-out clock is moved on by a minute, every due
// call-out runs, and after_call_outs() gives the checksum; the time covers
// all three.  Such programs live in driver/ (they have no peers) and are
// named explicitly ("driver/callouts").
//
// With -m it measures clones instead: `count` clones of the program made
// by the loader's clone_object (create() included), the time and the heap
// bytes per clone beyond the 16 bytes of each variable; then they are
// destructed and the destructions completed, newest first and then (a
// second set, of at most 20,000) oldest first, each timed.  With -L it writes `count`
// distinct small files to a scratch mudlib under /tmp and times loading
// them all.
//
// With -l it prints the generated code of each program instead (the
// disassembler's listing), to read beside a profile.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/call_out.h"
#include "compiler/compile_msg.h"
#include "compiler/compiler.h"
#include "compiler/disassembler.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/config.h"
#include "driver/evalcost.h"
#include "driver/xalloc.h"
#include "efuns/efun_table.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "objects/object.h"
#include "objects/object_flags.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/pending_refs.h"
#include "objects/simulate.h"
#include "values/mapping.h"
#include "values/outbuf.h"
#include "values/stack.h"
#include "values/stralloc.h"
#include "values/svalue.h"

#ifndef BENCH_MARL_DIR
#define BENCH_MARL_DIR "bench/marl"
#endif

namespace fs = std::filesystem;

namespace {

std::string compile_messages;

// The call-out wheel's clock, moved by hand.
int fake_now = 1000000;
int fake_clock() { return fake_now; }

void collect_message(const char *, const char *text) { compile_messages += text; }

// Compiles `path` (relative to the working directory, with ".c") and makes
// an object of it named `path` without ".c", its variables initialised.
// Null after compile errors (in compile_messages) or an error in the
// initialisers (in *why).
object_t *load(const std::string &path, std::string *why) {
  compile_messages.clear();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *why = "cannot open " + path;
    return nullptr;
  }
  program_t *p = compile_file(fd, path.c_str());
  if (!p) {
    *why = "compile errors:\n" + compile_messages;
    return nullptr;
  }
  std::string name = path.substr(0, path.size() - 2);
  object_t *ob = get_empty_object(p->num_variables_total);
  set_object_name(ob, name.c_str());
  ob->prog = p;  // the compile's reference becomes the object's
  add_to_obj_list(ob);
  enter_object_hash(ob);
  eval_cost = max_cost;
  error_context ctx;
  try {
    object_t *saved = current_object;
    call___INIT(ob);
    current_object = saved;
  } catch (const marl_error &e) {
    ctx.restore();
    *why = "in the initialisers: " + e.message;
    return nullptr;
  }
  return ob;
}

struct outcome {
  bool ok = false;
  std::string text;  // the checksum, or the error
};

outcome run_main(object_t *ob, const svalue *peers) {
  outcome out;
  eval_cost = max_cost;
  error_context ctx;
  try {
    push_svalue(peers);
    svalue *r = apply("main", ob, 1, ORIGIN_DRIVER);
    if (!r) {
      out.text = "no main()";
      return out;
    }
    if (function_exists("after_call_outs", ob, 1)) {
      fake_now += 60;
      run_call_outs();
      eval_cost = max_cost;
      r = apply("after_call_outs", ob, 0, ORIGIN_DRIVER);
    }
    if (r->type == T_INT) {
      out.text = std::to_string(r->u.number);
    } else if (r->type == T_STRING) {
      out.text = r->u.string;
    } else {
      out.text = "main() returned neither an int nor a string";
      return out;
    }
    out.ok = true;
  } catch (const marl_error &e) {
    ctx.restore();
    out.text = e.message;
    while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
  }
  return out;
}

// The generated code of `p`, function by function.
void list_code(const program_t *p) {
  outbuffer_t out;
  outbuf_zero(&out);
  disassemble(&out, p);
  std::fputs(out.buffer ? out.buffer : "", stdout);
  outbuf_free(&out);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// `count` clones of `name` made by the loader (create() included).
std::vector<object_t *> make_clones(const char *name, int count) {
  std::vector<object_t *> clones;
  clones.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    eval_cost = max_cost;
    object_t *ob = clone_object(name, 0);
    if (!ob) {
      std::fprintf(stderr, "bench_marl: cannot clone %s\n", name);
      std::exit(1);
    }
    clones.push_back(ob);
  }
  return clones;
}

// Destructs the objects in the order given, then completes the
// destructions (which frees the records).
void destruct_all(const std::vector<object_t *> &order) {
  for (object_t *ob : order) destruct_object(ob);
  complete_destructions();
}

int measure_clones(const std::string &path, int count) {
  std::string name = path.substr(0, path.size() - 2);
  error_context ctx;
  try {
    eval_cost = max_cost;
    object_t *blueprint = find_object(name.c_str());
    if (!blueprint) {
      std::fprintf(stderr, "bench_marl: no %s\n", path.c_str());
      return 1;
    }
    int vars = blueprint->prog->num_variables_total;
    // The system heap in use plus the small blocks handed out by xalloc's
    // pool (which the system allocator sees only as whole chunks).
    size_t before = mallinfo2().uordblks + xalloc_pool_in_use();
    auto t0 = std::chrono::steady_clock::now();
    std::vector<object_t *> clones = make_clones(name.c_str(), count);
    double make_ms = ms_since(t0);
    size_t after = mallinfo2().uordblks + xalloc_pool_in_use();
    double per = static_cast<double>(after - before) / count;
    std::printf("%d clones of %s (%d variables): %.2f ms to make, %.0f heap bytes each, %.0f beyond the variables\n",
                count, path.c_str(), vars, make_ms, per, per - 16.0 * vars);
    std::vector<object_t *> newest_first(clones.rbegin(), clones.rend());
    t0 = std::chrono::steady_clock::now();
    destruct_all(newest_first);
    std::printf("destructed newest first: %.2f ms\n", ms_since(t0));
    // Oldest first is quadratic in the list's length at present: a smaller set.
    int oldest = std::min(count, 20000);
    clones = make_clones(name.c_str(), oldest);
    t0 = std::chrono::steady_clock::now();
    destruct_all(clones);
    std::printf("%d destructed oldest first: %.2f ms\n", oldest, ms_since(t0));
  } catch (const marl_error &e) {
    ctx.restore();
    std::fprintf(stderr, "bench_marl: %s", e.message.c_str());
    return 1;
  }
  return 0;
}

// Writes `count` distinct small programs (three variables, four functions,
// about 30 lines each) to a new directory under /tmp and loads them all.
int measure_loading(int count) {
  char tmpl[] = "/tmp/velmor_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path old = fs::current_path();
  fs::path root = tmpl;
  fs::create_directories(root / "gen");
  size_t lines = 0, bytes = 0;
  for (int i = 0; i < count; i++) {
    char text[2048];
    int n = std::snprintf(text, sizeof text,
                          "// generated file %d\n"
                          "int count_%d;\n"
                          "string name = \"file %d\";\n"
                          "mapping seen = ([ ]);\n"
                          "\n"
                          "void create() {\n"
                          "  count_%d = %d;\n"
                          "  seen[name] = count_%d;\n"
                          "}\n"
                          "\n"
                          "int step(int x) {\n"
                          "  if (x < %d) return x * 3 + count_%d;\n"
                          "  return x - %d;\n"
                          "}\n"
                          "\n"
                          "int total(int n) {\n"
                          "  int i, sum;\n"
                          "  for (i = 0; i < n; i++) sum += step(i) ^ %d;\n"
                          "  return sum;\n"
                          "}\n"
                          "\n"
                          "string describe(string how) {\n"
                          "  switch (how) {\n"
                          "  case \"short\": return name;\n"
                          "  case \"long\": return sprintf(\"%%s (%%d)\", name, count_%d);\n"
                          "  default: return \"file \" + %d + \": \" + how;\n"
                          "  }\n"
                          "}\n",
                          i, i, i, i, i, i, i % 97, i, i % 13, i, i, i);
    char file[64];
    std::snprintf(file, sizeof file, "f%d.c", i);
    FILE *f = std::fopen((root / "gen" / file).c_str(), "w");
    if (!f) return 1;
    std::fwrite(text, 1, static_cast<size_t>(n), f);
    std::fclose(f);
    bytes += static_cast<size_t>(n);
    lines += static_cast<size_t>(std::count(text, text + n, '\n'));
  }
  fs::current_path(root);
  int status = 0;
  error_context ctx;
  auto t0 = std::chrono::steady_clock::now();
  try {
    for (int i = 0; i < count; i++) {
      eval_cost = max_cost;
      char name[64];
      std::snprintf(name, sizeof name, "gen/f%d", i);
      if (!find_object(name)) {
        std::fprintf(stderr, "bench_marl: cannot load %s\n%s", name, compile_messages.c_str());
        status = 1;
        break;
      }
    }
  } catch (const marl_error &e) {
    ctx.restore();
    std::fprintf(stderr, "bench_marl: %s%s", e.message.c_str(), compile_messages.c_str());
    status = 1;
  }
  double ms = ms_since(t0);
  fs::current_path(old);
  fs::remove_all(root);
  if (status == 0)
    std::printf("loaded %d files (%zu lines, %zu bytes): %.2f ms, %.1f us a file\n", count, lines, bytes, ms,
                1000.0 * ms / count);
  return status;
}

std::vector<std::string> files_in(const std::string &dir, bool recursive) {
  std::vector<std::string> found;
  if (!fs::is_directory(dir)) return found;
  auto add = [&](const fs::directory_entry &e) {
    if (e.is_regular_file() && e.path().extension() == ".c") found.push_back(fs::relative(e.path(), ".").string());
  };
  if (recursive) {
    for (auto &e : fs::recursive_directory_iterator(dir)) add(e);
  } else {
    for (auto &e : fs::directory_iterator(dir)) add(e);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 5;
  std::string dir = BENCH_MARL_DIR;
  std::vector<std::string> only;
  bool listing = false;
  int copies = 0;
  int files_to_load = 0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
      copies = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "-L") == 0 && i + 1 < argc) {
      files_to_load = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "-l") == 0) {
      listing = true;
    } else {
      only.push_back(argv[i]);
    }
  }
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "bench_marl: no directory %s\n", dir.c_str());
    return 2;
  }

  init_fixed_values();
  init_strings(4096);
  init_otable(1 << 17);  // room for the -m copies without long chains
  init_identifiers();
  add_predefines();
  set_inc_list("include");
  init_efun_table();
  reset_machine(true);
  set_compile_message_sink(collect_message);
  set_call_out_clock(fake_clock);
  max_cost = 2000000000;
  max_string_length = 10000000;
  max_array_size = 1000000;
  max_buffer_size = 1000000;
  config_int[CFG_MAX_MAPPING_SIZE] = 1000000;
  config_int[CFG_INHERIT_CHAIN_SIZE] = 30;
  config_int[CFG_TIME_RESET] = 3600;

  // The objects the programs call into, by name.
  svalue peers{};
  peers.type = T_MAPPING;
  peers.u.map = allocate_mapping(8);
  int status = 0;
  for (const std::string &path : files_in("lib", true)) {
    std::string why;
    object_t *ob = load(path, &why);
    if (!ob) {
      std::fprintf(stderr, "bench_marl: %s: %s\n", path.c_str(), why.c_str());
      status = 1;
      continue;
    }
    std::string key = "/";
    key.append(path, 0, path.size() - 2);
    svalue v{};
    v.type = T_OBJECT;
    v.u.ob = ob;
    assign_svalue(insert_in_mapping(peers.u.map, key.c_str()), &v);  // takes its own object reference
  }

  std::vector<std::string> programs;
  if (copies) {
    if (only.size() != 1) {
      std::fprintf(stderr, "bench_marl: -m takes one program\n");
      return 2;
    }
    std::string p = only[0];
    if (p.size() < 2 || p.compare(p.size() - 2, 2, ".c") != 0) p += ".c";
    return measure_clones(p, copies);
  }
  if (files_to_load) return measure_loading(files_to_load);
  if (only.empty()) {
    programs = files_in(".", false);
  } else {
    for (std::string p : only) {
      if (p.size() < 2 || p.compare(p.size() - 2, 2, ".c") != 0) p += ".c";
      programs.push_back(p);
    }
  }
  for (const std::string &path : programs) {
    std::string name = fs::path(path).stem().string();
    std::string why;
    object_t *ob = load(path, &why);
    if (!ob) {
      std::printf("%s - ERROR %s\n", name.c_str(), why.c_str());
      std::fflush(stdout);
      status = 1;
      continue;
    }
    if (listing) {
      std::printf("== %s\n", path.c_str());
      list_code(ob->prog);
      continue;
    }
    std::vector<double> ms;
    outcome last;
    for (int i = 0; i < runs; i++) {
      auto t0 = std::chrono::steady_clock::now();
      outcome o = run_main(ob, &peers);
      auto t1 = std::chrono::steady_clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      if (!o.ok || (i > 0 && o.text != last.text)) {
        if (o.ok) o.text = "checksum changed between runs: " + last.text + " then " + o.text;
        last = o;
        last.ok = false;
        break;
      }
      last = o;
    }
    if (!last.ok) {
      std::printf("%s - ERROR %s\n", name.c_str(), last.text.c_str());
      status = 1;
    } else {
      std::sort(ms.begin(), ms.end());
      std::printf("%s %s %.2f %.2f\n", name.c_str(), last.text.c_str(), ms[ms.size() / 2], ms[0]);
    }
    std::fflush(stdout);
  }
  free_svalue(&peers);
  return status;
}
