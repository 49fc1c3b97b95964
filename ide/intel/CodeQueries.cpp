#include "CodeQueries.h"

#include <QSet>

#include "NameScope.h"
#include "SymbolExtractor.h"

namespace {

using namespace phptree;

// Chains deeper than this are not followed (and recursion through
// assignments like $a = $b; $b = $a ends).
constexpr int kMaxDepth = 12;

bool IsNameNode(const TPhpGrammar& g, TSNode node) {
  if (ts_node_is_null(node)) return false;
  const TSSymbol s = ts_node_symbol(node);
  return s == g.Name || s == g.QualifiedName || s == g.RelativeName;
}

bool IsFunctionLike(const TPhpGrammar& g, TSNode node) {
  if (ts_node_is_null(node)) return false;
  const TSSymbol s = ts_node_symbol(node);
  return s == g.FunctionDefinition || s == g.MethodDeclaration || s == g.AnonymousFunction ||
         s == g.ArrowFunction;
}

bool IsClassLikeNode(const TPhpGrammar& g, TSNode node) {
  if (ts_node_is_null(node)) return false;
  const TSSymbol s = ts_node_symbol(node);
  return s == g.ClassDeclaration || s == g.InterfaceDeclaration || s == g.TraitDeclaration ||
         s == g.EnumDeclaration || s == g.AnonymousClass;
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) >= 0x80);
}

QString JoinTypes(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  QStringList parts = a.split(QLatin1Char('|'));
  for (const QString& p : b.split(QLatin1Char('|')))
    if (!parts.contains(p)) parts << p;
  return parts.join(QLatin1Char('|'));
}

QString ClassType(const QString& fqn) { return fqn.isEmpty() ? QString() : QLatin1Char('\\') + fqn; }

TCompletionItem::Kind ItemKindOf(TSymbolKind kind) {
  switch (kind) {
    case TSymbolKind::Class: return TCompletionItem::Class;
    case TSymbolKind::Interface: return TCompletionItem::Interface;
    case TSymbolKind::Trait: return TCompletionItem::Trait;
    case TSymbolKind::Enum: return TCompletionItem::Enum;
    case TSymbolKind::Function: return TCompletionItem::Function;
    case TSymbolKind::Method: return TCompletionItem::Method;
    case TSymbolKind::Property: return TCompletionItem::Property;
    case TSymbolKind::EnumCase:
    case TSymbolKind::ClassConstant:
    case TSymbolKind::Constant: return TCompletionItem::Constant;
  }
  return TCompletionItem::Function;
}

// The node of a kind around node (node itself included), or null.
TSNode Enclosing(TSNode node, bool (*test)(const TPhpGrammar&, TSNode)) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  for (TSNode n = node; !ts_node_is_null(n); n = ts_node_parent(n))
    if (test(g, n)) return n;
  return TSNode{};
}

}  // namespace

QString TCodeQueries::LabelOf(const TSymbol& symbol) {
  switch (symbol.Kind) {
    case TSymbolKind::Function:
    case TSymbolKind::Method: return symbol.Fqn + symbol.Signature;
    case TSymbolKind::Property:
      return symbol.Fqn + (symbol.Type.isEmpty() ? QString() : QStringLiteral(": ") + symbol.Type);
    case TSymbolKind::Constant:
    case TSymbolKind::ClassConstant:
    case TSymbolKind::EnumCase: return symbol.Fqn + symbol.Signature;
    default: return QString::fromLatin1(SymbolKindWord(symbol.Kind)) + QLatin1Char(' ') + symbol.Fqn;
  }
}

TCodeLocation TCodeQueries::LocationOf(const TSymbolRef& ref) {
  const TSymbol& s = ref.Symbol();
  return TCodeLocation{ref.File->Path, s.Line, s.Column, LabelOf(s)};
}

// ---- types -------------------------------------------------------------------

QString TCodeQueries::TypeOf(const TCodeDocument& doc, TSNode expression) const {
  return TypeOf(doc, expression, 0);
}

QString TCodeQueries::EnclosingClass(const TCodeDocument& doc, TSNode node, bool parent) const {
  const TPhpGrammar& g = TPhpGrammar::Get();
  const TSNode cls = Enclosing(node, IsClassLikeNode);
  if (ts_node_is_null(cls)) return QString();
  if (parent) {
    const TSNode base = ChildOfKind(cls, g.BaseClause);
    if (ts_node_is_null(base) || ts_node_named_child_count(base) == 0) return QString();
    const TNameScope scope = NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(cls));
    return scope.ResolveClass(Text(ts_node_named_child(base, 0), doc.Text).trimmed());
  }
  const TSNode name = Field(cls, g.FName);
  if (ts_node_is_null(name)) return QString();
  const TNameScope scope = NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(cls));
  return scope.Qualify(Text(name, doc.Text));
}

// The class a name node names at its place (self, static and parent
// resolved); empty for a word that is no class.
QString TCodeQueries::ClassNameAt(const TCodeDocument& doc, TSNode nameNode) const {
  const QString written = Text(nameNode, doc.Text).simplified().remove(QLatin1Char(' '));
  const QString lower = written.toLower();
  if (lower == QLatin1String("self") || lower == QLatin1String("static"))
    return EnclosingClass(doc, nameNode);
  if (lower == QLatin1String("parent")) return EnclosingClass(doc, nameNode, true);
  if (IsBuiltinTypeWord(lower)) return QString();
  return NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(nameNode)).ResolveClass(written);
}

QList<TSymbolRef> TCodeQueries::MembersOfType(const QString& type, const QString& name,
                                              TMemberKind kind) const {
  QList<TSymbolRef> found;
  for (const QString& cls : ClassesOfType(type))
    for (const TSymbolRef& ref : index_.FindMember(cls, name, kind))
      if (!found.contains(ref)) found << ref;
  return found;
}

QString TCodeQueries::MemberType(const QString& type, const QString& name, TMemberKind kind) const {
  QString result;
  for (const TSymbolRef& ref : MembersOfType(type, name, kind)) {
    const TSymbol& s = ref.Symbol();
    if (s.Kind == TSymbolKind::EnumCase) {
      result = JoinTypes(result, ClassType(s.Fqn.left(s.Fqn.indexOf(QLatin1String("::")))));
      continue;
    }
    QString memberType = s.Type;
    // static and $this: the receiver's class.
    if (memberType.split(QLatin1Char('|')).contains(QLatin1String("static"))) {
      QStringList parts = memberType.split(QLatin1Char('|'));
      parts.removeAll(QStringLiteral("static"));
      memberType = JoinTypes(parts.join(QLatin1Char('|')), type);
    }
    result = JoinTypes(result, memberType);
  }
  return result;
}

QString TCodeQueries::TypeOf(const TCodeDocument& doc, TSNode node, int depth) const {
  if (ts_node_is_null(node) || depth > kMaxDepth) return QString();
  const TPhpGrammar& g = TPhpGrammar::Get();
  const TSSymbol s = ts_node_symbol(node);
  if (s == g.VariableName) {
    if (Text(node, doc.Text) == QLatin1String("$this")) return ClassType(EnclosingClass(doc, node));
    return VariableType(doc, node, depth + 1);
  }
  if (s == g.ObjectCreationExpression) {
    const TSNode cls = ts_node_named_child(node, 0);
    if (!ts_node_is_null(cls) && IsNameNode(g, cls)) return ClassType(ClassNameAt(doc, cls));
    return QString();
  }
  if (s == g.ParenthesizedExpression || s == g.CloneExpression)
    return TypeOf(doc, ts_node_named_child(node, 0), depth + 1);
  if (s == g.AssignmentExpression) return TypeOf(doc, Field(node, g.FRight), depth + 1);
  if (s == g.MemberCallExpression || s == g.NullsafeMemberCallExpression || s == g.MemberAccessExpression ||
      s == g.NullsafeMemberAccessExpression) {
    const TSNode name = Field(node, g.FName);
    if (!Is(name, g.Name)) return QString();
    const QString receiver = TypeOf(doc, Field(node, g.FObject), depth + 1);
    const bool call = s == g.MemberCallExpression || s == g.NullsafeMemberCallExpression;
    return MemberType(receiver, Text(name, doc.Text), call ? TMemberKind::Method : TMemberKind::Property);
  }
  if (s == g.ScopedCallExpression || s == g.ScopedPropertyAccessExpression) {
    const TSNode scope = Field(node, g.FScope);
    const QString receiver = IsNameNode(g, scope) || Is(scope, g.RelativeScope)
                                 ? ClassType(ClassNameAt(doc, scope))
                                 : TypeOf(doc, scope, depth + 1);
    const TSNode name = Field(node, g.FName);
    if (s == g.ScopedCallExpression)
      return Is(name, g.Name) ? MemberType(receiver, Text(name, doc.Text), TMemberKind::Method) : QString();
    return Is(name, g.VariableName) ? MemberType(receiver, Text(name, doc.Text).mid(1), TMemberKind::Property)
                                    : QString();
  }
  if (s == g.ClassConstantAccessExpression) {
    const uint32_t n = ts_node_named_child_count(node);
    if (n < 2) return QString();
    const TSNode scope = ts_node_named_child(node, 0);
    const TSNode name = ts_node_named_child(node, n - 1);
    const QString receiver = IsNameNode(g, scope) || Is(scope, g.RelativeScope)
                                 ? ClassType(ClassNameAt(doc, scope))
                                 : TypeOf(doc, scope, depth + 1);
    return MemberType(receiver, Text(name, doc.Text), TMemberKind::Constant);
  }
  if (s == g.FunctionCallExpression) {
    const TSNode function = Field(node, g.FFunction);
    if (ts_node_is_null(function) || !IsNameNode(g, function)) return QString();
    const QList<TSymbolRef> found = FindGlobal(doc, function, true);
    QString type;
    for (const TSymbolRef& ref : found) type = JoinTypes(type, ref.Symbol().Type);
    return type;
  }
  if (s == g.SubscriptExpression) {
    const QString array = TypeOf(doc, ts_node_named_child(node, 0), depth + 1);
    QString type;
    for (const QString& cls : ElementClassesOfType(array)) type = JoinTypes(type, ClassType(cls));
    return type;
  }
  if (s == g.ConditionalExpression) {
    const uint32_t n = ts_node_named_child_count(node);
    return n >= 2 ? JoinTypes(TypeOf(doc, ts_node_named_child(node, n - 2), depth + 1),
                              TypeOf(doc, ts_node_named_child(node, n - 1), depth + 1))
                  : QString();
  }
  if (s == g.BinaryExpression) {
    const TSNode op = Field(node, g.FOperator);
    if (!ts_node_is_null(op) && qstrcmp(ts_node_type(op), "??") == 0)
      return JoinTypes(TypeOf(doc, Field(node, g.FLeft), depth + 1),
                       TypeOf(doc, Field(node, g.FRight), depth + 1));
  }
  return QString();
}

namespace {

// The doc comment just before a node (or its statement), empty when none.
QString DocBefore(TSNode node, const QByteArray& text) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  for (TSNode n = node; !ts_node_is_null(n); n = ts_node_parent(n)) {
    const TSNode prev = ts_node_prev_named_sibling(n);
    if (!ts_node_is_null(prev) && ts_node_symbol(prev) == g.Comment) return phptree::Text(prev, text);
    const TSSymbol s = ts_node_symbol(n);
    if (s == g.ExpressionStatement || s == g.CompoundStatement || IsFunctionLike(g, n)) break;
  }
  return QString();
}

// The instanceof checks that hold where node stands: an if's condition
// around it (for its body) and assert()s above it in its scope.
void InstanceofNarrowing(TSNode condition, const QString& var, const QByteArray& text, QStringList& classes,
                         QList<TSNode>& nameNodes) {
  const TPhpGrammar& g = TPhpGrammar::Get();
  if (ts_node_is_null(condition)) return;
  const TSSymbol s = ts_node_symbol(condition);
  if (s == g.ParenthesizedExpression)
    return InstanceofNarrowing(ts_node_named_child(condition, 0), var, text, classes, nameNodes);
  if (s != g.BinaryExpression) return;
  const TSNode op = Field(condition, g.FOperator);
  if (ts_node_is_null(op)) return;
  if (ts_node_symbol(op) == g.InstanceofKeyword) {
    const TSNode left = Field(condition, g.FLeft);
    const TSNode right = Field(condition, g.FRight);
    if (Is(left, g.VariableName) && phptree::Text(left, text) == var && IsNameNode(g, right))
      nameNodes << right;
    return;
  }
  const char* word = ts_node_type(op);
  if (qstrcmp(word, "&&") == 0 || qstrcmp(word, "and") == 0) {
    InstanceofNarrowing(Field(condition, g.FLeft), var, text, classes, nameNodes);
    InstanceofNarrowing(Field(condition, g.FRight), var, text, classes, nameNodes);
  }
}

}  // namespace

QString TCodeQueries::VariableType(const TCodeDocument& doc, TSNode variable, int depth) const {
  const TPhpGrammar& g = TPhpGrammar::Get();
  const QString var = Text(variable, doc.Text);
  const uint32_t at = ts_node_start_byte(variable);

  // instanceof around the variable wins.
  for (TSNode n = variable, child = variable; !ts_node_is_null(n); child = n, n = ts_node_parent(n)) {
    if (IsFunctionLike(g, n) && ts_node_symbol(n) != g.ArrowFunction) break;
    if (ts_node_symbol(n) == g.IfStatement || ts_node_symbol(n) == g.WhileStatement) {
      const TSNode condition = Field(n, g.FCondition);
      const TSNode body = Field(n, g.FBody);
      if (!ts_node_is_null(body) && ts_node_eq(body, child)) {
        QStringList classes;
        QList<TSNode> names;
        InstanceofNarrowing(condition, var, doc.Text, classes, names);
        QString type;
        for (const TSNode name : names) type = JoinTypes(type, ClassType(ClassNameAt(doc, name)));
        if (!type.isEmpty()) return type;
      }
    }
  }

  // The scope: the function-like around the variable (an arrow function
  // sees its outer scope), or the file.
  TSNode scope = ts_node_parent(variable);
  while (!ts_node_is_null(scope) && (!IsFunctionLike(g, scope) || ts_node_symbol(scope) == g.ArrowFunction))
    scope = ts_node_parent(scope);
  if (ts_node_is_null(scope)) scope = doc.Tree.Root();

  QString type;
  uint32_t typeAt = 0;  // where the type was last set
  if (IsFunctionLike(g, scope)) {
    const QString doc_ = DocBefore(scope, doc.Text);
    const TSNode params = Field(scope, g.FParameters);
    const uint32_t n = ts_node_named_child_count(params);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode param = ts_node_named_child(params, i);
      TSNode name = Field(param, g.FName);
      if (!ts_node_is_null(name) && ts_node_symbol(name) != g.VariableName)
        name = ChildOfKind(name, g.VariableName);
      if (ts_node_is_null(name) || Text(name, doc.Text) != var) continue;
      const TSNode typeNode = Field(param, g.FType);
      const TNameScope names = NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(param));
      const QString self = EnclosingClass(doc, param);
      const QString parent = EnclosingClass(doc, param, true);
      if (!ts_node_is_null(typeNode))
        type = ResolveTypeText(Text(typeNode, doc.Text).simplified(), names, self, parent);
      if (ClassesOfType(type).isEmpty() && ElementClassesOfType(type).isEmpty()) {
        const QString documented = DocTagType(doc_, QStringLiteral("@param"), var);
        if (!documented.isEmpty()) type = ResolveTypeText(documented, names, self, parent);
      }
      typeAt = ts_node_start_byte(param);
    }
  }

  // Assignments, foreach bindings, catches and @var comments above it, in
  // this scope (not in functions inside it); the last one counts.
  std::function<void(TSNode)> walk = [&](TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (ts_node_start_byte(child) >= at) break;
      const TSSymbol s = ts_node_symbol(child);
      if (IsFunctionLike(g, child) && s != g.ArrowFunction) continue;
      if (IsClassLikeNode(g, child)) continue;
      if (s == g.AssignmentExpression) {
        const TSNode left = Field(child, g.FLeft);
        if (Is(left, g.VariableName) && Text(left, doc.Text) == var && ts_node_end_byte(child) <= at) {
          const QString assigned = TypeOf(doc, Field(child, g.FRight), depth + 1);
          if (!assigned.isEmpty() || ts_node_start_byte(child) > typeAt) {
            type = assigned;
            typeAt = ts_node_start_byte(child);
          }
          // /** @var X $v */ above the assignment.
          const QString comment = DocBefore(child, doc.Text);
          const QString documented = DocTagType(comment, QStringLiteral("@var"), var);
          if (!documented.isEmpty() && ClassesOfType(type).isEmpty())
            type =
                ResolveTypeText(documented, NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(child)),
                                EnclosingClass(doc, child), EnclosingClass(doc, child, true));
        }
      } else if (s == g.Comment) {
        const QString comment = Text(child, doc.Text);
        if (comment.startsWith(QLatin1String("/**")) && comment.contains(var)) {
          const QString documented = DocTagType(comment, QStringLiteral("@var"), var);
          if (!documented.isEmpty()) {
            type =
                ResolveTypeText(documented, NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(child)),
                                EnclosingClass(doc, child), EnclosingClass(doc, child, true));
            typeAt = ts_node_start_byte(child);
          }
        }
      } else if (s == g.ForeachStatement) {
        // foreach ($items as $item) / ($items as $key => $item)
        const uint32_t m = ts_node_named_child_count(child);
        if (m >= 2) {
          const TSNode source = ts_node_named_child(child, 0);
          TSNode binding = ts_node_named_child(child, 1);
          if (Is(binding, Kind("pair")))
            binding = ts_node_named_child(binding, ts_node_named_child_count(binding) - 1);
          if (Is(binding, Kind("by_ref"))) binding = ts_node_named_child(binding, 0);
          if (Is(binding, g.VariableName) && Text(binding, doc.Text) == var &&
              ts_node_end_byte(binding) <= at) {
            QString element;
            for (const QString& cls : ElementClassesOfType(TypeOf(doc, source, depth + 1)))
              element = JoinTypes(element, ClassType(cls));
            type = element;
            typeAt = ts_node_start_byte(child);
          }
        }
      } else if (s == g.CatchClause) {
        const TSNode name = Field(child, g.FName);
        if (Is(name, g.VariableName) && Text(name, doc.Text) == var) {
          const TSNode types = Field(child, g.FType);
          QString caught;
          const uint32_t m = ts_node_is_null(types) ? 0 : ts_node_named_child_count(types);
          for (uint32_t j = 0; j < m; ++j) {
            const TSNode t = ts_node_named_child(types, j);
            const TSNode cls = Is(t, g.NamedType) ? ts_node_named_child(t, 0) : t;
            if (!ts_node_is_null(cls) && IsNameNode(g, cls))
              caught = JoinTypes(caught, ClassType(ClassNameAt(doc, cls)));
          }
          type = caught;
          typeAt = ts_node_start_byte(child);
        }
      } else if (s == g.FunctionCallExpression) {
        // assert($v instanceof X);
        const TSNode function = Field(child, g.FFunction);
        if (Is(function, g.Name) &&
            Text(function, doc.Text).compare(QLatin1String("assert"), Qt::CaseInsensitive) == 0) {
          const TSNode args = Field(child, g.FArguments);
          const TSNode first = ts_node_is_null(args) ? TSNode{} : ChildOfKind(args, g.Argument);
          if (!ts_node_is_null(first)) {
            QStringList classes;
            QList<TSNode> names;
            InstanceofNarrowing(ts_node_named_child(first, 0), var, doc.Text, classes, names);
            QString asserted;
            for (const TSNode name : names) asserted = JoinTypes(asserted, ClassType(ClassNameAt(doc, name)));
            if (!asserted.isEmpty()) {
              type = asserted;
              typeAt = ts_node_start_byte(child);
            }
          }
        }
      }
      walk(child);
    }
  };
  walk(IsFunctionLike(g, scope) ? Field(scope, g.FBody) : scope);
  return type;
}

TSSymbol TCodeQueries::Kind(const char* name) {
  return ts_language_symbol_for_name(tree_sitter_php(), name, uint32_t(qstrlen(name)), true);
}

// ---- definitions -----------------------------------------------------------------

QList<TSymbolRef> TCodeQueries::ResolveName(const TCodeDocument& doc, TSNode node) const {
  const TPhpGrammar& g = TPhpGrammar::Get();
  QList<TSymbolRef> found;
  if (ts_node_is_null(node)) return found;
  // A name's part: take the whole qualified name.
  TSNode parent = ts_node_parent(node);
  if (Is(node, g.Name) && (Is(parent, g.QualifiedName) || Is(parent, g.NamespaceName))) {
    if (Is(parent, g.NamespaceName)) {
      const TSNode grand = ts_node_parent(parent);
      if (Is(grand, g.QualifiedName)) parent = grand;
    }
    node = parent;
    parent = ts_node_parent(node);
  }
  if (Is(node, g.VariableName) &&
      !(Is(parent, g.ScopedPropertyAccessExpression) && ts_node_eq(Field(parent, g.FName), node)))
    return found;
  if (ts_node_is_null(parent)) return found;  // the file itself: no name
  const TSSymbol p = ts_node_symbol(parent);

  // Declarations: the name of what is declared there.
  auto declared = [&]() -> QList<TSymbolRef> {
    const TFileIndexPtr file = index_.File(doc.Path);
    QList<TSymbolRef> self;
    if (!file) return self;
    const int offset = int(ts_node_start_byte(node));
    for (int i = 0; i < int(file->Symbols.size()); ++i)
      if (file->Symbols[size_t(i)].NameOffset == offset) self << TSymbolRef{file, i};
    return self;
  };
  if ((p == g.ClassDeclaration || p == g.InterfaceDeclaration || p == g.TraitDeclaration ||
       p == g.EnumDeclaration || p == g.FunctionDefinition || p == g.MethodDeclaration || p == g.EnumCase ||
       p == g.ConstElement) &&
      Is(node, g.Name))
    return declared();
  if (Is(node, g.VariableName) && (p == g.PropertyElement || p == g.PropertyPromotionParameter))
    return declared();

  // Members.
  if ((p == g.MemberCallExpression || p == g.NullsafeMemberCallExpression || p == g.MemberAccessExpression ||
       p == g.NullsafeMemberAccessExpression) &&
      ts_node_eq(Field(parent, g.FName), node)) {
    const QString receiver = TypeOf(doc, Field(parent, g.FObject));
    const bool call = p == g.MemberCallExpression || p == g.NullsafeMemberCallExpression;
    return MembersOfType(receiver, Text(node, doc.Text), call ? TMemberKind::Method : TMemberKind::Property);
  }
  if ((p == g.ScopedCallExpression || p == g.ScopedPropertyAccessExpression) &&
      ts_node_eq(Field(parent, g.FName), node)) {
    const TSNode scope = Field(parent, g.FScope);
    const QString receiver = IsNameNode(g, scope) || Is(scope, g.RelativeScope)
                                 ? ClassType(ClassNameAt(doc, scope))
                                 : TypeOf(doc, scope);
    if (p == g.ScopedCallExpression)
      return MembersOfType(receiver, Text(node, doc.Text), TMemberKind::Method);
    return MembersOfType(receiver, Text(node, doc.Text).mid(1), TMemberKind::Property);
  }
  if (p == g.ClassConstantAccessExpression) {
    const uint32_t n = ts_node_named_child_count(parent);
    const TSNode scope = ts_node_named_child(parent, 0);
    if (n >= 2 && ts_node_eq(ts_node_named_child(parent, n - 1), node) && !ts_node_eq(scope, node)) {
      const QString receiver = IsNameNode(g, scope) || Is(scope, g.RelativeScope)
                                   ? ClassType(ClassNameAt(doc, scope))
                                   : TypeOf(doc, scope);
      const QString name = Text(node, doc.Text);
      if (name.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0) {
        for (const QString& cls : ClassesOfType(receiver)) found << index_.FindClass(cls);
        return found;
      }
      return MembersOfType(receiver, name, TMemberKind::Constant);
    }
  }

  // Functions and constants.
  if (p == g.FunctionCallExpression && ts_node_eq(Field(parent, g.FFunction), node))
    return FindGlobal(doc, node, true);
  if (p == g.NamespaceUseClause) {
    // What a use clause imports: a class, or a function or constant by the
    // declaration's kind.
    TSNode decl = ts_node_parent(parent);
    if (Is(decl, g.NamespaceUseGroup)) decl = ts_node_parent(decl);
    const TSNode aliasNode = Field(parent, g.FAlias);
    if (!ts_node_is_null(aliasNode) && ts_node_eq(aliasNode, node)) node = ts_node_named_child(parent, 0);
    TNameScope scope;
    QList<TUseImport> imports;
    AddUseDeclaration(scope, decl, doc.Text, &imports);
    const QString written =
        Text(ts_node_named_child(parent, 0), doc.Text).simplified().remove(QLatin1Char(' '));
    for (const TUseImport& use : imports) {
      if (!use.Fqn.endsWith(written.startsWith(QLatin1Char('\\')) ? written.mid(1) : written,
                            Qt::CaseInsensitive))
        continue;
      if (use.ImportKind == TUseImport::Function) return index_.FindFunction(use.Fqn);
      if (use.ImportKind == TUseImport::Constant) return index_.FindConstant(use.Fqn);
      return index_.FindClass(use.Fqn);
    }
    return found;
  }

  // Class names.
  const bool classContext =
      p == g.ObjectCreationExpression || p == g.NamedType || p == g.BaseClause ||
      p == g.ClassInterfaceClause || p == g.UseDeclaration || p == g.Attribute || p == g.TypeList ||
      ((p == g.ScopedCallExpression || p == g.ScopedPropertyAccessExpression) &&
       ts_node_eq(Field(parent, g.FScope), node)) ||
      (p == g.ClassConstantAccessExpression && ts_node_eq(ts_node_named_child(parent, 0), node)) ||
      (p == g.BinaryExpression && ts_node_eq(Field(parent, g.FRight), node)) || Is(node, g.RelativeScope);
  if (classContext) {
    const QString cls = ClassNameAt(doc, node);
    return cls.isEmpty() ? found : index_.FindClass(cls);
  }
  // A bare name in an expression is a constant.
  if (IsNameNode(g, node)) return FindGlobal(doc, node, false);
  return found;
}

QList<TSymbolRef> TCodeQueries::FindGlobal(const TCodeDocument& doc, TSNode name, bool function) const {
  const TNameScope scope = NameScopeAt(doc.Tree.Root(), doc.Text, ts_node_start_byte(name));
  const QString written = Text(name, doc.Text).simplified().remove(QLatin1Char(' '));
  bool fallback = false;
  const QString fqn =
      function ? scope.ResolveFunction(written, &fallback) : scope.ResolveConstant(written, &fallback);
  auto find = [&](const QString& n) { return function ? index_.FindFunction(n) : index_.FindConstant(n); };
  QList<TSymbolRef> found = find(fqn);
  // Unqualified in a namespace: PHP tries the global name next.
  if (found.isEmpty() && fallback) found = find(fqn.mid(fqn.lastIndexOf(QLatin1Char('\\')) + 1));
  return found;
}

QList<TSymbolRef> TCodeQueries::SymbolsAt(const TCodeDocument& doc, uint32_t offset) const {
  if (doc.Tree.IsNull()) return {};
  return ResolveName(doc, NamedNodeAt(doc.Tree.Root(), offset));
}

std::optional<TCodeLocation> TCodeQueries::VariableDefinition(const TCodeDocument& doc,
                                                              TSNode variable) const {
  const TPhpGrammar& g = TPhpGrammar::Get();
  const QString var = Text(variable, doc.Text);
  if (var == QLatin1String("$this")) return std::nullopt;
  TSNode scope = ts_node_parent(variable);
  while (!ts_node_is_null(scope) && (!IsFunctionLike(g, scope) || ts_node_symbol(scope) == g.ArrowFunction))
    scope = ts_node_parent(scope);
  if (ts_node_is_null(scope)) scope = doc.Tree.Root();
  // The first variable_name of that name in the scope, parameters first.
  std::optional<TCodeLocation> first;
  std::function<void(TSNode)> walk = [&](TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n && !first; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (IsFunctionLike(g, child) && ts_node_symbol(child) != g.ArrowFunction && !ts_node_eq(child, scope))
        continue;
      if (IsClassLikeNode(g, child)) continue;
      if (Is(child, g.VariableName) && Text(child, doc.Text) == var) {
        const TSPoint at = ts_node_start_point(child);
        first = TCodeLocation{doc.Path, int(at.row), int(at.column), var};
        return;
      }
      walk(child);
    }
  };
  walk(scope);
  return first;
}

QList<TCodeLocation> TCodeQueries::DefinitionAt(const TCodeDocument& doc, uint32_t offset) const {
  QList<TCodeLocation> locations;
  if (doc.Tree.IsNull()) return locations;
  const TPhpGrammar& g = TPhpGrammar::Get();
  const TSNode node = NamedNodeAt(doc.Tree.Root(), offset);
  if (Is(node, g.Name) && Is(ts_node_parent(node), g.VariableName)) {
    const TSNode var = ts_node_parent(node);
    const TSNode parent = ts_node_parent(var);
    if (!(Is(parent, g.ScopedPropertyAccessExpression) && ts_node_eq(Field(parent, g.FName), var))) {
      if (auto at = VariableDefinition(doc, var)) locations << *at;
      return locations;
    }
    for (const TSymbolRef& ref : ResolveName(doc, var)) locations << LocationOf(ref);
    return locations;
  }
  for (const TSymbolRef& ref : ResolveName(doc, node)) locations << LocationOf(ref);
  return locations;
}

// ---- completion ------------------------------------------------------------------

TSNode TCodeQueries::ReceiverBefore(const TCodeDocument& doc, uint32_t operatorStart) const {
  // The largest expression that ends where the operator begins (blanks
  // between them skipped).
  uint32_t end = operatorStart;
  while (end > 0 && (doc.Text[end - 1] == ' ' || doc.Text[end - 1] == '\t' || doc.Text[end - 1] == '\n' ||
                     doc.Text[end - 1] == '\r'))
    --end;
  if (end == 0) return TSNode{};
  TSNode node = ts_node_named_descendant_for_byte_range(doc.Tree.Root(), end - 1, end - 1);
  TSNode best{};
  const TPhpGrammar& g = TPhpGrammar::Get();
  for (TSNode n = node; !ts_node_is_null(n); n = ts_node_parent(n)) {
    if (ts_node_end_byte(n) != end) {
      if (ts_node_end_byte(n) > end) break;
      continue;
    }
    const TSSymbol s = ts_node_symbol(n);
    if (s == g.Name && Is(ts_node_parent(n), g.VariableName)) continue;
    if (s == g.Error || s == g.ExpressionStatement || s == g.Program || s == g.CompoundStatement) break;
    best = n;
  }
  return best;
}

void TCodeQueries::AddMembers(TCompletion& completion, const QString& type, bool statics, const QString& from,
                              int limit) const {
  QSet<QString> seen;
  // What the code at the caret may reach: private members of its own
  // class, protected ones of its class's family, public ones of all.
  QSet<QString> family;
  if (!from.isEmpty()) {
    family.insert(from.toLower());
    for (const QString& c : index_.Ancestors(from)) family.insert(c.toLower());
  }
  for (const QString& cls : ClassesOfType(type)) {
    for (const TSymbolRef& ref : index_.Members(cls)) {
      const TSymbol& m = ref.Symbol();
      const QString owner = m.Fqn.left(m.Fqn.indexOf(QLatin1String("::"))).toLower();
      if ((m.Flags & sfPrivate) && owner != from.toLower()) continue;
      if ((m.Flags & sfProtected) && !family.contains(owner)) continue;
      const bool isStatic =
          (m.Flags & sfStatic) || m.Kind == TSymbolKind::ClassConstant || m.Kind == TSymbolKind::EnumCase;
      // After -> the instance's methods and properties; after :: the
      // static ones, the constants, and every method (parent::m()).
      if (!statics && (m.Kind == TSymbolKind::ClassConstant || m.Kind == TSymbolKind::EnumCase)) continue;
      if (!statics && (m.Flags & sfStatic)) continue;
      // A constructor is called by new, or as parent::__construct().
      if (!statics && m.Name.compare(QLatin1String("__construct"), Qt::CaseInsensitive) == 0) continue;
      if (statics && m.Kind == TSymbolKind::Property && !isStatic) continue;
      QString text = m.Name;
      if (statics && m.Kind == TSymbolKind::Property) text = QLatin1Char('$') + text;
      if (!text.startsWith(completion.Prefix, Qt::CaseInsensitive) || seen.contains(text)) continue;
      seen.insert(text);
      TCompletionItem item;
      item.ItemKind = ItemKindOf(m.Kind);
      item.Text = text;
      item.Detail = m.Kind == TSymbolKind::Method ? m.Signature + (m.Type.isEmpty() ? QString() : QString())
                    : m.Kind == TSymbolKind::Property ? m.Type
                                                      : m.Signature;
      item.Callable = m.Kind == TSymbolKind::Method;
      completion.Items << item;
      if (completion.Items.size() >= limit) return;
    }
  }
  if (statics && QStringLiteral("class").startsWith(completion.Prefix, Qt::CaseInsensitive) &&
      !type.isEmpty())
    completion.Items << TCompletionItem{TCompletionItem::Keyword, QStringLiteral("class"), QString(), false};
}

void TCodeQueries::AddVariables(TCompletion& completion, const TCodeDocument& doc, uint32_t offset) const {
  const TPhpGrammar& g = TPhpGrammar::Get();
  TSNode at = NamedNodeAt(doc.Tree.Root(), offset > 0 ? offset - 1 : 0);
  TSNode scope = at;
  while (!ts_node_is_null(scope) && (!IsFunctionLike(g, scope) || ts_node_symbol(scope) == g.ArrowFunction))
    scope = ts_node_parent(scope);
  if (ts_node_is_null(scope)) scope = doc.Tree.Root();
  QSet<QString> seen;
  const bool inClass = !ts_node_is_null(Enclosing(at, IsClassLikeNode)) && scope.id != doc.Tree.Root().id;
  QStringList names;
  if (inClass) names << QStringLiteral("$this");
  std::function<void(TSNode)> walk = [&](TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (ts_node_start_byte(child) >= offset) break;
      if (IsFunctionLike(g, child) && ts_node_symbol(child) != g.ArrowFunction && !ts_node_eq(child, scope)) {
        // A closure's parameters are its own; what it uses is outside too.
        continue;
      }
      if (IsClassLikeNode(g, child)) continue;
      if (Is(child, g.VariableName)) {
        const TSNode parent = ts_node_parent(child);
        const bool staticProperty =
            Is(parent, g.ScopedPropertyAccessExpression) && ts_node_eq(Field(parent, g.FName), child);
        // The name being typed is no variable yet.
        if (!staticProperty && ts_node_end_byte(child) < offset) names << Text(child, doc.Text);
        continue;
      }
      walk(child);
    }
  };
  walk(scope);
  if (ts_node_eq(scope, doc.Tree.Root()) || !IsFunctionLike(g, scope)) {
    for (const char* global : {"$_GET", "$_POST", "$_SERVER", "$_SESSION", "$_COOKIE", "$_FILES", "$_REQUEST",
                               "$_ENV", "$GLOBALS"})
      names << QString::fromLatin1(global);
  }
  const QString prefix = QLatin1Char('$') + completion.Prefix;
  for (const QString& name : names) {
    if (seen.contains(name) || !name.startsWith(prefix, Qt::CaseSensitive)) continue;
    seen.insert(name);
    completion.Items << TCompletionItem{TCompletionItem::Variable, name.mid(1), QString(), false};
  }
}

TCompletion TCodeQueries::CompleteAt(const TCodeDocument& doc, uint32_t offset, int limit) const {
  TCompletion completion;
  const QByteArray& text = doc.Text;
  if (offset > uint32_t(text.size())) offset = uint32_t(text.size());
  uint32_t start = offset;
  while (start > 0 && (IsWordByte(text[start - 1]) || text[start - 1] == '\\')) --start;
  completion.PrefixStart = int(start);
  const QString typed = QString::fromUtf8(text.constData() + start, offset - start);
  completion.Prefix = typed;
  if (doc.Tree.IsNull()) return completion;

  auto before = [&](uint32_t at, const char* op) {
    const uint32_t n = uint32_t(qstrlen(op));
    return at >= n && QByteArrayView(text.constData() + at - n, n) == QByteArrayView(op, n);
  };
  const QString from = EnclosingClass(doc, NamedNodeAt(doc.Tree.Root(), start));
  if (start > 0 && text[start - 1] == '$') {
    completion.At = TCompletion::Variables;
    AddVariables(completion, doc, start - 1);
  } else if (before(start, "->")) {
    completion.At = TCompletion::Members;
    const uint32_t op = before(start, "?->") ? start - 3 : start - 2;
    AddMembers(completion, TypeOf(doc, ReceiverBefore(doc, op)), false, from, limit);
  } else if (before(start, "::")) {
    completion.At = TCompletion::Static;
    const TSNode scope = ReceiverBefore(doc, start - 2);
    const TPhpGrammar& g = TPhpGrammar::Get();
    QString type;
    if (!ts_node_is_null(scope) && (IsNameNode(g, scope) || Is(scope, g.RelativeScope)))
      type = ClassType(ClassNameAt(doc, scope));
    else
      type = TypeOf(doc, scope);
    AddMembers(completion, type, true, from, limit);
  } else {
    uint32_t word = start;
    while (word > 0 && (text[word - 1] == ' ' || text[word - 1] == '\t')) --word;
    const bool afterNew =
        word >= 3 && word < start &&
        QByteArrayView(text.constData() + word - 3, 3).compare("new", Qt::CaseInsensitive) == 0 &&
        (word == 3 || !IsWordByte(text[word - 4]));
    completion.At = afterNew                            ? TCompletion::NewClass
                    : typed.contains(QLatin1Char('\\')) ? TCompletion::Qualified
                                                        : TCompletion::Words;
    const QString shortPrefix = typed.mid(typed.lastIndexOf(QLatin1Char('\\')) + 1);
    QString qualifier;
    if (completion.At == TCompletion::Qualified || (afterNew && typed.contains(QLatin1Char('\\')))) {
      // \Shop\Ca: Fqns that begin so (the leading backslash, or a name
      // relative to an import or the namespace, resolved first).
      const TNameScope scope = NameScopeAt(doc.Tree.Root(), text, start);
      qualifier =
          scope.ResolveClass(typed.left(typed.lastIndexOf(QLatin1Char('\\')) + 1) + QStringLiteral("x"));
      qualifier.chop(1);
    }
    const TNameScope scope = NameScopeAt(doc.Tree.Root(), text, start);
    QSet<QString> seen;
    for (const TSymbolRef& ref : index_.WithPrefix(shortPrefix, limit * 4)) {
      const TSymbol& s = ref.Symbol();
      if (afterNew && s.Kind != TSymbolKind::Class) continue;
      if (!qualifier.isEmpty() && !s.Fqn.startsWith(qualifier, Qt::CaseInsensitive)) continue;
      // What is typed: the name as this file can write it.
      QString insert;
      if (!qualifier.isEmpty()) {
        insert = typed.left(typed.lastIndexOf(QLatin1Char('\\')) + 1) + s.Fqn.mid(qualifier.size());
      } else if (IsClassLike(s.Kind)) {
        insert = scope.ResolveClass(s.Name).compare(s.Fqn, Qt::CaseInsensitive) == 0
                     ? s.Name
                     : QLatin1Char('\\') + s.Fqn;
      } else {
        bool fallback = false;
        const QString resolved = s.Kind == TSymbolKind::Function ? scope.ResolveFunction(s.Name, &fallback)
                                                                 : scope.ResolveConstant(s.Name, &fallback);
        const bool reaches = resolved.compare(s.Fqn, Qt::CaseInsensitive) == 0 ||
                             (fallback && !s.Fqn.contains(QLatin1Char('\\')));
        insert = reaches ? s.Name : QLatin1Char('\\') + s.Fqn;
      }
      if (seen.contains(insert)) continue;
      seen.insert(insert);
      TCompletionItem item;
      item.ItemKind = ItemKindOf(s.Kind);
      item.Text = insert;
      item.Detail = s.Kind == TSymbolKind::Function || s.Kind == TSymbolKind::Constant ? s.Signature : s.Fqn;
      item.Callable = s.Kind == TSymbolKind::Function;
      completion.Items << item;
      if (completion.Items.size() >= limit) break;
    }
  }
  std::stable_sort(completion.Items.begin(), completion.Items.end(),
                   [](const TCompletionItem& a, const TCompletionItem& b) {
                     return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
                   });
  return completion;
}

// ---- parameter hints ---------------------------------------------------------------

// What a call's name before its "(" is, read from the text when the parser
// could not make a call of it yet (the brackets still open at the end).
QList<TSymbolRef> TCodeQueries::CalleeByText(const TCodeDocument& doc, uint32_t nameEnd) const {
  const QByteArray& text = doc.Text;
  uint32_t nameStart = nameEnd;
  while (nameStart > 0 && (IsWordByte(text[nameStart - 1]) || text[nameStart - 1] == '\\')) --nameStart;
  const QString name = QString::fromUtf8(text.constData() + nameStart, nameEnd - nameStart);
  if (name.isEmpty()) return {};
  auto before = [&](const char* op) {
    const uint32_t n = uint32_t(qstrlen(op));
    return nameStart >= n && QByteArrayView(text.constData() + nameStart - n, n) == QByteArrayView(op, n);
  };
  const TPhpGrammar& g = TPhpGrammar::Get();
  if (before("->"))
    return MembersOfType(TypeOf(doc, ReceiverBefore(doc, before("?->") ? nameStart - 3 : nameStart - 2)),
                         name, TMemberKind::Method);
  if (before("::")) {
    const TSNode scope = ReceiverBefore(doc, nameStart - 2);
    const QString type = !ts_node_is_null(scope) && (IsNameNode(g, scope) || Is(scope, g.RelativeScope))
                             ? ClassType(ClassNameAt(doc, scope))
                             : TypeOf(doc, scope);
    return MembersOfType(type, name, TMemberKind::Method);
  }
  const TNameScope scope = NameScopeAt(doc.Tree.Root(), text, nameStart);
  uint32_t word = nameStart;
  while (word > 0 && (text[word - 1] == ' ' || text[word - 1] == '\t')) --word;
  if (word >= 3 && word < nameStart &&
      QByteArrayView(text.constData() + word - 3, 3).compare("new", Qt::CaseInsensitive) == 0)
    return index_.FindClass(scope.ResolveClass(name));
  bool fallback = false;
  const QList<TSymbolRef> found = index_.FindFunction(scope.ResolveFunction(name, &fallback));
  return found.isEmpty() && fallback ? index_.FindFunction(name) : found;
}

std::optional<TParamHint> TCodeQueries::ParamHintAt(const TCodeDocument& doc, uint32_t offset) const {
  const QByteArray& text = doc.Text;
  if (doc.Tree.IsNull() || offset > uint32_t(text.size())) return std::nullopt;
  // The innermost unclosed "(" before the caret, skipping brackets that
  // close and strings; commas at its level count the parameter.
  int depth = 0;
  int commas = 0;
  int64_t open = -1;
  const int64_t lowest = std::max<int64_t>(0, int64_t(offset) - 16384);
  for (int64_t i = int64_t(offset) - 1; i >= lowest; --i) {
    const char c = text[qsizetype(i)];
    if (c == '\'' || c == '"') {
      // Skip back over a string when the tree says it is one.
      const TSNode node = ts_node_descendant_for_byte_range(doc.Tree.Root(), uint32_t(i), uint32_t(i));
      TSNode str = node;
      const TPhpGrammar& g = TPhpGrammar::Get();
      while (!ts_node_is_null(str) && !Is(str, g.String) && !Is(str, g.EncapsedString))
        str = ts_node_parent(str);
      if (!ts_node_is_null(str) && ts_node_start_byte(str) < uint32_t(i)) i = ts_node_start_byte(str);
      continue;
    }
    if (c == ')' || c == ']' || c == '}')
      ++depth;
    else if (c == '[' || c == '{') {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (c == '(') {
      if (depth == 0) {
        open = i;
        break;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      ++commas;
    } else if (c == ';' && depth == 0) {
      return std::nullopt;
    }
  }
  if (open <= 0) return std::nullopt;
  uint32_t nameEnd = uint32_t(open);
  while (nameEnd > 0 && (text[nameEnd - 1] == ' ' || text[nameEnd - 1] == '\t')) --nameEnd;
  if (nameEnd == 0 || !IsWordByte(text[nameEnd - 1])) return std::nullopt;
  QList<TSymbolRef> targets = SymbolsAt(doc, nameEnd - 1);
  if (targets.isEmpty()) targets = CalleeByText(doc, nameEnd);
  // new X(: the constructor.
  QList<TSymbolRef> resolved;
  for (const TSymbolRef& ref : targets) {
    const TSymbol& s = ref.Symbol();
    if (IsClassLike(s.Kind)) {
      resolved << index_.FindMember(s.Fqn, QStringLiteral("__construct"), TMemberKind::Method);
    } else if (s.Kind == TSymbolKind::Function || s.Kind == TSymbolKind::Method) {
      resolved << ref;
    }
  }
  if (resolved.isEmpty()) return std::nullopt;
  const TSymbol& s = resolved.first().Symbol();
  TParamHint hint;
  hint.Name = s.Kind == TSymbolKind::Method ? s.Fqn.mid(s.Fqn.lastIndexOf(QLatin1Char('\\')) + 1) : s.Name;
  hint.Params = s.Params;
  const qsizetype colon = s.Signature.lastIndexOf(QLatin1String("): "));
  hint.ReturnType = colon >= 0 ? s.Signature.mid(colon + 3) : QString();
  hint.Variadic = s.Flags & sfVariadic;
  hint.Active = hint.Variadic && !s.Params.isEmpty() ? std::min(commas, int(s.Params.size()) - 1) : commas;
  return hint;
}
