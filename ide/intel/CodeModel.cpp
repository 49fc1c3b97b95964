#include "CodeModel.h"

#include <QHash>

const char* SymbolKindWord(TSymbolKind kind) {
  switch (kind) {
    case TSymbolKind::Class: return "class";
    case TSymbolKind::Interface: return "interface";
    case TSymbolKind::Trait: return "trait";
    case TSymbolKind::Enum: return "enum";
    case TSymbolKind::EnumCase: return "case";
    case TSymbolKind::Function: return "function";
    case TSymbolKind::Method: return "method";
    case TSymbolKind::Property: return "property";
    case TSymbolKind::ClassConstant: return "classconst";
    case TSymbolKind::Constant: return "constant";
  }
  return "?";
}

bool IsClassLike(TSymbolKind kind) {
  return kind == TSymbolKind::Class || kind == TSymbolKind::Interface || kind == TSymbolKind::Trait ||
         kind == TSymbolKind::Enum;
}

bool IsMember(TSymbolKind kind) {
  return kind == TSymbolKind::Method || kind == TSymbolKind::Property || kind == TSymbolKind::ClassConstant ||
         kind == TSymbolKind::EnumCase;
}

QString ClassKey(const QString& fqn) { return fqn.toLower(); }

QString SymbolKey(TSymbolKind kind, const QString& fqn) {
  switch (kind) {
    case TSymbolKind::Class:
    case TSymbolKind::Interface:
    case TSymbolKind::Trait:
    case TSymbolKind::Enum:
    case TSymbolKind::Function:
    case TSymbolKind::Method: return fqn.toLower();
    case TSymbolKind::Constant: {
      // A constant's namespace is compared without case, its name with it.
      const qsizetype slash = fqn.lastIndexOf(QLatin1Char('\\'));
      return slash < 0 ? fqn : fqn.left(slash).toLower() + fqn.mid(slash);
    }
    case TSymbolKind::Property:
    case TSymbolKind::ClassConstant:
    case TSymbolKind::EnumCase: {
      const qsizetype sep = fqn.indexOf(QLatin1String("::"));
      return sep < 0 ? fqn : fqn.left(sep).toLower() + fqn.mid(sep);
    }
  }
  return fqn;
}

QStringList ClassesOfType(const QString& type) {
  QStringList classes;
  for (const QString& part : type.split(QLatin1Char('|'), Qt::SkipEmptyParts))
    if (part.startsWith(QLatin1Char('\\')) && !part.endsWith(QLatin1String("[]"))) classes << part.mid(1);
  return classes;
}

QStringList ElementClassesOfType(const QString& type) {
  QStringList classes;
  for (const QString& part : type.split(QLatin1Char('|'), Qt::SkipEmptyParts))
    if (part.startsWith(QLatin1Char('\\')) && part.endsWith(QLatin1String("[]")))
      classes << part.mid(1, part.size() - 3);
  return classes;
}

uint32_t ReferenceHash(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
  return uint32_t(qHash(QStringView(name).mid(slash + 1).toString().toLower()));
}
