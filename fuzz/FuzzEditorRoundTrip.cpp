// The editor's load and save: every byte of any file comes back unchanged.
#include "FuzzSupport.h"
#include "SyntaxMemo.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnsureApplication();
  static TSyntaxMemo* editor = new TSyntaxMemo(nullptr);
  const QString path = fuzz::WriteInput("php", data, size);
  editor->Document().LoadFromFile(path);
  const QString saved = fuzz::InputPath("saved.php");
  editor->Document().SaveToFile(saved);
  QFile file(saved);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  const QByteArray back = file.readAll();
  if (std::size_t(back.size()) != size || (size && std::memcmp(back.constData(), data, size) != 0))
    std::abort();
  return 0;
}
