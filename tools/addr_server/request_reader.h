// request_reader.h — frames the byte stream from one driver into requests.
//
// The stream is untrusted: lengths are checked before anything is buffered,
// nothing is read past what a header announced, and a malformed message
// makes the whole connection garbage (the caller closes it), since after a
// bad length there is no telling where the next message starts.
//
// Message: [type][length][body of `length` bytes], integers 32-bit in host
// byte order.  Type 2 (name or address lookup) has the body
// [kind][text NUL]; other types are skipped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace addr_server {

constexpr int32_t MSG_NAMEBYIP = 2;
constexpr size_t MAX_TEXT = 1024;          // longest lookup text accepted
constexpr size_t MAX_SKIP = 64 * 1024;     // longest message of another type

struct request {
  int32_t kind;      // 0: address to name, 1: name to address
  std::string text;  // no NUL inside
};

class request_reader {
 public:
  // Parses `len` more bytes.  Complete lookups are appended to `out`;
  // messages of other types are skipped and counted in `skipped` (with the
  // type of the last one in `skipped_type`).  Returns false when the stream
  // is malformed, with the reason in `why`; the reader must not be fed again.
  bool feed(const char *data, size_t len, std::vector<request> &out, std::string &why);

  int skipped = 0;
  int32_t skipped_type = 0;

 private:
  bool finish_body(std::vector<request> &out, std::string &why);

  unsigned char header_[8];
  size_t header_have_ = 0;
  bool in_body_ = false;
  int32_t type_ = 0;
  uint32_t body_len_ = 0;
  uint32_t body_have_ = 0;  // bytes of the body read (kept or skipped)
  std::string body_;        // kept body of a lookup
};

}  // namespace addr_server
