// The INI store: parse any file, read every section and key, change one and
// write it back.
#include "FuzzSupport.h"
#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = fuzz::WriteInput("ini", data, size);
  TIniFile ini(path, TIniFile::Buffered);
  for (const QString& section : ini.ReadSections()) {
    for (const auto& [key, value] : ini.ReadSectionValues(section)) {
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadString(section, key, value);
    }
  }
  try {
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value"));
    ini.Flush();
  } catch (const std::exception&) {
  }
  return 0;
}
