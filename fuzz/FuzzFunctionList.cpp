// The function list: any file loads, and every declaration answers its
// name lookups.
#include "FunctionDefs.h"
#include "FuzzSupport.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = fuzz::WriteInput("txt", data, size);
  TFunctionDeclList list;
  try {
    list.LoadFromFile(path);
  } catch (const std::exception&) {
    return 0;
  }
  for (int i = 0; i < list.Count() && i < 64; ++i) (void)list.FindByName(list.Items(i)->Name);
  return 0;
}
