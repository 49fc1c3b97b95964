// The desktop loader: any .dsk file gives bounded values and the tool
// windows, and saves.
#include "FuzzSupport.h"
#include "IDEDesktop.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnsureApplication();
  const QString path = fuzz::WriteInput("dsk", data, size);
  TIDEDesktop desktop;
  try {
    desktop.Load(path, nullptr);
    desktop.Save();
  } catch (const std::exception&) {
  }
  if (desktop.Width < 0 || desktop.Height < 0 || desktop.Width > (1 << 15) || desktop.Height > (1 << 15))
    std::abort();
  return 0;
}
