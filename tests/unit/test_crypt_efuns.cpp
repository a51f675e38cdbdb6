// crypt and oldcrypt: round trips with drawn and given salts, and salts the
// system refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "efun_call.h"

using namespace efun_test;

namespace {

bool modern(const std::string &h) { return h.rfind("$y$", 0) == 0 || h.rfind("$6$", 0) == 0; }

}  // namespace

TEST(Crypt, DrawnSaltIsModernAndFreshEachCall) {
  for (arg salt : {arg(0), arg(""), arg("x")}) {
    std::string a = str("crypt", {"secret", salt});
    std::string b = str("crypt", {"secret", salt});
    EXPECT_TRUE(modern(a)) << a;
    EXPECT_NE(a, b);
    // The hash is its own salt: it verifies, and a wrong password does not.
    EXPECT_EQ(str("crypt", {"secret", a}), a);
    EXPECT_NE(str("crypt", {"Secret", a}), a);
  }
}

TEST(Crypt, GivenSaltIsPassedUnchanged) {
  std::string des = str("crypt", {"secret", "ab"});
  EXPECT_EQ(des.size(), 13u);
  EXPECT_EQ(des.substr(0, 2), "ab");
  EXPECT_EQ(str("crypt", {"secret", des}), des);  // old DES hashes still verify
  EXPECT_EQ(str("crypt", {"secret", "abXYZ"}), des);
  std::string sha = str("crypt", {"secret", "$6$saltsalt$"});
  EXPECT_EQ(sha.rfind("$6$saltsalt$", 0), 0u);
  EXPECT_EQ(str("crypt", {"secret", sha}), sha);
}

TEST(Crypt, RefusedSaltNeverMatchesAHash) {
  EXPECT_EQ(str("crypt", {"secret", "!!"}), "*0");
  EXPECT_EQ(str("crypt", {"secret", "*0"}), "*1");
  EXPECT_EQ(str("crypt", {"secret", "$y$"}), "*0");
  EXPECT_EQ(str("oldcrypt", {"secret", "!!"}), "*0");
}

TEST(Crypt, OldcryptKeepsTwoCharacterSalts) {
  std::string given = str("oldcrypt", {"secret", "abXYZ"});
  EXPECT_EQ(given, str("crypt", {"secret", "ab"}));
  std::string drawn = str("oldcrypt", {"secret", 0});
  ASSERT_EQ(drawn.size(), 13u);
  const char *alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ./";
  EXPECT_NE(std::strchr(alphabet, drawn[0]), nullptr);
  EXPECT_NE(std::strchr(alphabet, drawn[1]), nullptr);
  EXPECT_EQ(str("oldcrypt", {"secret", drawn}), drawn);
}
