// slot_marks.h — which slots of the connection table may need a look.
//
// Owns: two bit sets over slot numbers, and the table's own instance.
//
// The command rotation (command_turns.h) and the wait set (comm.cpp) visit
// slots of the connection table on every backend pass.  Visiting all of
// them made a pass cost time in proportion to the connections held, idle
// or not; instead they visit only marked slots.  Marks are a superset of
// the slots that have something to do, so the result is that of visiting
// every slot: a visit to a slot with nothing to do does nothing (beyond
// moving the rotation's position, which the search accounts for).
//
//   busy   the slot may hold waiting output or a complete command.  Set
//          whenever output is queued for the slot's connection, input is
//          read for it, or a connection is put in it; cleared only by the
//          rotation, when a visit finds neither.
//   dirty  the slot's wait interest may have changed since the wait set
//          last set it.  Set with every busy mark and by every rotation
//          visit; cleared by the wait set as it visits the slot.
//
// Contract for the connection layer: a slot whose live connection has
// out_count > 0 or C_COMMAND_READY set is always busy.  Nothing here calls
// Marl code or raises; memory comes from xalloc.
#pragma once

#include <cstdint>

struct interactive_t;

class slot_marks {
 public:
  slot_marks() = default;
  ~slot_marks();
  slot_marks(const slot_marks &) = delete;
  slot_marks &operator=(const slot_marks &) = delete;

  // Covers slots [0, slots); new slots start unmarked.  Never shrinks
  // except through clear_all().
  void resize(int slots);
  // Forgets every mark and the size.
  void clear_all();
  int size() const { return size_; }

  // Marks `slot` busy and dirty; a slot out of range is ignored.
  void mark(int slot);
  void set_dirty(int slot);
  void clear_busy(int slot);
  bool busy(int slot) const;
  bool dirty(int slot) const;

  // The rotation's search: going down from `pos` (pos itself first, then
  // pos - 1, ..., 0, then size - 1, ...), the number of steps to the first
  // busy slot, if that is fewer than `limit`; otherwise -1.
  int steps_to_busy_down(int pos, int limit) const;

  // Visits, in increasing order, every slot that is busy or dirty, clearing
  // its dirty mark just before `visit(slot)`.  Marks set during a visit are
  // seen when they fall on a later slot, and otherwise stay for next time.
  template <class Visit>
  void visit_marked(Visit visit);

 private:
  // The highest busy slot at or below `pos`, or -1.
  int highest_busy_at_or_below(int pos) const;

  uint64_t *busy_ = nullptr;
  uint64_t *dirty_ = nullptr;
  int words_ = 0;
  int size_ = 0;
};

template <class Visit>
void slot_marks::visit_marked(Visit visit) {
  for (int w = 0; w < words_; w++) {
    uint64_t from = ~uint64_t{0};  // the bits of this word still to look at
    for (;;) {
      uint64_t todo = (busy_[w] | dirty_[w]) & from;
      if (!todo) break;
      int b = __builtin_ctzll(todo);
      from = b == 63 ? 0 : ~uint64_t{0} << (b + 1);
      dirty_[w] &= ~(uint64_t{1} << b);
      visit(w * 64 + b);
      if (w >= words_) return;  // cleared by the visit
    }
  }
}

// The live connection table's marks (comm.cpp sizes them with the table).
extern slot_marks user_slot_marks;

// Marks the slot `ip` sits in (interactive_t::slot) in user_slot_marks.
// Harmless for a record that is in no table: it marks at most a slot that
// then has nothing to do.
void mark_connection(const interactive_t *ip);
