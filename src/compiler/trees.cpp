// trees.cpp — allocation of parse tree nodes.
#include "compiler/trees.h"

#include <cstring>

#include "compiler/lex.h"
#include "driver/xalloc.h"

namespace {

constexpr int NODES_PER_BLOCK = 256;

struct node_block {
  node_block *next;
  int used;
  parse_node nodes[NODES_PER_BLOCK];
};
// Blocks in use; the first one is being filled.  Spare blocks are kept for
// the next compile up to a small number.
node_block *blocks = nullptr;
node_block *spare = nullptr;

}  // namespace

parse_node *new_node_no_line(uint16_t kind) {
  if (!blocks || blocks->used == NODES_PER_BLOCK) {
    node_block *b = spare;
    if (b) {
      spare = b->next;
    } else {
      b = static_cast<node_block *>(xalloc(sizeof(node_block)));
    }
    b->used = 0;
    b->next = blocks;
    blocks = b;
  }
  parse_node *n = &blocks->nodes[blocks->used++];
  memset(n, 0, sizeof(*n));
  n->kind = kind;
  return n;
}

parse_node *new_node(uint16_t kind) {
  parse_node *n = new_node_no_line(kind);
  n->line = static_cast<int16_t>(current_line + current_line_base);
  return n;
}

void release_tree_blocks() {
  int kept = 0;
  while (blocks) {
    node_block *n = blocks->next;
    if (kept < 4) {
      blocks->next = spare;
      spare = blocks;
      kept++;
    } else {
      xfree(blocks);
    }
    blocks = n;
  }
}
