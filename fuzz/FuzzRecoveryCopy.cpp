// Recovery copies read back at start-up: any bytes either are no copy or
// give a copy that encodes to the same copy again.
#include <cstdint>
#include <cstdlib>

#include "RecoveryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TRecoveryCopy copy;
  if (!TRecoveryStore::Decode(bytes, copy)) return 0;
  TRecoveryCopy again;
  if (!TRecoveryStore::Decode(TRecoveryStore::Encode(copy), again) || again.FileName != copy.FileName ||
      again.IsNew != copy.IsNew || again.Text != copy.Text)
    std::abort();
  return 0;
}
