// Unit tests of the loader's pieces that Marl code cannot reach directly:
// the file-route legality of names and the user id records.
#include <gtest/gtest.h>

#include <cstring>

#include "objects/simulate.h"
#include "objects/uids.h"

TEST(Loader, LegalObjectPaths) {
  struct {
    const char *path;
    bool legal;
  } cases[] = {
      {"obj/thing.c", true},
      {"a/b/c.c", true},
      {"...c", true},        // merely begins with dots
      {"a/...c", true},
      {".hidden/x.c", true},
      {"a/.", true},         // "." at the very end
      {".", true},
      {"../x.c", false},
      {"a/../x.c", false},
      {"a/..", false},
      {"./x.c", false},
      {"a/./x.c", false},
      {"/x.c", false},       // absolute
      {"a#1.c", false},      // clone names never come from files
      {"a/b#c/d.c", false},
  };
  for (const auto &c : cases) EXPECT_EQ(legal_object_path(c.path), c.legal) << c.path;
  EXPECT_FALSE(legal_object_path(nullptr));
}

TEST(Loader, OneUidRecordPerName) {
  userid_t *a = add_uid("unit_alice");
  userid_t *b = add_uid("unit_bob");
  EXPECT_NE(a, b);
  char copy[] = "unit_alice";
  EXPECT_EQ(add_uid(copy), a);
  EXPECT_STREQ(a->name, "unit_alice");
  int n = num_uids();
  add_uid("unit_alice");
  EXPECT_EQ(num_uids(), n);
}

TEST(Loader, VitalUidsAreRenamedInPlace) {
  userid_t *root = set_root_uid("unit_root");
  EXPECT_EQ(root_uid, root);
  // A later call renames the same record: every holder sees the new name.
  EXPECT_EQ(set_root_uid("unit_root2"), root);
  EXPECT_STREQ(root->name, "unit_root2");
  EXPECT_EQ(add_uid("unit_root2"), root);
  // The old name is a record of its own again when asked for.
  EXPECT_NE(add_uid("unit_root"), root);
}
