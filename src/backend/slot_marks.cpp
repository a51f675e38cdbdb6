// slot_marks.cpp — the bit sets of slot_marks.h.
#include "backend/slot_marks.h"

#include <cstring>

#include "backend/interactive.h"
#include "driver/xalloc.h"

// Keeps two parallel bit arrays in 64-bit words, with slot n at bit n & 63 of word n >> 6. Growing
// keeps the old marks, and the range checks against the size keep every access inside the
// allocated words. Clearing busy leaves dirty set, so the two marks end independently. The
// rotation's search skips 64 idle slots per test.
slot_marks user_slot_marks;

slot_marks::~slot_marks() { clear_all(); }

void slot_marks::resize(int slots) {
  if (slots <= size_) return;
  int words = (slots + 63) / 64;
  // Growth within the last word needs no clearing: slots past the old size could never be marked,
  // so their bits are still 0.
  if (words > words_) {
    busy_ = static_cast<uint64_t *>(xrealloc(busy_, sizeof(uint64_t) * static_cast<size_t>(words)));
    dirty_ = static_cast<uint64_t *>(xrealloc(dirty_, sizeof(uint64_t) * static_cast<size_t>(words)));
    std::memset(busy_ + words_, 0, sizeof(uint64_t) * static_cast<size_t>(words - words_));
    std::memset(dirty_ + words_, 0, sizeof(uint64_t) * static_cast<size_t>(words - words_));
    words_ = words;
  }
  size_ = slots;
}

void slot_marks::clear_all() {
  xfree(busy_);
  xfree(dirty_);
  busy_ = dirty_ = nullptr;
  words_ = size_ = 0;
}

void slot_marks::mark(int slot) {
  if (slot < 0 || slot >= size_) return;
  uint64_t bit = uint64_t{1} << (slot & 63);
  busy_[slot >> 6] |= bit;
  dirty_[slot >> 6] |= bit;
}

void slot_marks::set_dirty(int slot) {
  if (slot < 0 || slot >= size_) return;
  dirty_[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void slot_marks::clear_busy(int slot) {
  if (slot < 0 || slot >= size_) return;
  busy_[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
}

bool slot_marks::busy(int slot) const {
  return slot >= 0 && slot < size_ && (busy_[slot >> 6] >> (slot & 63) & 1);
}

bool slot_marks::dirty(int slot) const {
  return slot >= 0 && slot < size_ && (dirty_[slot >> 6] >> (slot & 63) & 1);
}

int slot_marks::highest_busy_at_or_below(int pos) const {
  if (pos >= size_) pos = size_ - 1;
  if (pos < 0) return -1;
  int w = pos >> 6;
  int b = pos & 63;
  // Drops the slots above pos: pos 70 gives word 1, bit 6, and keeps bits 0 to 6. Bit 63 is
  // handled apart because shifting by 64 is undefined.
  uint64_t bits = busy_[w] & (b == 63 ? ~uint64_t{0} : (uint64_t{1} << (b + 1)) - 1);
  for (;;) {
    if (bits) return w * 64 + 63 - __builtin_clzll(bits);
    if (--w < 0) return -1;
    bits = busy_[w];
  }
}

int slot_marks::steps_to_busy_down(int pos, int limit) const {
  if (size_ <= 0 || pos < 0 || pos >= size_ || limit <= 0) return -1;
  int steps;
  int s = highest_busy_at_or_below(pos);
  if (s >= 0) {
    steps = pos - s;
  } else {
    // None at or below: wrap to the top; any busy slot there is above pos.
    s = highest_busy_at_or_below(size_ - 1);
    if (s < 0) return -1;
    // With size 10, pos 2 and slot 8 busy, the walk 2, 1, 0, 9, 8 takes 2 + 10 - 8 = 4 steps.
    steps = pos + size_ - s;
  }
  return steps < limit ? steps : -1;
}

void mark_connection(const interactive_t *ip) {
  if (ip) user_slot_marks.mark(ip->slot);
}
