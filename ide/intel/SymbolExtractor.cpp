#include "SymbolExtractor.h"

#include <QHash>
#include <QRegularExpression>

#include "NameScope.h"

namespace {

using namespace phptree;

QString Simplified(const QString& s) { return s.simplified(); }

QString StripBackslash(QString name) {
  while (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
  return name;
}

bool IsNameNode(const TPhpGrammar& g, TSNode node) {
  if (ts_node_is_null(node)) return false;
  const TSSymbol s = ts_node_symbol(node);
  return s == g.Name || s == g.QualifiedName || s == g.RelativeName;
}

class TExtractor {
 public:
  TExtractor(const QByteArray& text, const QString& path) : g_(TPhpGrammar::Get()), text_(text) {
    out_.Path = path;
    out_.Size = text.size();
  }

  TFileIndex Run(TSNode root) {
    vars_.append(TVariables());
    if (ts_node_symbol(root) == g_.Error)
      Error(root);
    else
      WalkChildren(root);
    out_.ReferenceHashes.reserve(out_.References.size());
    for (const TReference& r : out_.References) out_.ReferenceHashes.push_back(ReferenceHash(r.Name));
    return std::move(out_);
  }

 private:
  struct TClassContext {
    QString Fqn;  // empty for an anonymous class
    QString Parent;
    QHash<QString, QString> PropertyTypes;  // name -> class Fqn
  };
  using TVariables = QHash<QString, QString>;  // "$name" -> class Fqn

  QString Text(TSNode node) const { return phptree::Text(node, text_); }
  QString NameOf(TSNode node) const { return Simplified(Text(node)).remove(QLatin1Char(' ')); }
  QString SelfClass() const { return classes_.isEmpty() ? QString() : classes_.last().Fqn; }
  QString ParentClass() const { return classes_.isEmpty() ? QString() : classes_.last().Parent; }

  // ---- walking ----------------------------------------------------------
  void WalkChildren(TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) Visit(ts_node_named_child(node, i), node);
  }

  void Visit(TSNode node, TSNode parent) {
    const TSSymbol s = ts_node_symbol(node);
    if (s == g_.Comment || s == g_.Text || s == g_.VariableName) return;
    if (s == g_.Error) return Error(node);
    if (s == g_.NamespaceDefinition) return Namespace(node);
    if (s == g_.NamespaceUseDeclaration) return UseImports(node);
    if (s == g_.ClassDeclaration || s == g_.InterfaceDeclaration || s == g_.TraitDeclaration ||
        s == g_.EnumDeclaration)
      return ClassLike(node);
    if (s == g_.AnonymousClass) return AnonymousClass(node);
    if (s == g_.FunctionDefinition) return Function(node);
    if (s == g_.AnonymousFunction || s == g_.ArrowFunction) return Closure(node);
    if (s == g_.ConstDeclaration) return Constants(node);
    if (s == g_.FunctionCallExpression) return Call(node);
    if (s == g_.ObjectCreationExpression) return ClassNamedFirst(node);
    if (s == g_.MemberCallExpression || s == g_.NullsafeMemberCallExpression) return MemberCall(node);
    if (s == g_.MemberAccessExpression || s == g_.NullsafeMemberAccessExpression) return MemberAccess(node);
    if (s == g_.ScopedCallExpression) return ScopedCall(node);
    if (s == g_.ScopedPropertyAccessExpression) return ScopedProperty(node);
    if (s == g_.ClassConstantAccessExpression) return ClassConstantAccess(node);
    if (s == g_.NamedType) return NamedType(node);
    if (s == g_.BinaryExpression) return Binary(node);
    if (s == g_.AssignmentExpression) return Assignment(node);
    if (s == g_.CatchClause) return Catch(node);
    if (s == g_.Attribute) return ClassNamedFirst(node);
    if (s == g_.Argument) return Argument(node);
    if (s == g_.Name || s == g_.QualifiedName) {
      const char* parentType = ts_node_type(parent);
      if (qstrcmp(parentType, "goto_statement") != 0 && qstrcmp(parentType, "named_label_statement") != 0)
        ConstantReference(node);
      return;
    }
    WalkChildren(node);
  }

  // ---- namespaces and imports ---------------------------------------------
  void Namespace(TSNode node) {
    const TSNode name = Field(node, g_.FName);
    const TSNode body = Field(node, g_.FBody);
    TNameScope scope;
    scope.Namespace = ts_node_is_null(name) ? QString() : NameOf(name);
    if (ts_node_is_null(body)) {
      scope_ = scope;
      return;
    }
    const TNameScope outer = scope_;
    scope_ = scope;
    WalkChildren(body);
    scope_ = outer;
  }

  void UseImports(TSNode node) {
    QList<TUseImport> imports;
    AddUseDeclaration(scope_, node, text_, &imports);
    // The clauses in the order their imports came: each names what it imports.
    QList<TSNode> clauses;
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (ts_node_symbol(child) == g_.NamespaceUseClause) {
        clauses << child;
      } else if (ts_node_symbol(child) == g_.NamespaceUseGroup) {
        const uint32_t m = ts_node_named_child_count(child);
        for (uint32_t j = 0; j < m; ++j)
          if (ts_node_symbol(ts_node_named_child(child, j)) == g_.NamespaceUseClause)
            clauses << ts_node_named_child(child, j);
      }
    }
    for (qsizetype i = 0; i < imports.size(); ++i) {
      const TUseImport& use = imports[i];
      out_.Uses.push_back(use);
      if (i >= clauses.size()) continue;
      TSNode target = ts_node_named_child(clauses[i], 0);
      const TReference::Kind kind = use.ImportKind == TUseImport::Class      ? TReference::ClassName
                                    : use.ImportKind == TUseImport::Function ? TReference::FunctionCall
                                                                             : TReference::ConstantName;
      AddReference(kind, target, use.ImportKind == TUseImport::Constant ? use.Fqn : use.Fqn.toLower());
    }
  }

  // ---- declarations --------------------------------------------------------
  QString DocBefore(TSNode node) const {
    const TSNode prev = ts_node_prev_named_sibling(node);
    if (ts_node_is_null(prev) || ts_node_symbol(prev) != g_.Comment) return QString();
    const QByteArrayView bytes = Bytes(prev, text_);
    if (!bytes.startsWith("/**")) return QString();
    return QString::fromUtf8(bytes);
  }

  uint16_t Modifiers(TSNode node) const {
    uint16_t flags = 0;
    const uint32_t n = ts_node_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_child(node, i);
      const TSSymbol s = ts_node_symbol(child);
      if (s == g_.StaticModifier)
        flags |= sfStatic;
      else if (s == g_.AbstractModifier)
        flags |= sfAbstract;
      else if (s == g_.ReadonlyModifier)
        flags |= sfReadonly;
      else if (s == g_.ReferenceModifier)
        flags |= sfByRef;
      else if (qstrcmp(ts_node_type(child), "final_modifier") == 0)
        flags |= sfFinal;
      else if (s == g_.VisibilityModifier) {
        const QByteArrayView word = Bytes(child, text_);
        if (word.compare("private", Qt::CaseInsensitive) == 0)
          flags |= sfPrivate;
        else if (word.compare("protected", Qt::CaseInsensitive) == 0)
          flags |= sfProtected;
      }
    }
    return flags;
  }

  int Declare(TSymbolKind kind, TSNode declaration, TSNode name, const QString& shortName, const QString& fqn,
              int parent) {
    TSymbol symbol;
    symbol.Kind = kind;
    symbol.Name = shortName;
    symbol.Fqn = fqn;
    symbol.Parent = parent;
    const TSPoint at = ts_node_start_point(name);
    symbol.Line = int(at.row);
    symbol.Column = int(at.column);
    symbol.NameOffset = int(ts_node_start_byte(name));
    symbol.Start = int(ts_node_start_byte(declaration));
    symbol.End = int(ts_node_end_byte(declaration));
    symbol.Doc = DocBefore(declaration);
    out_.Symbols.push_back(std::move(symbol));
    return int(out_.Symbols.size()) - 1;
  }

  QString TypeOf(TSNode typeNode) const {
    if (ts_node_is_null(typeNode)) return QString();
    return ResolveTypeText(Simplified(Text(typeNode)), scope_, SelfClass(), ParentClass());
  }
  QString DocType(const QString& doc, const QString& tag, const QString& var = QString()) const {
    const QString written = DocTagType(doc, tag, var);
    return written.isEmpty() ? QString() : ResolveTypeText(written, scope_, SelfClass(), ParentClass());
  }
  static QString FirstClass(const QString& type) {
    const QStringList classes = ClassesOfType(type);
    return classes.isEmpty() ? QString() : classes.first();
  }

  QStringList ClassList(TSNode clause) {
    QStringList names;
    if (ts_node_is_null(clause)) return names;
    const uint32_t n = ts_node_named_child_count(clause);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(clause, i);
      if (!IsNameNode(g_, child)) continue;
      const QString fqn = scope_.ResolveClass(NameOf(child));
      names << fqn;
      AddReference(TReference::ClassName, child, fqn.toLower());
    }
    return names;
  }

  void ClassLike(TSNode node) {
    const TSSymbol s = ts_node_symbol(node);
    const TSymbolKind kind = s == g_.ClassDeclaration       ? TSymbolKind::Class
                             : s == g_.InterfaceDeclaration ? TSymbolKind::Interface
                             : s == g_.TraitDeclaration     ? TSymbolKind::Trait
                                                            : TSymbolKind::Enum;
    const TSNode name = Field(node, g_.FName);
    WalkAttributes(node);
    if (ts_node_is_null(name)) return WalkChildren(node);
    const QString shortName = Text(name);
    const int index = Declare(kind, node, name, shortName, scope_.Qualify(shortName), -1);
    out_.Symbols[size_t(index)].Flags = Modifiers(node);
    const QStringList bases = ClassList(ChildOfKind(node, g_.BaseClause));
    const QStringList interfaces = ClassList(ChildOfKind(node, g_.ClassInterfaceClause));
    if (kind == TSymbolKind::Interface) {
      out_.Symbols[size_t(index)].Extends = bases;
    } else {
      out_.Symbols[size_t(index)].Extends = bases;
      out_.Symbols[size_t(index)].Implements = interfaces;
    }
    if (kind == TSymbolKind::Enum) {
      const TSNode backing = ChildOfKind(node, g_.PrimitiveType);
      if (!ts_node_is_null(backing)) out_.Symbols[size_t(index)].Type = Text(backing);
    }
    classes_.append(
        {out_.Symbols[size_t(index)].Fqn, kind == TSymbolKind::Class ? bases.value(0) : QString(), {}});
    ClassBody(Field(node, g_.FBody), index);
    classes_.removeLast();
  }

  void AnonymousClass(TSNode node) {
    WalkAttributes(node);
    const TSNode args = ChildOfKind(node, g_.Arguments);
    if (!ts_node_is_null(args)) WalkChildren(args);
    const QStringList bases = ClassList(ChildOfKind(node, g_.BaseClause));
    ClassList(ChildOfKind(node, g_.ClassInterfaceClause));
    classes_.append({QString(), bases.value(0), {}});
    ClassBody(Field(node, g_.FBody), -1);
    classes_.removeLast();
  }

  // Declares the members first (so that method bodies know the properties'
  // types), then walks the bodies.
  void ClassBody(TSNode body, int owner) {
    if (ts_node_is_null(body)) return;
    const QString classFqn = owner >= 0 ? out_.Symbols[size_t(owner)].Fqn : QString();
    auto member = [&](TSymbolKind kind, TSNode declaration, TSNode name, const QString& shortName,
                      const QString& separator) {
      if (owner < 0) return -1;
      return Declare(kind, declaration, name, shortName, classFqn + separator + shortName, owner);
    };
    QList<TSNode> bodies;
    const uint32_t n = ts_node_named_child_count(body);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(body, i);
      const TSSymbol s = ts_node_symbol(child);
      if (s == g_.MethodDeclaration) {
        const TSNode name = Field(child, g_.FName);
        if (ts_node_is_null(name)) continue;
        const int index = member(TSymbolKind::Method, child, name, Text(name), QStringLiteral("::"));
        if (index >= 0) FillFunction(index, child);
        // Promoted constructor parameters are properties.
        const TSNode params = Field(child, g_.FParameters);
        const uint32_t m = ts_node_named_child_count(params);
        for (uint32_t j = 0; j < m; ++j) {
          const TSNode param = ts_node_named_child(params, j);
          if (ts_node_symbol(param) != g_.PropertyPromotionParameter) continue;
          const TSNode var = Field(param, g_.FName);
          const TSNode varName =
              ts_node_symbol(var) == g_.VariableName ? var : ChildOfKind(var, g_.VariableName);
          if (ts_node_is_null(varName)) continue;
          const QString prop = Text(varName).mid(1);
          const QString type = TypeOf(Field(param, g_.FType));
          const int p = member(TSymbolKind::Property, param, varName, prop, QStringLiteral("::$"));
          if (p >= 0) {
            TSymbol& symbol = out_.Symbols[size_t(p)];
            symbol.Flags = uint16_t(Modifiers(param) | sfPromoted);
            const TSNode visibility = Field(param, g_.FVisibility);
            if (!ts_node_is_null(visibility)) {
              const QByteArrayView word = Bytes(visibility, text_);
              if (word.compare("private", Qt::CaseInsensitive) == 0)
                symbol.Flags |= sfPrivate;
              else if (word.compare("protected", Qt::CaseInsensitive) == 0)
                symbol.Flags |= sfProtected;
            }
            if (!ts_node_is_null(Field(param, g_.FReadonly))) symbol.Flags |= sfReadonly;
            symbol.Type = type;
          }
          if (const QString cls = FirstClass(type); !cls.isEmpty())
            classes_.last().PropertyTypes.insert(prop, cls);
        }
        bodies << child;
      } else if (s == g_.PropertyDeclaration) {
        const uint16_t flags = Modifiers(child);
        const QString doc = DocBefore(child);
        QString type = TypeOf(Field(child, g_.FType));
        if (type.isEmpty()) type = DocType(doc, QStringLiteral("@var"));
        const uint32_t m = ts_node_named_child_count(child);
        for (uint32_t j = 0; j < m; ++j) {
          const TSNode element = ts_node_named_child(child, j);
          if (ts_node_symbol(element) != g_.PropertyElement) continue;
          const TSNode var = Field(element, g_.FName);
          if (ts_node_is_null(var)) continue;
          const QString prop = Text(var).mid(1);
          const int p = member(TSymbolKind::Property, element, var, prop, QStringLiteral("::$"));
          if (p >= 0) {
            TSymbol& symbol = out_.Symbols[size_t(p)];
            symbol.Flags = flags;
            symbol.Type = type;
            symbol.Start = int(ts_node_start_byte(child));
            if (symbol.Doc.isEmpty()) symbol.Doc = doc;
          }
          if (const QString cls = FirstClass(type); !cls.isEmpty())
            classes_.last().PropertyTypes.insert(prop, cls);
        }
        bodies << child;
      } else if (s == g_.ConstDeclaration) {
        const uint16_t flags = Modifiers(child);
        const QString doc = DocBefore(child);
        const uint32_t m = ts_node_named_child_count(child);
        for (uint32_t j = 0; j < m; ++j) {
          const TSNode element = ts_node_named_child(child, j);
          if (ts_node_symbol(element) != g_.ConstElement) continue;
          const TSNode name = ChildOfKind(element, g_.Name);
          if (ts_node_is_null(name)) continue;
          const int c = member(TSymbolKind::ClassConstant, element, name, Text(name), QStringLiteral("::"));
          if (c >= 0) {
            TSymbol& symbol = out_.Symbols[size_t(c)];
            symbol.Flags = flags;
            symbol.Start = int(ts_node_start_byte(child));
            symbol.Doc = doc;
            symbol.Signature = ConstantValue(element, name);
          }
        }
        bodies << child;
      } else if (s == g_.EnumCase) {
        const TSNode name = Field(child, g_.FName);
        if (ts_node_is_null(name)) continue;
        const int c = member(TSymbolKind::EnumCase, child, name, Text(name), QStringLiteral("::"));
        if (c >= 0) {
          const TSNode value = Field(child, g_.FValue);
          if (!ts_node_is_null(value))
            out_.Symbols[size_t(c)].Signature = QStringLiteral(" = ") + Simplified(Text(value));
        }
        bodies << child;
      } else if (s == g_.UseDeclaration) {
        const QStringList traits = ClassList(child);
        if (owner >= 0) out_.Symbols[size_t(owner)].Traits << traits;
        // use T { a as b; } adapts names: its inner nodes name methods.
      } else {
        bodies << child;
      }
    }
    for (const TSNode child : bodies) {
      if (ts_node_symbol(child) == g_.MethodDeclaration)
        FunctionBody(child);
      else
        WalkDeclarationParts(child);
    }
  }

  // A property's or constant's attributes, type and default value.
  void WalkDeclarationParts(TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      const TSSymbol s = ts_node_symbol(child);
      if (s == g_.PropertyElement) {
        const TSNode value = Field(child, g_.FDefaultValue);
        if (!ts_node_is_null(value)) Visit(value, child);
      } else if (s == g_.ConstElement) {
        const uint32_t m = ts_node_named_child_count(child);
        for (uint32_t j = 1; j < m; ++j) Visit(ts_node_named_child(child, j), child);
      } else if (s == g_.Name) {
        continue;  // an enum case's name
      } else {
        Visit(child, node);
      }
    }
  }

  QString ConstantValue(TSNode element, TSNode name) const {
    const TSNode value = ts_node_next_named_sibling(name);
    if (ts_node_is_null(value)) return QString();
    QString text = Simplified(Text(value));
    if (text.size() > 80) text = text.left(77) + QStringLiteral("...");
    Q_UNUSED(element);
    return QStringLiteral(" = ") + text;
  }

  void FillFunction(int index, TSNode node) {
    TSymbol& symbol = out_.Symbols[size_t(index)];
    symbol.Flags = Modifiers(node);
    const TSNode params = Field(node, g_.FParameters);
    const uint32_t n = ts_node_named_child_count(params);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode param = ts_node_named_child(params, i);
      const TSSymbol s = ts_node_symbol(param);
      if (s != g_.SimpleParameter && s != g_.VariadicParameter && s != g_.PropertyPromotionParameter)
        continue;
      QString text = Simplified(Text(param));
      // Attributes say nothing a hint needs.
      const TSNode attributes = Field(param, g_.FAttributes);
      if (!ts_node_is_null(attributes))
        text = Simplified(
            QString::fromUtf8(QByteArrayView(text_.constData() + ts_node_end_byte(attributes),
                                             ts_node_end_byte(param) - ts_node_end_byte(attributes))));
      symbol.Params << text;
      if (s == g_.VariadicParameter) symbol.Flags |= sfVariadic;
    }
    symbol.Signature = QLatin1Char('(') + symbol.Params.join(QStringLiteral(", ")) + QLatin1Char(')');
    const TSNode returns = Field(node, g_.FReturnType);
    if (!ts_node_is_null(returns)) {
      symbol.Signature += QStringLiteral(": ") + Simplified(Text(returns));
      symbol.Type = TypeOf(returns);
    }
    if (symbol.Type.isEmpty() || symbol.Type == QLatin1String("array") ||
        symbol.Type == QLatin1String("iterable"))
      if (const QString doc = DocType(symbol.Doc, QStringLiteral("@return")); !doc.isEmpty())
        symbol.Type = doc;
  }

  void Function(TSNode node) {
    WalkAttributes(node);
    const TSNode name = Field(node, g_.FName);
    if (!ts_node_is_null(name)) {
      const QString shortName = Text(name);
      const int index = Declare(TSymbolKind::Function, node, name, shortName, scope_.Qualify(shortName), -1);
      FillFunction(index, node);
    }
    FunctionBody(node);
  }

  // Parameters (their types are usages; typed ones type their variables)
  // and the body in a scope of its own.
  void FunctionBody(TSNode node) {
    if (ts_node_symbol(node) == g_.MethodDeclaration) WalkAttributes(node);
    const QString doc = DocBefore(node);
    vars_.append(TVariables());
    Parameters(Field(node, g_.FParameters), doc);
    const TSNode returns = Field(node, g_.FReturnType);
    if (!ts_node_is_null(returns)) Visit(returns, node);
    const TSNode body = Field(node, g_.FBody);
    if (!ts_node_is_null(body)) Visit(body, node);
    vars_.removeLast();
  }

  void Parameters(TSNode params, const QString& doc) {
    const uint32_t n = ts_node_named_child_count(params);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode param = ts_node_named_child(params, i);
      WalkAttributes(param);
      const TSNode typeNode = Field(param, g_.FType);
      if (!ts_node_is_null(typeNode)) Visit(typeNode, param);
      const TSNode value = Field(param, g_.FDefaultValue);
      if (!ts_node_is_null(value)) Visit(value, param);
      TSNode var = Field(param, g_.FName);
      if (!ts_node_is_null(var) && ts_node_symbol(var) != g_.VariableName)
        var = ChildOfKind(var, g_.VariableName);
      if (ts_node_is_null(var)) continue;
      const QString varName = Text(var);
      QString type = TypeOf(typeNode);
      if (type.isEmpty()) type = DocType(doc, QStringLiteral("@param"), varName);
      if (const QString cls = FirstClass(type); !cls.isEmpty()) vars_.last().insert(varName, cls);
    }
  }

  void Closure(TSNode node) {
    WalkAttributes(node);
    // Closures see what their use clause brings in; arrow functions the
    // whole outer scope. Either way the outer types serve as a guess.
    vars_.append(vars_.last());
    Parameters(Field(node, g_.FParameters), QString());
    const TSNode returns = Field(node, g_.FReturnType);
    if (!ts_node_is_null(returns)) Visit(returns, node);
    const TSNode body = Field(node, g_.FBody);
    if (!ts_node_is_null(body)) Visit(body, node);
    vars_.removeLast();
  }

  // A part the parser could not make sense of, as while typing (an
  // unclosed brace): "class Name" and "function name" in it still declare,
  // the functions after a class as its methods; what parsed whole inside
  // is walked as usual.
  void Error(TSNode node) {
    int owner = -1;
    const uint32_t n = ts_node_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_child(node, i);
      if (ts_node_is_named(child)) {
        if (ts_node_symbol(child) != g_.Name) Visit(child, node);
        continue;
      }
      if (i + 1 >= n) break;
      const TSNode next = ts_node_child(node, i + 1);
      if (ts_node_symbol(next) != g_.Name) continue;
      const char* word = ts_node_type(child);
      const bool function = qstrcmp(word, "function") == 0;
      TSymbolKind kind;
      if (function)
        kind = owner >= 0 ? TSymbolKind::Method : TSymbolKind::Function;
      else if (qstrcmp(word, "class") == 0)
        kind = TSymbolKind::Class;
      else if (qstrcmp(word, "interface") == 0)
        kind = TSymbolKind::Interface;
      else if (qstrcmp(word, "trait") == 0)
        kind = TSymbolKind::Trait;
      else if (qstrcmp(word, "enum") == 0)
        kind = TSymbolKind::Enum;
      else
        continue;
      const QString shortName = Text(next);
      const QString fqn = kind == TSymbolKind::Method
                              ? out_.Symbols[size_t(owner)].Fqn + QStringLiteral("::") + shortName
                              : scope_.Qualify(shortName);
      const int index = Declare(kind, node, next, shortName, fqn, kind == TSymbolKind::Method ? owner : -1);
      out_.Symbols[size_t(index)].Start = int(ts_node_start_byte(child));
      if (function && i + 2 < n && ts_node_symbol(ts_node_child(node, i + 2)) == g_.FormalParameters) {
        TSymbol& symbol = out_.Symbols[size_t(index)];
        for (uint32_t j = 0; j < ts_node_named_child_count(ts_node_child(node, i + 2)); ++j)
          symbol.Params << Simplified(Text(ts_node_named_child(ts_node_child(node, i + 2), j)));
        symbol.Signature = QLatin1Char('(') + symbol.Params.join(QStringLiteral(", ")) + QLatin1Char(')');
      }
      if (IsClassLike(kind)) owner = index;
      ++i;
    }
  }

  void Constants(TSNode node) {
    if (!classes_.isEmpty()) return WalkDeclarationParts(node);  // a class constant outside ClassBody
    WalkAttributes(node);
    const QString doc = DocBefore(node);
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode element = ts_node_named_child(node, i);
      if (ts_node_symbol(element) != g_.ConstElement) continue;
      const TSNode name = ChildOfKind(element, g_.Name);
      if (ts_node_is_null(name)) continue;
      const QString shortName = Text(name);
      const int c = Declare(TSymbolKind::Constant, element, name, shortName, scope_.Qualify(shortName), -1);
      out_.Symbols[size_t(c)].Doc = doc;
      out_.Symbols[size_t(c)].Signature = ConstantValue(element, name);
      const uint32_t m = ts_node_named_child_count(element);
      for (uint32_t j = 1; j < m; ++j) Visit(ts_node_named_child(element, j), element);
    }
  }

  void WalkAttributes(TSNode node) {
    const TSNode attributes = Field(node, g_.FAttributes);
    if (!ts_node_is_null(attributes)) WalkChildren(attributes);
  }

  // ---- references ---------------------------------------------------------
  void AddReference(TReference::Kind kind, TSNode node, const QString& name,
                    const QString& receiver = QString(), bool fallback = false) {
    if (name.isEmpty() || ts_node_is_null(node)) return;
    TReference r;
    r.RefKind = kind;
    const TSPoint at = ts_node_start_point(node);
    r.Line = int(at.row);
    r.Column = int(at.column);
    r.Offset = int(ts_node_start_byte(node));
    r.Length = int(ts_node_end_byte(node) - ts_node_start_byte(node));
    r.Name = name;
    r.Receiver = receiver;
    r.Fallback = fallback;
    out_.References.push_back(std::move(r));
  }

  // A class named by a name node: its Fqn (self, static and parent become
  // the classes they stand for; empty when unknown). Records the usage.
  QString ClassReference(TSNode node) {
    if (ts_node_symbol(node) == g_.RelativeScope || !IsNameNode(g_, node)) {
      const QString word = Text(node).toLower();
      if (word == QLatin1String("parent")) return ParentClass();
      if (IsRelativeClassWord(word)) return SelfClass();
      return QString();
    }
    const QString fqn = scope_.ResolveClass(NameOf(node));
    const QString lower = fqn.toLower();
    if (lower == QLatin1String("parent")) return ParentClass();
    if (IsRelativeClassWord(lower)) return SelfClass();
    if (IsBuiltinTypeWord(lower)) return QString();
    AddReference(TReference::ClassName, node, lower);
    return fqn;
  }

  void ConstantReference(TSNode node) {
    bool fallback = false;
    const QString fqn = scope_.ResolveConstant(NameOf(node), &fallback);
    AddReference(TReference::ConstantName, node, fqn, QString(), fallback);
  }

  void Call(TSNode node) {
    const TSNode function = Field(node, g_.FFunction);
    const TSNode args = Field(node, g_.FArguments);
    if (!ts_node_is_null(function) && IsNameNode(g_, function)) {
      const QString written = NameOf(function);
      bool fallback = false;
      const QString fqn = scope_.ResolveFunction(written, &fallback);
      AddReference(TReference::FunctionCall, function, fqn.toLower(), QString(), fallback);
      if (written.compare(QLatin1String("define"), Qt::CaseInsensitive) == 0 ||
          written.compare(QLatin1String("\\define"), Qt::CaseInsensitive) == 0)
        Define(node, args);
    } else if (!ts_node_is_null(function)) {
      Visit(function, node);
    }
    if (!ts_node_is_null(args)) WalkChildren(args);
  }

  // define('NAME', value): a constant when the name is a plain string.
  void Define(TSNode call, TSNode args) {
    if (ts_node_is_null(args)) return;
    const TSNode first = ChildOfKind(args, g_.Argument);
    if (ts_node_is_null(first) || ts_node_named_child_count(first) != 1) return;
    const TSNode literal = ts_node_named_child(first, 0);
    if (ts_node_symbol(literal) != g_.String && ts_node_symbol(literal) != g_.EncapsedString) return;
    // The string's value: its pieces, \\ and \' read as the characters
    // they stand for; anything interpolated makes it no plain name.
    QString unescaped;
    TSNode content{};
    const uint32_t n = ts_node_named_child_count(literal);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode piece = ts_node_named_child(literal, i);
      if (ts_node_symbol(piece) == g_.StringContent) {
        unescaped += Text(piece);
      } else if (qstrcmp(ts_node_type(piece), "escape_sequence") == 0) {
        unescaped += Text(piece).mid(1);
      } else {
        return;
      }
      if (ts_node_is_null(content)) content = piece;
    }
    if (ts_node_is_null(content)) return;
    const QString name = StripBackslash(unescaped);
    if (name.isEmpty()) return;
    static const QRegularExpression valid(
        QStringLiteral("^[A-Za-z_\\x80-\\x{10FFFF}][\\w\\x80-\\x{10FFFF}]*(\\\\[A-Za-z_\\x80-\\x{10FFFF}]["
                       "\\w\\x80-\\x{10FFFF}]*)*$"));
    if (!valid.match(name).hasMatch()) return;
    const int c = Declare(TSymbolKind::Constant, call, content,
                          name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1), name, -1);
    out_.Symbols[size_t(c)].Flags = sfDefine;
    const TSNode second = ts_node_next_named_sibling(first);
    if (!ts_node_is_null(second)) {
      QString value = Simplified(Text(second));
      if (value.size() > 80) value = value.left(77) + QStringLiteral("...");
      out_.Symbols[size_t(c)].Signature = QStringLiteral(" = ") + value;
    }
  }

  // new X(...) and #[X(...)]: the first child names a class.
  void ClassNamedFirst(TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (i == 0 && IsNameNode(g_, child))
        ClassReference(child);
      else
        Visit(child, node);
    }
  }

  // What the file alone says an expression's class is; empty when unknown.
  QString InferLocal(TSNode node) const {
    if (ts_node_is_null(node)) return QString();
    const TSSymbol s = ts_node_symbol(node);
    if (s == g_.VariableName) {
      const QString name = Text(node);
      if (name == QLatin1String("$this")) return SelfClass();
      for (qsizetype i = vars_.size() - 1; i >= 0; --i) {
        const auto it = vars_[i].constFind(name);
        if (it != vars_[i].constEnd()) return *it;
        break;  // a function's variables are its own
      }
      return QString();
    }
    if (s == g_.ObjectCreationExpression) {
      const TSNode cls = ts_node_named_child(node, 0);
      if (ts_node_is_null(cls)) return QString();
      if (IsNameNode(g_, cls)) {
        const QString fqn = scope_.ResolveClass(NameOf(cls));
        const QString lower = fqn.toLower();
        if (lower == QLatin1String("parent")) return ParentClass();
        if (IsRelativeClassWord(lower)) return SelfClass();
        return fqn;
      }
      return QString();
    }
    if (s == g_.ParenthesizedExpression || s == g_.CloneExpression)
      return InferLocal(ts_node_named_child(node, 0));
    if (s == g_.MemberAccessExpression || s == g_.NullsafeMemberAccessExpression) {
      const TSNode object = Field(node, g_.FObject);
      const TSNode name = Field(node, g_.FName);
      if (Is(object, g_.VariableName) && Text(object) == QLatin1String("$this") && Is(name, g_.Name) &&
          !classes_.isEmpty())
        return classes_.last().PropertyTypes.value(Text(name));
    }
    return QString();
  }

  void MemberCall(TSNode node) {
    const TSNode object = Field(node, g_.FObject);
    const TSNode name = Field(node, g_.FName);
    if (!ts_node_is_null(object)) Visit(object, node);
    if (Is(name, g_.Name))
      AddReference(TReference::MethodCall, name, Text(name).toLower(), InferLocal(object));
    else if (!ts_node_is_null(name))
      Visit(name, node);
    const TSNode args = Field(node, g_.FArguments);
    if (!ts_node_is_null(args)) WalkChildren(args);
  }

  void MemberAccess(TSNode node) {
    const TSNode object = Field(node, g_.FObject);
    const TSNode name = Field(node, g_.FName);
    if (!ts_node_is_null(object)) Visit(object, node);
    if (Is(name, g_.Name))
      AddReference(TReference::PropertyAccess, name, Text(name), InferLocal(object));
    else if (!ts_node_is_null(name))
      Visit(name, node);
  }

  // The class a scope (X::, self::, $obj::) names.
  QString Scope(TSNode scope, TSNode parent) {
    if (ts_node_is_null(scope)) return QString();
    if (IsNameNode(g_, scope) || ts_node_symbol(scope) == g_.RelativeScope) return ClassReference(scope);
    Visit(scope, parent);
    return InferLocal(scope);
  }

  void ScopedCall(TSNode node) {
    const QString cls = Scope(Field(node, g_.FScope), node);
    const TSNode name = Field(node, g_.FName);
    if (Is(name, g_.Name))
      AddReference(TReference::MethodCall, name, Text(name).toLower(), cls);
    else if (!ts_node_is_null(name))
      Visit(name, node);
    const TSNode args = Field(node, g_.FArguments);
    if (!ts_node_is_null(args)) WalkChildren(args);
  }

  void ScopedProperty(TSNode node) {
    const QString cls = Scope(Field(node, g_.FScope), node);
    const TSNode name = Field(node, g_.FName);
    if (Is(name, g_.VariableName))
      AddReference(TReference::PropertyAccess, name, Text(name).mid(1), cls);
    else if (!ts_node_is_null(name))
      Visit(name, node);
  }

  void ClassConstantAccess(TSNode node) {
    const uint32_t n = ts_node_named_child_count(node);
    if (n < 2) return WalkChildren(node);
    const TSNode scope = ts_node_named_child(node, 0);
    const TSNode name = ts_node_named_child(node, n - 1);
    const QString cls = Scope(scope, node);
    if (Is(name, g_.Name)) {
      const QString constant = Text(name);
      if (constant.compare(QLatin1String("class"), Qt::CaseInsensitive) != 0)
        AddReference(TReference::ClassConstant, name, constant, cls);
    }
  }

  void NamedType(TSNode node) {
    const TSNode name = ts_node_named_child(node, 0);
    if (!ts_node_is_null(name) && IsNameNode(g_, name)) ClassReference(name);
  }

  void Binary(TSNode node) {
    const TSNode op = Field(node, g_.FOperator);
    const TSNode left = Field(node, g_.FLeft);
    const TSNode right = Field(node, g_.FRight);
    if (!ts_node_is_null(op) && ts_node_symbol(op) == g_.InstanceofKeyword) {
      if (!ts_node_is_null(left)) Visit(left, node);
      if (!ts_node_is_null(right) && (IsNameNode(g_, right) || ts_node_symbol(right) == g_.RelativeScope)) {
        const QString cls = ClassReference(right);
        if (Is(left, g_.VariableName) && !cls.isEmpty()) vars_.last().insert(Text(left), cls);
      } else if (!ts_node_is_null(right)) {
        Visit(right, node);
      }
      return;
    }
    WalkChildren(node);
  }

  void Assignment(TSNode node) {
    const TSNode left = Field(node, g_.FLeft);
    const TSNode right = Field(node, g_.FRight);
    if (!ts_node_is_null(right)) Visit(right, node);
    if (!ts_node_is_null(left)) Visit(left, node);
    if (Is(left, g_.VariableName)) {
      QString cls = InferLocal(right);
      // /** @var Cart $cart */ above the assignment.
      if (cls.isEmpty()) {
        TSNode statement = ts_node_parent(node);
        const QString doc = ts_node_is_null(statement) ? QString() : DocBefore(statement);
        if (!doc.isEmpty()) cls = FirstClass(DocType(doc, QStringLiteral("@var"), Text(left)));
      }
      if (!cls.isEmpty())
        vars_.last().insert(Text(left), cls);
      else
        vars_.last().remove(Text(left));
    }
  }

  void Catch(TSNode node) {
    const TSNode types = Field(node, g_.FType);
    QString first;
    if (!ts_node_is_null(types)) {
      const uint32_t n = ts_node_named_child_count(types);
      for (uint32_t i = 0; i < n; ++i) {
        const TSNode type = ts_node_named_child(types, i);
        const TSNode name = ts_node_symbol(type) == g_.NamedType ? ts_node_named_child(type, 0) : type;
        if (!ts_node_is_null(name) && IsNameNode(g_, name)) {
          const QString cls = ClassReference(name);
          if (first.isEmpty()) first = cls;
        }
      }
    }
    const TSNode var = Field(node, g_.FName);
    if (!ts_node_is_null(var) && !first.isEmpty()) vars_.last().insert(Text(var), first);
    const TSNode body = Field(node, g_.FBody);
    if (!ts_node_is_null(body)) Visit(body, node);
  }

  void Argument(TSNode node) {
    // A named argument's label names a parameter, not a constant.
    const TSNode label = Field(node, g_.FName);
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (!ts_node_is_null(label) && ts_node_eq(child, label)) continue;
      Visit(child, node);
    }
  }

  const TPhpGrammar& g_;
  const QByteArray& text_;
  TFileIndex out_;
  TNameScope scope_;
  QList<TClassContext> classes_;
  QList<TVariables> vars_;
};

void CollectErrors(TSNode node, const QByteArray& text, int limit, QList<TSyntaxError>& errors) {
  if (errors.size() >= limit) return;
  const bool missing = ts_node_is_missing(node);
  if (missing || ts_node_symbol(node) == TSSymbol(-1)) {
    TSyntaxError error;
    error.Offset = int(ts_node_start_byte(node));
    error.Length = int(ts_node_end_byte(node) - ts_node_start_byte(node));
    const TSPoint at = ts_node_start_point(node);
    error.Line = int(at.row);
    error.Column = int(at.column);
    if (missing) {
      error.Message = QStringLiteral("Missing %1").arg(QString::fromUtf8(ts_node_type(node)));
    } else {
      QString seen = phptree::Text(node, text).simplified();
      if (seen.size() > 40) seen = seen.left(37) + QStringLiteral("...");
      error.Message = seen.isEmpty() ? QStringLiteral("Syntax error")
                                     : QStringLiteral("Syntax error: unexpected \"%1\"").arg(seen);
    }
    errors << error;
    if (!missing) return;
  }
  const uint32_t n = ts_node_child_count(node);
  for (uint32_t i = 0; i < n && errors.size() < limit; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (ts_node_has_error(child)) CollectErrors(child, text, limit, errors);
  }
}

}  // namespace

TFileIndex ExtractFileIndex(const TPhpTree& tree, const QByteArray& text, const QString& path) {
  TExtractor extractor(text, path);
  if (tree.IsNull()) {
    TFileIndex empty;
    empty.Path = path;
    empty.Size = text.size();
    return empty;
  }
  return extractor.Run(tree.Root());
}

QList<TSyntaxError> CollectSyntaxErrors(TSNode root, const QByteArray& text, int limit) {
  QList<TSyntaxError> errors;
  if (!ts_node_is_null(root) && ts_node_has_error(root)) CollectErrors(root, text, limit, errors);
  return errors;
}

QString DocTagType(const QString& doc, const QString& tag, const QString& varName) {
  qsizetype at = 0;
  while ((at = doc.indexOf(tag, at)) >= 0) {
    at += tag.size();
    if (at < doc.size() && !doc[at].isSpace()) continue;  // @varx
    qsizetype i = at;
    while (i < doc.size() && (doc[i] == QLatin1Char(' ') || doc[i] == QLatin1Char('\t'))) ++i;
    // The type runs to the next blank outside <...>, {...} and (...).
    int depth = 0;
    const qsizetype typeStart = i;
    while (i < doc.size()) {
      const QChar c = doc[i];
      if (c == QLatin1Char('<') || c == QLatin1Char('{') || c == QLatin1Char('('))
        ++depth;
      else if (c == QLatin1Char('>') || c == QLatin1Char('}') || c == QLatin1Char(')'))
        --depth;
      else if (c.isSpace() && depth <= 0)
        break;
      ++i;
    }
    const QString type = doc.mid(typeStart, i - typeStart);
    if (type.isEmpty() || type.startsWith(QLatin1Char('$'))) continue;
    if (varName.isEmpty()) return type;
    while (i < doc.size() && (doc[i] == QLatin1Char(' ') || doc[i] == QLatin1Char('\t'))) ++i;
    qsizetype j = i;
    while (j < doc.size() && !doc[j].isSpace()) ++j;
    QString var = doc.mid(i, j - i);
    if (var.startsWith(QLatin1String("..."))) var = var.mid(3);
    if (var.startsWith(QLatin1Char('&'))) var = var.mid(1);
    if (var == varName || (tag == QLatin1String("@var") && !var.startsWith(QLatin1Char('$')))) return type;
  }
  return QString();
}

QString ResolveTypeText(const QString& written, const TNameScope& scope, const QString& selfClass,
                        const QString& parentClass) {
  QStringList parts;
  QString current;
  int depth = 0;
  auto flush = [&] {
    QString part = current.trimmed();
    current.clear();
    if (part.isEmpty()) return;
    if (part.startsWith(QLatin1Char('?'))) {
      part = part.mid(1).trimmed();
      parts << QStringLiteral("null");
    }
    QString suffix;
    while (part.endsWith(QLatin1String("[]"))) {
      suffix += QStringLiteral("[]");
      part.chop(2);
    }
    // Generic arguments of doc types: Collection<int, Item> is a Collection.
    const qsizetype generic = part.indexOf(QLatin1Char('<'));
    if (generic >= 0) part = part.left(generic);
    const qsizetype shape = part.indexOf(QLatin1Char('{'));
    if (shape >= 0) part = part.left(shape);
    if (part.isEmpty()) return;
    const QString lower = part.toLower();
    if (lower == QLatin1String("static") || lower == QLatin1String("$this")) {
      // The class of the receiver, which only the caller knows.
      parts << QStringLiteral("static") + suffix;
    } else if (lower == QLatin1String("self")) {
      parts << (selfClass.isEmpty() ? lower : QLatin1Char('\\') + selfClass) + suffix;
    } else if (lower == QLatin1String("parent")) {
      parts << (parentClass.isEmpty() ? lower : QLatin1Char('\\') + parentClass) + suffix;
    } else if (IsBuiltinTypeWord(lower) || !(part[0].isLetter() || part[0] == QLatin1Char('_') ||
                                             part[0] == QLatin1Char('\\') || part[0].unicode() >= 0x80)) {
      parts << lower + suffix;
    } else {
      parts << QLatin1Char('\\') + scope.ResolveClass(part) + suffix;
    }
  };
  QString types = written;
  if (!types.contains(QLatin1Char('<')) && !types.contains(QLatin1Char('{')))
    types.remove(QLatin1Char('(')).remove(QLatin1Char(')'));  // DNF groups: (A&B)|null
  for (const QChar c : types) {
    if (c == QLatin1Char('<') || c == QLatin1Char('{') || c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char('>') || c == QLatin1Char('}') || c == QLatin1Char(')')) --depth;
    if (depth <= 0 && (c == QLatin1Char('|') || c == QLatin1Char('&'))) {
      flush();
      continue;
    }
    current += c;
  }
  flush();
  parts.removeDuplicates();
  return parts.join(QLatin1Char('|'));
}
