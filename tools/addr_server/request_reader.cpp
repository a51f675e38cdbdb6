// request_reader.cpp — request framing.  See request_reader.h.
#include "request_reader.h"

#include <cstring>

namespace addr_server {

// Cuts a byte stream that arrives in pieces of any size into messages. The loop completes the
// 8-byte header, checks its length, then consumes the body; finish_body turns a full lookup into a
// request and counts other types as skipped. Progress lives in the members, so a call can stop
// mid-header or mid-body and the next resumes there.
bool request_reader::feed(const char *data, size_t len, std::vector<request> &out, std::string &why) {
  while (len > 0) {
    if (!in_body_) {
      size_t take = std::min(len, sizeof header_ - header_have_);
      std::memcpy(header_ + header_have_, data, take);
      header_have_ += take;
      data += take;
      len -= take;
      if (header_have_ < sizeof header_) return true;
      int32_t length;
      std::memcpy(&type_, header_, 4);
      std::memcpy(&length, header_ + 4, 4);
      header_have_ = 0;
      // Check the announced length before buffering a single byte of it.
      if (type_ == MSG_NAMEBYIP) {
        // The minimum of 5 is the kind plus a NUL, an empty text; the maximum is 4 + 1024 + 1 =
        // 1029.
        if (length < 5 || static_cast<size_t>(length) > 4 + MAX_TEXT + 1) {
          why = "bad lookup length " + std::to_string(length);
          return false;
        }
      } else if (length < 0 || static_cast<size_t>(length) > MAX_SKIP) {
        why = "bad length " + std::to_string(length) + " for message type " + std::to_string(type_);
        return false;
      }
      body_len_ = static_cast<uint32_t>(length);
      body_have_ = 0;
      body_.clear();
      in_body_ = true;
    }
    // Reached even with `len` at 0 after a header, so a message of length 0 completes in this
    // call.
    size_t take = std::min<size_t>(len, body_len_ - body_have_);
    if (type_ == MSG_NAMEBYIP) body_.append(data, take);
    body_have_ += static_cast<uint32_t>(take);
    data += take;
    len -= take;
    if (body_have_ == body_len_) {
      in_body_ = false;
      if (!finish_body(out, why)) return false;
    }
  }
  return true;
}

bool request_reader::finish_body(std::vector<request> &out, std::string &why) {
  if (type_ != MSG_NAMEBYIP) {
    skipped++;
    skipped_type = type_;
    return true;
  }
  int32_t kind;
  std::memcpy(&kind, body_.data(), 4);
  if (kind != 0 && kind != 1) {
    why = "bad lookup kind " + std::to_string(kind);
    return false;
  }
  // The text fills the rest of the body and ends with its only NUL.
  const char *text = body_.data() + 4;
  // Cannot wrap, as feed() admits no lookup body under 5 bytes; a body of 9 gives 4.
  size_t text_len = body_.size() - 4 - 1;
  if (body_.back() != '\0' || std::memchr(text, '\0', text_len) != nullptr) {
    why = "lookup text not terminated where its length says";
    return false;
  }
  out.push_back(request{kind, std::string(text, text_len)});
  return true;
}

}  // namespace addr_server
