// The IDE's reading of the monitor's lines: any byte stream splits into
// lines, and every field of a line reads as the controller reads it.
#include "Protocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  proto::LineSplitter splitter;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // In two pieces, as a socket may deliver them.
  splitter.append(bytes.substr(0, size / 2));
  splitter.append(bytes.substr(size / 2));
  std::string line;
  while (splitter.next(line)) {
    proto::unescapeInPlace(line);
    std::size_t pos = 5;
    for (int i = 0; i < 4 && pos < line.size(); ++i) {
      const std::string field = proto::nextField(line, pos);
      (void)proto::parseDecimal(field);
      (void)proto::parseHex(field);
    }
    (void)proto::restOfLine(line, pos);
    (void)proto::unescapeCommand(proto::escapeForSend(line));
  }
  return 0;
}
