// Both lexers over any text: the whole text is styled by each.
#include "FuzzSupport.h"
#include "SyntaxMemo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnsureApplication();
  static TSyntaxMemo* editor = new TSyntaxMemo(nullptr);
  editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(size),
                        reinterpret_cast<const char*>(data));
  for (int parser : {1, 2}) {  // parsePHP, parseHTML
    editor->SetActiveParser(parser);
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    for (int offset = 0; offset < editor->length(); offset += 97) (void)editor->TokenKindAt(offset);
  }
  return 0;
}
