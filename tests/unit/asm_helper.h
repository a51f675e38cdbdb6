// asm_helper.h — a tiny assembler for hand-written bytecode, and objects to
// run it in, for tests and benchmarks that run before there is a compiler.
//
//   Asm a("obj.c");
//   a.func("f", 1, 0);            // name, arguments, further locals
//   a.op(F_LOCAL).b(0).op(F_RETURN);
//   program_t *p = a.build();     // one reference, owned by the caller
//   object_t *ob = make_object("obj", p);
//
// Branch operands name labels: fwd("L") / bwd("L") emit the 16-bit distance
// of a forward / backward branch, addr("L") the label's code offset, all
// resolved at build().  Each emitted
// instruction is given source line `line()` (default: one line per call to
// next_line()), so traces have line numbers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler/program_build.h"
#include "compiler/string_ids.h"
#include "efuns/efun_table.h"
#include "interpreter/instrs.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/objlist.h"
#include "objects/otable.h"
#include "objects/uids.h"
#include "values/stralloc.h"

class Asm {
 public:
  explicit Asm(const char *name) : name_(name) {}

  Asm &op(int opcode) {
    mark_line();
    code_.push_back(static_cast<unsigned char>(opcode));
    return *this;
  }
  Asm &b(int v) {
    code_.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Asm &w(int v) {
    code_.push_back(static_cast<unsigned char>(v));
    code_.push_back(static_cast<unsigned char>(v >> 8));
    return *this;
  }
  Asm &i32(int32_t v) {
    for (int k = 0; k < 4; k++) code_.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
    return *this;
  }
  Asm &fwd(const std::string &label) {
    fixups_.push_back({code_.size(), label, true, false});
    return w(0);
  }
  Asm &bwd(const std::string &label) {
    fixups_.push_back({code_.size(), label, false, false});
    return w(0);
  }
  // The absolute code offset of a label (switch tables and operands).
  Asm &addr(const std::string &label) {
    fixups_.push_back({code_.size(), label, true, true});
    return w(0);
  }
  Asm &label(const std::string &l) {
    labels_[l] = code_.size();
    return *this;
  }
  Asm &next_line() {
    line_++;
    return *this;
  }

  // Common shapes.
  Asm &num(int32_t n) { return op(F_NUMBER).i32(n); }
  Asm &str(const char *s) { return op(F_STRING).w(string_index(s)); }
  Asm &local(int i) { return op(F_LOCAL).b(i); }
  Asm &global(int i) { return op(F_GLOBAL).b(i); }
  Asm &ret() { return op(F_RETURN); }
  Asm &call(const char *fn, int nargs) { return op(F_CALL).w(runtime_index(fn)).b(nargs); }
  // An efun by code with a fixed count (single-byte, efun0..efun3) or a
  // counted one (efunv).
  Asm &efun(int code, int nargs) {
    if (code <= ONE_BYTE_EFUN_LAST) return op(code);
    return op(F_EFUN0 + nargs).b(code - EFUN_PREFIX_BASE);
  }
  Asm &efunv(int code, int nargs) { return op(F_EFUNV).b(nargs).b(code - EFUN_PREFIX_BASE); }

  // The index of a string in the program's string table.
  int string_index(const char *s) {
    for (size_t i = 0; i < strings_.size(); i++)
      if (strings_[i] == s) return static_cast<int>(i);
    strings_.push_back(s);
    return static_cast<int>(strings_.size()) - 1;
  }

  // Inherits every function and variable of `p` (before own definitions).
  Asm &inherit(program_t *p) {
    inherit_piece ip{p, static_cast<uint16_t>(runtime_.size()), static_cast<uint16_t>(num_vars_total_), 0};
    uint16_t h = static_cast<uint16_t>(inherits_.size());
    inherits_.push_back(ip);
    for (int i = 0; i < p->num_runtime_functions; i++) {
      runtime_function_t rf{};
      rf.inh.inherit_index = h;
      rf.inh.index = static_cast<uint16_t>(i);
      runtime_.push_back(rf);
      flags_.push_back(static_cast<uint16_t>((program_function_flags(p)[i] & 0xFF00) | FUNC_INHERITED));
      const char *n = function_name(p, i);
      rnames_.push_back(n ? n : "");
    }
    num_vars_total_ += p->num_variables_total;
    return *this;
  }

  // Starts a function here; `mods` are DECL_* and FUNC_TRUE_VARARGS bits.
  Asm &func(const char *fn, int nargs, int nlocals, uint16_t mods = 0) {
    int ri = find_runtime(fn);
    if (ri >= 0 && !(flags_[ri] & FUNC_INHERITED)) {
      // Defines a declared function: its compiler entry gets the code.
      compiler_function_piece &cf = functions_[runtime_[ri].def.f_index];
      cf.address = static_cast<uint32_t>(code_.size());
      runtime_[ri].def.num_arg = static_cast<uint8_t>(nargs);
      runtime_[ri].def.num_local = static_cast<uint8_t>(nlocals);
      flags_[ri] = mods;
      return *this;
    }
    add_function(fn, nargs, nlocals, mods, static_cast<uint32_t>(code_.size()), ri);
    return *this;
  }
  // Declares a function without code (a later func() may define it).
  Asm &declare(const char *fn, int nargs, int nlocals, uint16_t mods = 0) {
    add_function(fn, nargs, nlocals, static_cast<uint16_t>(mods | FUNC_UNDEFINED), 0, -1);
    return *this;
  }
  // A class of `n` members (named m0, m1, ...); classes are numbered in the
  // order they are added.
  Asm &klass(const char *name, int n) {
    class_def_t c{};
    c.name = static_cast<uint16_t>(string_index(name));
    c.size = static_cast<uint16_t>(n);
    c.index = static_cast<uint16_t>(members_.size());
    classes_.push_back(c);
    for (int i = 0; i < n; i++) {
      char mn[16];
      std::snprintf(mn, sizeof mn, "m%d", i);
      members_.push_back({static_cast<uint16_t>(string_index(mn)), 1});
    }
    return *this;
  }
  Asm &variables(int n) {
    num_vars_ += n;
    num_vars_total_ += n;
    return *this;
  }

  int runtime_index(const char *fn) {
    int ri = find_runtime(fn);
    if (ri < 0) {
      std::fprintf(stderr, "asm: unknown function %s\n", fn);
      std::abort();
    }
    return ri;
  }
  size_t size() const { return code_.size(); }

  program_t *build() {
    for (const auto &f : fixups_) {
      auto it = labels_.find(f.label);
      if (it == labels_.end()) {
        std::fprintf(stderr, "asm: unknown label %s\n", f.label.c_str());
        std::abort();
      }
      long d = f.absolute  ? static_cast<long>(it->second)
               : f.forward ? static_cast<long>(it->second) - static_cast<long>(f.pos)
                           : static_cast<long>(f.pos) - static_cast<long>(it->second);
      code_[f.pos] = static_cast<unsigned char>(d);
      code_[f.pos + 1] = static_cast<unsigned char>(d >> 8);
    }
    std::vector<char *> strs, vnames;
    strings_.push_back(name_);  // the source file, for line numbers
    for (auto &s : strings_) strs.push_back(make_shared_string(s.c_str()));
    for (int i = 0; i < num_vars_; i++) {
      char vn[16];
      std::snprintf(vn, sizeof vn, "v%d", i);
      vnames.push_back(make_shared_string(vn));
    }
    std::vector<uint16_t> vtypes(static_cast<size_t>(num_vars_), 1);
    program_pieces pc;
    char *pname = make_shared_string(name_.c_str());
    pc.name = pname;
    pc.code = code_.data();
    pc.code_size = code_.size();
    pc.functions = functions_.data();
    pc.num_functions = functions_.size();
    pc.runtime_functions = runtime_.data();
    pc.function_flags = flags_.data();
    pc.num_runtime_functions = runtime_.size();
    pc.strings = strs.data();
    pc.num_strings = strs.size();
    pc.variable_names = vnames.data();
    pc.variable_types = vtypes.data();
    pc.num_variables = static_cast<size_t>(num_vars_);
    pc.num_variables_total = static_cast<size_t>(num_vars_total_);
    pc.classes = classes_.data();
    pc.num_classes = classes_.size();
    pc.class_members = members_.data();
    pc.num_class_members = members_.size();
    pc.inherits = inherits_.data();
    pc.num_inherits = inherits_.size();
    const char *msg = nullptr;
    program_t *p = build_program(pc, &msg);
    if (!p) {
      std::fprintf(stderr, "asm: build failed: %s\n", msg);
      std::abort();
    }
    // One line-number segment covering every line, in this file.
    line_block_builder lb;
    lb.add_file_segment(static_cast<uint32_t>(line_ + 1), static_cast<uint32_t>(strs.size() - 1));
    size_t at = 0;
    for (size_t i = 0; i < line_at_.size(); i++) {
      size_t end = i + 1 < line_at_.size() ? line_at_[i + 1].first : code_.size();
      if (end > at) lb.add_code(static_cast<uint32_t>(end - at), line_at_[i].second);
      at = end;
    }
    const char *lmsg = nullptr;
    unsigned char *block = lb.finish(&lmsg);
    if (block) program_attach_line_block(p, block);
    free_string(pname);
    for (char *s : strs) free_string(s);
    for (char *s : vnames) free_string(s);
    for (auto &f : functions_) free_string(f.name);
    functions_.clear();
    return p;
  }

 private:
  struct fixup {
    size_t pos;
    std::string label;
    bool forward;
    bool absolute;
  };
  void add_function(const char *fn, int nargs, int nlocals, uint16_t mods, uint32_t address, int ri) {
    compiler_function_piece cf{};
    cf.name = make_shared_string(fn);
    cf.type = 1;
    cf.address = address;
    cf.argument_type_start = -1;
    runtime_function_t rf{};
    rf.def.num_arg = static_cast<uint8_t>(nargs);
    rf.def.num_local = static_cast<uint8_t>(nlocals);
    rf.def.f_index = static_cast<uint16_t>(functions_.size());
    if (ri < 0) {
      ri = static_cast<int>(runtime_.size());
      runtime_.push_back(rf);
      flags_.push_back(mods);
      rnames_.push_back(fn);
    } else {  // an inherited function redefined
      runtime_[ri] = rf;
      flags_[ri] = mods;
    }
    cf.runtime_index = static_cast<uint16_t>(ri);
    functions_.push_back(cf);
  }
  int find_runtime(const char *fn) const {
    for (size_t i = 0; i < rnames_.size(); i++)
      if (rnames_[i] == fn) return static_cast<int>(i);
    return -1;
  }
  void mark_line() {
    if (line_at_.empty() || line_at_.back().second != line_) line_at_.push_back({code_.size(), line_});
  }

  std::string name_;
  std::vector<unsigned char> code_;
  std::map<std::string, size_t> labels_;
  std::vector<fixup> fixups_;
  std::vector<std::string> strings_;
  std::vector<compiler_function_piece> functions_;
  std::vector<runtime_function_t> runtime_;
  std::vector<uint16_t> flags_;
  std::vector<std::string> rnames_;
  std::vector<inherit_piece> inherits_;
  std::vector<class_def_t> classes_;
  std::vector<class_member_entry_t> members_;
  std::vector<std::pair<size_t, int>> line_at_;
  int num_vars_ = 0, num_vars_total_ = 0;
  int line_ = 1;
};

// An object of program `p` (takes its own program reference), named,
// listed and in the object table, as loading leaves it.
inline object_t *make_object(const char *name, program_t *p) {
  object_t *ob = get_empty_object(p->num_variables_total);
  set_object_name(ob, name);
  ob->prog = p;
  reference_prog(p, "test");
  ob->uid = ob->euid = add_uid("Test");  // may load and clone
  add_to_obj_list(ob);
  enter_object_hash(ob);
  return ob;
}

// Destructs an object the way destruction leaves the record (short of the
// calls into Marl code); the record goes at complete_destructions().
inline void destruct_test_object(object_t *ob) {
  remove_object_hash(ob);
  remove_from_obj_list(ob);
  add_to_destruct_list(ob);
  ob->flags |= O_DESTRUCTED;
}
