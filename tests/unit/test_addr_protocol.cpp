// The driver's half of the address server protocol: request bytes, reply
// checking, reply framing, and the round-robin host-name cache.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/addr_client.h"
#include "values/stralloc.h"

namespace {

TEST(AddrRequest, EncodesTypeLengthKindAndText) {
  char buf[64];
  size_t n = addr_encode_request("127.0.0.1", addr_request_kind("127.0.0.1"), buf, sizeof buf);
  ASSERT_EQ(n, 22u);
  int32_t w[3];
  std::memcpy(w, buf, 12);
  EXPECT_EQ(w[0], 2);
  EXPECT_EQ(w[1], 4 + 9 + 1);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(std::memcmp(buf + 12, "127.0.0.1", 10), 0);  // with its NUL

  n = addr_encode_request("localhost", addr_request_kind("localhost"), buf, sizeof buf);
  ASSERT_EQ(n, 22u);
  std::memcpy(w, buf, 12);
  EXPECT_EQ(w[2], 1);

  // Host byte order, spelled out for this (little-endian) host.
  const unsigned char want[] = {2, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 'a', 0};
  ASSERT_EQ(addr_encode_request("a", 1, buf, sizeof buf), sizeof want);
  EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);

  EXPECT_EQ(addr_encode_request("localhost", 1, buf, 21), 0u);  // one byte short
  EXPECT_EQ(addr_request_kind(""), ADDR_KIND_NAME);
  EXPECT_EQ(addr_request_kind("9lives.example"), ADDR_KIND_ADDRESS);
}

TEST(AddrRequest, DottedAddressesAndSafeTexts) {
  uint32_t a = 0;
  EXPECT_TRUE(addr_parse_dotted("127.0.0.1", &a));
  EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
  EXPECT_TRUE(addr_parse_dotted("255.255.255.255", &a));
  EXPECT_EQ(a, 0xffffffffu);
  for (const char *bad : {"", "127.1", "1.2.3", "1.2.3.4.5", "256.1.1.1", "0x7f.0.0.1", "1.2.3.4 ", "host"})
    EXPECT_FALSE(addr_parse_dotted(bad)) << bad;

  EXPECT_TRUE(addr_query_is_safe("example.org"));
  for (const char *bad : {"", "a b", "a\nb", "a\rb", "a\tb", "a\x7f"})
    EXPECT_FALSE(addr_query_is_safe(bad)) << bad;
}

TEST(AddrReply, ValidAndInvalidReplies) {
  struct row {
    const char *text;
    bool ok;
    const char *query;
    const char *answer;
    bool is_address;
  };
  const row rows[] = {
      {"127.0.0.1 localhost\n", true, "127.0.0.1", "localhost", true},
      {"127.0.0.1 0\n", true, "127.0.0.1", "0", true},
      {"localhost 127.0.0.1\n", true, "localhost", "127.0.0.1", false},
      {"localhost 127.0.0.1", true, "localhost", "127.0.0.1", false},  // a name reply needs no newline
      {"nowhere.invalid 0\n", true, "nowhere.invalid", "0", false},
      {"a b c\n", true, "a", "b c", false},           // cut at the first space only
      {"10.0.0.1 host\nrest", true, "10.0.0.1", "host", true},  // the answer ends at the newline
      {" 0\n", true, "", "0", false},
      {"127.0.0.1 localhost", false, nullptr, nullptr, false},  // an address reply needs its newline
      {"nospace\n", false, nullptr, nullptr, false},
      {"", false, nullptr, nullptr, false},
      {"1.2.3 host\n", false, nullptr, nullptr, false},       // not a dotted address
      {"1.2.3.256 host\n", false, nullptr, nullptr, false},
      {"9lives.example 1.2.3.4\n", false, nullptr, nullptr, false},  // digit first, not an address
      {"127.0.0.1\n localhost\n", false, nullptr, nullptr, false},
  };
  for (const row &r : rows) {
    char buf[128];
    size_t len = std::strlen(r.text);
    std::memcpy(buf, r.text, len);
    addr_reply rep{};
    bool ok = addr_parse_reply(buf, len, &rep);
    EXPECT_EQ(ok, r.ok) << r.text;
    if (!ok || !r.ok) continue;
    EXPECT_STREQ(rep.query, r.query) << r.text;
    EXPECT_STREQ(rep.answer, r.answer) << r.text;
    EXPECT_EQ(rep.is_address, r.is_address) << r.text;
  }
}

std::vector<std::string> lines_of(addr_reply_reader &rd, const std::string &chunk) {
  std::vector<std::string> out;
  rd.push(chunk.data(), chunk.size());
  size_t len;
  while (char *line = rd.next_line(&len)) {
    EXPECT_EQ(std::strlen(line), len);
    out.emplace_back(line, len);
  }
  return out;
}

TEST(AddrReply, ReaderFramesCoalescedSplitAndOverlongReplies) {
  addr_reply_reader rd;
  // Two replies in one read: both come out.
  EXPECT_EQ(lines_of(rd, "a 1.1.1.1\n127.0.0.1 localhost\n"),
            (std::vector<std::string>{"a 1.1.1.1\n", "127.0.0.1 localhost\n"}));
  // A reply split over three reads comes out once, whole.
  EXPECT_TRUE(lines_of(rd, "127.0").empty());
  EXPECT_TRUE(lines_of(rd, ".0.1 local").empty());
  EXPECT_EQ(lines_of(rd, "host\nb 0"), (std::vector<std::string>{"127.0.0.1 localhost\n"}));
  EXPECT_EQ(lines_of(rd, "\n"), (std::vector<std::string>{"b 0\n"}));
  // An overlong line is dropped up to its newline; the stream stays in step.
  std::string big(ADDR_REPLY_LINE_MAX + 50, 'x');
  EXPECT_TRUE(lines_of(rd, big).empty());
  EXPECT_EQ(lines_of(rd, "yy\nc 0\n"), (std::vector<std::string>{"c 0\n"}));
  // The longest line that fits still passes.
  std::string fits(ADDR_REPLY_LINE_MAX - 1, 'z');
  fits += '\n';
  EXPECT_EQ(lines_of(rd, fits), (std::vector<std::string>{fits}));
  rd.reset();
  EXPECT_EQ(lines_of(rd, "d 0\n"), (std::vector<std::string>{"d 0\n"}));
}

class IpCache : public ::testing::Test {
 protected:
  void SetUp() override { clear_ip_table(); }
  void TearDown() override { clear_ip_table(); }
};

TEST_F(IpCache, RoundRobinOverwritesOldestAndReleasesItsName) {
  EXPECT_EQ(query_ip_cache(0), nullptr);  // unused entries hold no address
  char *first = make_shared_string("host0.example");  // our own reference
  for (uint32_t i = 0; i < IPSIZE; i++) {
    std::string name = "host" + std::to_string(i) + ".example";
    add_ip_entry(htonl(0x0a000000 + i), name.c_str());
  }
  EXPECT_EQ(ipcur, 0);
  EXPECT_EQ(COUNTED_REFS(first), 2u);
  EXPECT_EQ(query_ip_cache(htonl(0x0a000000)), first);  // the shared copy

  // Already cached: nothing changes.
  add_ip_entry(htonl(0x0a000005), "other.example");
  EXPECT_EQ(ipcur, 0);
  EXPECT_STREQ(query_ip_cache(htonl(0x0a000005)), "host5.example");

  // The 201st address takes entry 0 and releases host0's name.
  add_ip_entry(htonl(0x0b000000), "new.example");
  EXPECT_EQ(ipcur, 1);
  EXPECT_EQ(query_ip_cache(htonl(0x0a000000)), nullptr);
  EXPECT_STREQ(query_ip_cache(htonl(0x0b000000)), "new.example");
  EXPECT_EQ(COUNTED_REFS(first), 1u);
  EXPECT_STREQ(query_ip_cache(htonl(0x0a000001)), "host1.example");
  free_string(first);
}

}  // namespace
