// Any text as a PHP file of the code intelligence: parsed, its index
// extracted and put into an index beside a small fixture, its syntax
// errors collected, then definitions, symbols, completion and parameter
// hints asked at offsets through it, and its usages looked up.
#include <cstdint>

#include "CodeQueries.h"
#include "SymbolExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TPhpParser parser;
  static TProjectIndex index;
  static const bool fixture = [] {
    const QByteArray lib =
        "<?php\nnamespace L;\nclass A { public function m(): static {} public ?A $p; }\n"
        "class B extends A {}\nfunction f(A $a): B {}\n";
    index.Put(
        std::make_shared<TFileIndex>(ExtractFileIndex(parser.Parse(lib), lib, QStringLiteral("/lib.php"))));
    return true;
  }();
  (void)fixture;
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  const TPhpTree tree = parser.Parse(text);
  auto file = std::make_shared<TFileIndex>(ExtractFileIndex(tree, text, QStringLiteral("/input.php")));
  index.Put(file);
  (void)CollectSyntaxErrors(tree.Root(), text, 50);
  const TCodeQueries queries(index);
  const TCodeDocument doc{tree, text, QStringLiteral("/input.php")};
  const uint32_t step = std::max<uint32_t>(1, uint32_t(size / 24));
  for (uint32_t offset = 0; offset <= size; offset += step) {
    (void)queries.DefinitionAt(doc, offset);
    (void)queries.CompleteAt(doc, offset, 50);
    (void)queries.ParamHintAt(doc, offset);
    for (const TSymbolRef& ref : queries.SymbolsAt(doc, offset)) (void)index.Usages(ref);
  }
  for (int i = 0; i < int(file->Symbols.size()) && i < 20; ++i) (void)index.Usages(TSymbolRef{file, i});
  return 0;
}
