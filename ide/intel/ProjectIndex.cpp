#include "ProjectIndex.h"

#include <QSet>

#include <mutex>

namespace {

QChar CategoryOf(TSymbolKind kind) {
  switch (kind) {
    case TSymbolKind::Class:
    case TSymbolKind::Interface:
    case TSymbolKind::Trait:
    case TSymbolKind::Enum: return QLatin1Char('c');
    case TSymbolKind::Function: return QLatin1Char('f');
    case TSymbolKind::Constant: return QLatin1Char('k');
    case TSymbolKind::Method: return QLatin1Char('m');
    case TSymbolKind::Property: return QLatin1Char('p');
    case TSymbolKind::ClassConstant:
    case TSymbolKind::EnumCase: return QLatin1Char('o');
  }
  return QLatin1Char('?');
}

QChar CategoryOf(TMemberKind kind) {
  switch (kind) {
    case TMemberKind::Method: return QLatin1Char('m');
    case TMemberKind::Property: return QLatin1Char('p');
    case TMemberKind::Constant: return QLatin1Char('o');
  }
  return QLatin1Char('?');
}

TMemberKind MemberKindOf(TSymbolKind kind) {
  if (kind == TSymbolKind::Method) return TMemberKind::Method;
  if (kind == TSymbolKind::Property) return TMemberKind::Property;
  return TMemberKind::Constant;
}

// The member's name as compared, kind letter first.
QString MemberNameKey(TMemberKind kind, const QString& name) {
  return CategoryOf(kind) + (kind == TMemberKind::Method ? name.toLower() : name);
}

QString MemberKey(const QString& classFqn, const QString& name, TMemberKind kind) {
  const QString cls = classFqn.toLower();
  switch (kind) {
    case TMemberKind::Method: return QLatin1Char('m') + cls + QStringLiteral("::") + name.toLower();
    case TMemberKind::Property: return QLatin1Char('p') + cls + QStringLiteral("::$") + name;
    case TMemberKind::Constant: return QLatin1Char('o') + cls + QStringLiteral("::") + name;
  }
  return QString();
}

void RemoveFile(QList<TSymbolRef>& list, const TFileIndex* file) {
  list.removeIf([file](const TSymbolRef& r) { return r.File.get() == file; });
}

}  // namespace

QString TProjectIndex::KeyOf(const TSymbol& symbol) {
  return CategoryOf(symbol.Kind) + SymbolKey(symbol.Kind, symbol.Fqn);
}

void TProjectIndex::Put(TFileIndexPtr file) {
  if (!file) return;
  std::unique_lock lock(mutex_);
  const auto it = files_.find(file->Path);
  if (it != files_.end()) Unlink(*it);
  files_.insert(file->Path, file);
  Link(file);
}

void TProjectIndex::Remove(const QString& path) {
  std::unique_lock lock(mutex_);
  const auto it = files_.find(path);
  if (it == files_.end()) return;
  Unlink(*it);
  files_.erase(it);
}

void TProjectIndex::Clear() {
  std::unique_lock lock(mutex_);
  files_.clear();
  byKey_.clear();
  topLevelNames_.clear();
  membersByName_.clear();
  childrenOf_.clear();
}

void TProjectIndex::Link(const TFileIndexPtr& file) {
  for (int i = 0; i < int(file->Symbols.size()); ++i) {
    const TSymbol& s = file->Symbols[size_t(i)];
    const TSymbolRef ref{file, i};
    byKey_[KeyOf(s)].append(ref);
    if (IsMember(s.Kind)) {
      membersByName_[MemberNameKey(MemberKindOf(s.Kind), s.Name)].append(ref);
    } else {
      topLevelNames_[s.Name.toLower()].append(ref);
    }
    if (IsClassLike(s.Kind))
      for (const QStringList* bases : {&s.Extends, &s.Implements, &s.Traits})
        for (const QString& base : *bases) childrenOf_[base.toLower()].append(s.Fqn);
  }
}

void TProjectIndex::Unlink(const TFileIndexPtr& file) {
  const TFileIndex* raw = file.get();
  for (const TSymbol& s : file->Symbols) {
    auto drop = [raw](auto& table, const QString& key) {
      const auto it = table.find(key);
      if (it == table.end()) return;
      RemoveFile(*it, raw);
      if (it->isEmpty()) table.erase(it);
    };
    drop(byKey_, KeyOf(s));
    if (IsMember(s.Kind))
      drop(membersByName_, MemberNameKey(MemberKindOf(s.Kind), s.Name));
    else
      drop(topLevelNames_, s.Name.toLower());
    if (IsClassLike(s.Kind))
      for (const QStringList* bases : {&s.Extends, &s.Implements, &s.Traits})
        for (const QString& base : *bases) {
          const auto it = childrenOf_.find(base.toLower());
          if (it == childrenOf_.end()) continue;
          it->removeOne(s.Fqn);
          if (it->isEmpty()) childrenOf_.erase(it);
        }
  }
}

TFileIndexPtr TProjectIndex::File(const QString& path) const {
  std::shared_lock lock(mutex_);
  return files_.value(path);
}

int TProjectIndex::FileCount() const {
  std::shared_lock lock(mutex_);
  return int(files_.size());
}

QStringList TProjectIndex::Paths() const {
  std::shared_lock lock(mutex_);
  return files_.keys();
}

void TProjectIndex::ForEachFile(const std::function<void(const TFileIndex&)>& fn) const {
  std::shared_lock lock(mutex_);
  for (const TFileIndexPtr& file : files_) fn(*file);
}

QList<TSymbolRef> TProjectIndex::Lookup(const QString& key) const {
  std::shared_lock lock(mutex_);
  return byKey_.value(key);
}

QList<TSymbolRef> TProjectIndex::FindClass(const QString& fqn) const {
  return Lookup(QLatin1Char('c') + fqn.toLower());
}

QList<TSymbolRef> TProjectIndex::FindFunction(const QString& fqn) const {
  return Lookup(QLatin1Char('f') + fqn.toLower());
}

QList<TSymbolRef> TProjectIndex::FindConstant(const QString& fqn) const {
  return Lookup(QLatin1Char('k') + SymbolKey(TSymbolKind::Constant, fqn));
}

QStringList TProjectIndex::AncestorsLocked(const QString& classFqn) const {
  QStringList order;
  QSet<QString> seen{classFqn.toLower()};
  std::function<void(const QString&)> visit = [&](const QString& cls) {
    for (const TSymbolRef& ref : byKey_.value(QLatin1Char('c') + cls.toLower())) {
      const TSymbol& s = ref.Symbol();
      for (const QStringList* bases : {&s.Traits, &s.Extends, &s.Implements})
        for (const QString& base : *bases) {
          if (seen.contains(base.toLower())) continue;
          seen.insert(base.toLower());
          order << base;
          visit(base);
        }
    }
  };
  visit(classFqn);
  return order;
}

QStringList TProjectIndex::DescendantsLocked(const QString& classFqn) const {
  QStringList order;
  QSet<QString> seen{classFqn.toLower()};
  QStringList queue{classFqn};
  while (!queue.isEmpty()) {
    const QString cls = queue.takeFirst();
    for (const QString& child : childrenOf_.value(cls.toLower())) {
      if (seen.contains(child.toLower())) continue;
      seen.insert(child.toLower());
      order << child;
      queue << child;
    }
  }
  return order;
}

QStringList TProjectIndex::Ancestors(const QString& classFqn) const {
  std::shared_lock lock(mutex_);
  return AncestorsLocked(classFqn);
}

QStringList TProjectIndex::Descendants(const QString& classFqn) const {
  std::shared_lock lock(mutex_);
  return DescendantsLocked(classFqn);
}

QList<TSymbolRef> TProjectIndex::FindMemberLocked(const QString& classFqn, const QString& name,
                                                  TMemberKind kind) const {
  QList<TSymbolRef> found = byKey_.value(MemberKey(classFqn, name, kind));
  if (!found.isEmpty()) return found;
  for (const QString& ancestor : AncestorsLocked(classFqn)) {
    found = byKey_.value(MemberKey(ancestor, name, kind));
    if (!found.isEmpty()) return found;
  }
  return found;
}

QList<TSymbolRef> TProjectIndex::FindMember(const QString& classFqn, const QString& name,
                                            TMemberKind kind) const {
  std::shared_lock lock(mutex_);
  return FindMemberLocked(classFqn, name, kind);
}

QList<TSymbolRef> TProjectIndex::Members(const QString& classFqn) const {
  std::shared_lock lock(mutex_);
  QList<TSymbolRef> members;
  QSet<QString> names;
  QStringList classes{classFqn};
  classes << AncestorsLocked(classFqn);
  for (const QString& cls : classes) {
    for (const TSymbolRef& ref : byKey_.value(QLatin1Char('c') + cls.toLower())) {
      const auto& symbols = ref.File->Symbols;
      for (int i = ref.Index + 1; i < int(symbols.size()) && symbols[size_t(i)].Start < ref.Symbol().End;
           ++i) {
        const TSymbol& m = symbols[size_t(i)];
        if (m.Parent != ref.Index) continue;
        const QString key = MemberNameKey(MemberKindOf(m.Kind), m.Name);
        if (names.contains(key)) continue;
        names.insert(key);
        members.append(TSymbolRef{ref.File, i});
      }
    }
  }
  return members;
}

QList<TSymbolRef> TProjectIndex::WithPrefix(const QString& prefix, int limit) const {
  std::shared_lock lock(mutex_);
  QList<TSymbolRef> found;
  const QString lower = prefix.toLower();
  for (auto it = topLevelNames_.lowerBound(lower); it != topLevelNames_.end() && found.size() < limit; ++it) {
    if (!it.key().startsWith(lower)) break;
    for (const TSymbolRef& ref : *it) {
      if (found.size() >= limit) break;
      found.append(ref);
    }
  }
  return found;
}

QList<TSymbolRef> TProjectIndex::Search(const QString& text, int limit) const {
  std::shared_lock lock(mutex_);
  QList<TSymbolRef> starts;
  QList<TSymbolRef> contains;
  // "Cart::add" and "Shop\Cart" look at the qualified names.
  const bool qualified = text.contains(QLatin1String("::")) || text.contains(QLatin1Char('\\'));
  for (const TFileIndexPtr& file : files_) {
    for (int i = 0; i < int(file->Symbols.size()); ++i) {
      const TSymbol& s = file->Symbols[size_t(i)];
      if (s.Name.startsWith(text, Qt::CaseInsensitive)) {
        if (starts.size() < limit) starts.append(TSymbolRef{file, i});
      } else if (contains.size() + starts.size() < limit &&
                 (qualified ? s.Fqn : s.Name).contains(text, Qt::CaseInsensitive)) {
        contains.append(TSymbolRef{file, i});
      }
    }
  }
  auto byName = [](const TSymbolRef& a, const TSymbolRef& b) {
    const int c = QString::compare(a.Symbol().Name, b.Symbol().Name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.Symbol().Fqn < b.Symbol().Fqn;
  };
  std::sort(starts.begin(), starts.end(), byName);
  std::sort(contains.begin(), contains.end(), byName);
  starts << contains;
  if (starts.size() > limit) starts.resize(limit);
  return starts;
}

QList<TUsage> TProjectIndex::Usages(const TSymbolRef& target) const {
  QList<TUsage> usages;
  if (target.IsNull()) return usages;
  const TSymbol& symbol = target.Symbol();
  std::shared_lock lock(mutex_);

  TReference::Kind kind = TReference::ClassName;
  QString name;          // as TReference::Name holds it
  QSet<QString> family;  // members: lower-case classes whose receivers count
  bool unknownReceivers = false;
  switch (symbol.Kind) {
    case TSymbolKind::Class:
    case TSymbolKind::Interface:
    case TSymbolKind::Trait:
    case TSymbolKind::Enum:
      kind = TReference::ClassName;
      name = symbol.Fqn.toLower();
      break;
    case TSymbolKind::Function:
      kind = TReference::FunctionCall;
      name = symbol.Fqn.toLower();
      break;
    case TSymbolKind::Constant:
      kind = TReference::ConstantName;
      name = symbol.Fqn;
      break;
    case TSymbolKind::Method:
    case TSymbolKind::Property:
    case TSymbolKind::ClassConstant:
    case TSymbolKind::EnumCase: {
      kind = symbol.Kind == TSymbolKind::Method     ? TReference::MethodCall
             : symbol.Kind == TSymbolKind::Property ? TReference::PropertyAccess
                                                    : TReference::ClassConstant;
      name = symbol.Kind == TSymbolKind::Method ? symbol.Name.toLower() : symbol.Name;
      const QString owner = symbol.Fqn.left(symbol.Fqn.indexOf(QLatin1String("::")));
      family.insert(owner.toLower());
      for (const QString& c : AncestorsLocked(owner)) family.insert(c.toLower());
      for (const QString& c : DescendantsLocked(owner)) family.insert(c.toLower());
      // Receivers the files could not tell count when no other class has
      // a member of this name.
      unknownReceivers = true;
      for (const TSymbolRef& other :
           membersByName_.value(MemberNameKey(MemberKindOf(symbol.Kind), symbol.Name))) {
        const QString cls = other.Symbol().Fqn.left(other.Symbol().Fqn.indexOf(QLatin1String("::")));
        if (!family.contains(cls.toLower())) {
          unknownReceivers = false;
          break;
        }
      }
      break;
    }
  }
  // A function of a namespace is also what an unqualified call in that
  // namespace reaches; a global one what an unqualified call elsewhere
  // reaches when the namespace has no function of that name.
  const bool global = !symbol.Fqn.contains(QLatin1Char('\\'));
  const uint32_t hash = ReferenceHash(symbol.Name);
  for (const TFileIndexPtr& file : files_) {
    const auto& refs = file->References;
    const auto& hashes = file->ReferenceHashes;
    for (size_t i = 0; i < hashes.size(); ++i) {
      if (hashes[i] != hash) continue;
      const TReference& r = refs[i];
      if (r.RefKind != kind) continue;
      bool match = false;
      if (!family.isEmpty()) {
        if (r.Name != name) continue;
        match = r.Receiver.isEmpty() ? unknownReceivers : family.contains(r.Receiver.toLower());
      } else if (r.Name == name) {
        match = true;
      } else if (global && r.Fallback) {
        // "ns\foo" falling back to "foo".
        const qsizetype slash = r.Name.lastIndexOf(QLatin1Char('\\'));
        const bool sameName = kind == TReference::ConstantName
                                  ? r.Name.mid(slash + 1) == name
                                  : r.Name.mid(slash + 1).compare(name, Qt::CaseInsensitive) == 0;
        if (sameName) {
          const QString key =
              (kind == TReference::ConstantName ? QLatin1Char('k') + SymbolKey(TSymbolKind::Constant, r.Name)
                                                : QLatin1Char('f') + r.Name.toLower());
          match = !byKey_.contains(key);
        }
      }
      if (match) usages.append(TUsage{file->Path, r.Line, r.Column, r.Offset, r.Length});
    }
  }
  std::sort(usages.begin(), usages.end(), [](const TUsage& a, const TUsage& b) {
    return a.Path != b.Path ? a.Path < b.Path : a.Offset < b.Offset;
  });
  return usages;
}
