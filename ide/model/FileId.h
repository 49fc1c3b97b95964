// An open file's identity: given by the list of open files when the file
// joins it and never given again, so that a file opened later is another
// file, even where the allocator puts it at the address of one closed
// before. The empty identity names no file.
#pragma once

#include <cstdint>

struct TFileId {
  std::uint64_t Value = 0;
  explicit operator bool() const { return Value != 0; }
  friend bool operator==(TFileId, TFileId) = default;
};
