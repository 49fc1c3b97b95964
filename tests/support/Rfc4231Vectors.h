// The known answers of HMAC-SHA256 from RFC 4231 (test cases 1 to 4, 6 and
// 7; case 5 is a truncated output), shared by the session secret's tests
// of both sides.
#pragma once

#include <string>
#include <vector>

namespace rfc4231 {

struct Case {
  const char* name;  // a test name: letters and digits only
  std::string key;
  std::string message;
  const char* digest;  // lower-case hexadecimal
};

inline std::string Counting(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += static_cast<char>(i);
  return out;
}

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Case1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Case2ShortKey", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"Case3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"Case4", Counting(1, 25), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"Case6KeyLongerThanABlock", std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"Case7KeyAndDataLongerThanABlock", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  return cases;
}

}  // namespace rfc4231
