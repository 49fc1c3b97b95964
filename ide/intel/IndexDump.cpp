// kestrin_index_dump: what the index finds in PHP files, one definition a
// line ("path<TAB>kind<TAB>fqn<TAB>line", lines 1-based), for comparing
// with other parsers; or one file's syntax tree.
//
//   kestrin_index_dump FILE...        the definitions of the files
//   kestrin_index_dump --list LIST    of the files named in LIST, one a line
//   kestrin_index_dump --tree FILE    the syntax tree
//   kestrin_index_dump --refs FILE    the references
//
// A file that cannot be read is reported on stderr and the exit code is 1.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "CodeModel.h"
#include "PhpTree.h"
#include "SymbolExtractor.h"

namespace {

bool Read(const QString& path, QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
  }
  text = file.readAll();
  return true;
}

const char* ReferenceKindWord(TReference::Kind kind) {
  switch (kind) {
    case TReference::ClassName: return "class";
    case TReference::FunctionCall: return "function";
    case TReference::ConstantName: return "constant";
    case TReference::MethodCall: return "method";
    case TReference::PropertyAccess: return "property";
    case TReference::ClassConstant: return "classconst";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QTextStream out(stdout);
  TPhpParser parser;
  if (args.size() == 2 && (args[0] == QLatin1String("--tree") || args[0] == QLatin1String("--refs"))) {
    QByteArray text;
    if (!Read(args[1], text)) return 1;
    const TPhpTree tree = parser.Parse(text);
    if (args[0] == QLatin1String("--tree")) {
      char* s = ts_node_string(tree.Root());
      out << s << "\n";
      free(s);
      return 0;
    }
    const TFileIndex index = ExtractFileIndex(tree, text, args[1]);
    for (const TReference& r : index.References)
      out << ReferenceKindWord(r.RefKind) << '\t' << r.Name << '\t' << r.Receiver << '\t' << (r.Line + 1)
          << (r.Fallback ? "\tfallback" : "") << '\n';
    return 0;
  }
  QStringList files;
  if (args.size() == 2 && args[0] == QLatin1String("--list")) {
    QByteArray list;
    if (!Read(args[1], list)) return 1;
    for (const QByteArray& line : list.split('\n'))
      if (!line.isEmpty()) files << QString::fromUtf8(line);
  } else {
    files = args;
  }
  int status = 0;
  for (const QString& path : files) {
    QByteArray text;
    if (!Read(path, text)) {
      status = 1;
      continue;
    }
    const TPhpTree tree = parser.Parse(text);
    const TFileIndex index = ExtractFileIndex(tree, text, path);
    for (const TSymbol& s : index.Symbols) {
      out << path << '\t' << SymbolKindWord(s.Kind) << '\t' << s.Fqn << '\t' << (s.Line + 1) << '\n';
    }
  }
  return status;
}
