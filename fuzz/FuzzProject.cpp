// The project loader: any .phj file loads (or fails with an error), sorts
// and saves.
#include "FuzzSupport.h"
#include "IDEProject.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = fuzz::WriteInput("phj", data, size);
  TProject project;
  try {
    project.LoadFromFile(path);
    project.Save();
  } catch (const std::exception&) {
  }
  return 0;
}
