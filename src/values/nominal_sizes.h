// nominal_sizes.h — the record sizes that reports show.
//
// Status reports, memory totals and limits quote the sizes of the original
// 32-bit record layout.  They are fixed here, once, and never derived from
// sizeof(): the host's records are larger, but what a world's administrator
// reads (and what save files and limits are tuned by) stays the same.
#pragma once

namespace nominal {

constexpr int SVALUE = 8;
constexpr int STRING_MALLOC_HEADER = 4;
constexpr int STRING_SHARED_HEADER = 8;
constexpr int STRING_CHAIN_HEAD = 4;
constexpr int ARRAY_HEADER = 12;           // + SVALUE per element
constexpr int CLASS_HEADER = 12;           // + SVALUE per member
constexpr int BUFFER_HEADER = 8;           // + one byte per element
constexpr int MAPPING_HEADER = 24;
constexpr int MAPPING_CHAIN_HEAD = 4;
constexpr int MAPPING_NODE = 20;
constexpr int CALL_OUT = 28;
constexpr int INTERACTIVE = 6348;
// The object record without its variables (ref/flags word, 12 words of
// names, times and links, the light word, 7 more pointers, the statistics
// pair), followed by at least one value slot.
constexpr int OBJECT_HEADER = 92;
constexpr int OBJ_TABLE_HEAD = 4;           // one chain head of the object name table
constexpr int OBJ_TABLE_PER_OBJECT = 100;   // what the table report charges per entry

constexpr int array_size(int n) { return ARRAY_HEADER + SVALUE * n; }
constexpr int object_size(int num_vars) { return OBJECT_HEADER + SVALUE * (num_vars > 0 ? num_vars : 1); }

}  // namespace nominal
