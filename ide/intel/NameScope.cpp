#include "NameScope.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include "CodeModel.h"
#include "PhpTree.h"

namespace {

// The text of a name node without blanks or comments between its parts.
QString NameText(TSNode node, const QByteArray& text) {
  QString name = phptree::Text(node, text);
  if (name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\t')))
    name.remove(QLatin1Char(' '))
        .remove(QLatin1Char('\n'))
        .remove(QLatin1Char('\t'))
        .remove(QLatin1Char('\r'));
  return name;
}

QString Join(const QString& prefix, const QString& name) {
  if (prefix.isEmpty()) return name;
  return prefix + QLatin1Char('\\') + name;
}

// "function" or "const" of a use declaration or clause; Class otherwise.
TUseImport::Kind UseKindOf(TSNode node, TUseImport::Kind inherited) {
  const TSNode type = phptree::Field(node, TPhpGrammar::Get().FType);
  if (ts_node_is_null(type)) return inherited;
  const char* word = ts_node_type(type);
  if (qstrcmp(word, "function") == 0) return TUseImport::Function;
  if (qstrcmp(word, "const") == 0) return TUseImport::Constant;
  return inherited;
}

void AddImport(TNameScope& scope, TUseImport::Kind kind, const QString& fqn, const QString& alias,
               QList<TUseImport>* imports) {
  if (fqn.isEmpty() || alias.isEmpty()) return;
  switch (kind) {
    case TUseImport::Class: scope.Classes.insert(alias.toLower(), fqn); break;
    case TUseImport::Function: scope.Functions.insert(alias.toLower(), fqn); break;
    case TUseImport::Constant: scope.Constants.insert(alias, fqn); break;
  }
  if (imports) imports->append(TUseImport{kind, alias, fqn});
}

void AddClause(TNameScope& scope, TSNode clause, const QString& prefix, TUseImport::Kind kind,
               const QByteArray& text, QList<TUseImport>* imports) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  TSNode nameNode{};
  const uint32_t n = ts_node_named_child_count(clause);
  for (uint32_t i = 0; i < n; ++i) {
    const TSNode child = ts_node_named_child(clause, i);
    const TSSymbol s = ts_node_symbol(child);
    if ((s == g.Name || s == g.QualifiedName || s == g.NamespaceName) && ts_node_is_null(nameNode)) {
      nameNode = child;
      break;
    }
  }
  if (ts_node_is_null(nameNode)) return;
  QString fqn = NameText(nameNode, text);
  while (fqn.startsWith(QLatin1Char('\\'))) fqn.remove(0, 1);
  fqn = Join(prefix, fqn);
  const TSNode aliasNode = phptree::Field(clause, g.FAlias);
  const QString alias = ts_node_is_null(aliasNode) ? fqn.mid(fqn.lastIndexOf(QLatin1Char('\\')) + 1)
                                                   : NameText(aliasNode, text);
  AddImport(scope, UseKindOf(clause, kind), fqn, alias, imports);
}

const QSet<QString>& BuiltinTypeWords() {
  static const QSet<QString> words = {
      QStringLiteral("int"),
      QStringLiteral("integer"),
      QStringLiteral("float"),
      QStringLiteral("double"),
      QStringLiteral("string"),
      QStringLiteral("bool"),
      QStringLiteral("boolean"),
      QStringLiteral("array"),
      QStringLiteral("mixed"),
      QStringLiteral("void"),
      QStringLiteral("null"),
      QStringLiteral("callable"),
      QStringLiteral("iterable"),
      QStringLiteral("object"),
      QStringLiteral("false"),
      QStringLiteral("true"),
      QStringLiteral("never"),
      QStringLiteral("resource"),
      QStringLiteral("self"),
      QStringLiteral("static"),
      QStringLiteral("parent"),
      QStringLiteral("$this"),
      QStringLiteral("scalar"),
      QStringLiteral("numeric"),
      QStringLiteral("list"),
      QStringLiteral("class-string"),
      QStringLiteral("non-empty-string"),
      QStringLiteral("positive-int"),
      QStringLiteral("negative-int"),
      QStringLiteral("non-empty-array"),
      QStringLiteral("array-key"),
      QStringLiteral("callable-string"),
      QStringLiteral("non-empty-list"),
  };
  return words;
}

}  // namespace

bool IsBuiltinTypeWord(const QString& lowerWord) { return BuiltinTypeWords().contains(lowerWord); }

bool IsRelativeClassWord(const QString& lowerWord) {
  return lowerWord == QLatin1String("self") || lowerWord == QLatin1String("static") ||
         lowerWord == QLatin1String("parent");
}

QString TNameScope::Qualify(const QString& shortName) const { return Join(Namespace, shortName); }

QString TNameScope::ResolveClass(const QString& written) const {
  if (written.isEmpty()) return written;
  if (written.startsWith(QLatin1Char('\\'))) return written.mid(1);
  const qsizetype slash = written.indexOf(QLatin1Char('\\'));
  if (slash < 0) {
    const QString lower = written.toLower();
    if (IsRelativeClassWord(lower)) return lower;
    const auto it = Classes.constFind(lower);
    return it != Classes.constEnd() ? *it : Qualify(written);
  }
  const QString first = written.left(slash);
  if (first.compare(QLatin1String("namespace"), Qt::CaseInsensitive) == 0)
    return Qualify(written.mid(slash + 1));
  const auto it = Classes.constFind(first.toLower());
  if (it != Classes.constEnd()) return *it + written.mid(slash);
  return Qualify(written);
}

QString TNameScope::ResolveFunction(const QString& written, bool* fallback) const {
  *fallback = false;
  if (written.startsWith(QLatin1Char('\\'))) return written.mid(1);
  if (written.contains(QLatin1Char('\\'))) return ResolveClass(written);
  const auto it = Functions.constFind(written.toLower());
  if (it != Functions.constEnd()) return *it;
  *fallback = !Namespace.isEmpty();
  return Qualify(written);
}

QString TNameScope::ResolveConstant(const QString& written, bool* fallback) const {
  *fallback = false;
  if (written.startsWith(QLatin1Char('\\'))) return written.mid(1);
  if (written.contains(QLatin1Char('\\'))) return ResolveClass(written);
  const auto it = Constants.constFind(written);
  if (it != Constants.constEnd()) return *it;
  *fallback = !Namespace.isEmpty();
  return Qualify(written);
}

void AddUseDeclaration(TNameScope& scope, TSNode declaration, const QByteArray& text,
                       QList<TUseImport>* imports) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  const TUseImport::Kind kind = UseKindOf(declaration, TUseImport::Class);
  QString prefix;
  const uint32_t n = ts_node_named_child_count(declaration);
  for (uint32_t i = 0; i < n; ++i) {
    const TSNode child = ts_node_named_child(declaration, i);
    const TSSymbol s = ts_node_symbol(child);
    if (s == g.NamespaceName || s == g.QualifiedName || s == g.Name) {
      // The prefix of a grouped use: use A\B\{C, D};
      prefix = NameText(child, text);
      while (prefix.startsWith(QLatin1Char('\\'))) prefix.remove(0, 1);
    } else if (s == g.NamespaceUseClause) {
      AddClause(scope, child, QString(), kind, text, imports);
    } else if (s == g.NamespaceUseGroup) {
      const uint32_t m = ts_node_named_child_count(child);
      for (uint32_t j = 0; j < m; ++j) {
        const TSNode clause = ts_node_named_child(child, j);
        if (ts_node_symbol(clause) == g.NamespaceUseClause)
          AddClause(scope, clause, prefix, kind, text, imports);
      }
    }
  }
}

TNameScope NameScopeAt(TSNode root, const QByteArray& text, uint32_t offset) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  TNameScope scope;
  TSNode container = root;
  for (;;) {
    bool descended = false;
    const uint32_t n = ts_node_named_child_count(container);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(container, i);
      if (ts_node_start_byte(child) > offset) break;
      const TSSymbol s = ts_node_symbol(child);
      if (s == g.NamespaceDefinition) {
        const TSNode name = phptree::Field(child, g.FName);
        const TSNode body = phptree::Field(child, g.FBody);
        scope = TNameScope();
        scope.Namespace = ts_node_is_null(name) ? QString() : NameText(name, text);
        if (!ts_node_is_null(body) && ts_node_start_byte(body) <= offset &&
            offset <= ts_node_end_byte(body)) {
          container = body;
          descended = true;
          break;
        }
        if (!ts_node_is_null(body)) scope = TNameScope();  // a braced namespace ended before the offset
      } else if (s == g.NamespaceUseDeclaration) {
        AddUseDeclaration(scope, child, text);
      }
    }
    if (!descended) break;
  }
  return scope;
}
