// PHP syntax trees from tree-sitter and its PHP grammar, in process.
//
// TPhpParser parses UTF-8 text (the PHP grammar: HTML around <?php ... ?>)
// into a TPhpTree; a tree kept with its text is re-parsed after edits by
// telling it each edit (TPhpTree::Edit) and parsing again with the old tree,
// which costs about what the edit touched. Trees own their tree-sitter tree;
// a copy (Clone) is cheap and may be read on another thread, a tree itself is
// read by one thread at a time. A parser is used by one thread at a time.
//
// Offsets are bytes of the UTF-8 text; rows are 0-based lines, columns bytes
// within the line.
//
// TPhpGrammar names the grammar's node kinds and fields once, as numbers,
// so walks compare numbers instead of strings.
#pragma once

#include <tree_sitter/api.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The grammar's entry point, compiled from its generated parser.
extern "C" const TSLanguage* tree_sitter_php();

struct TPhpGrammar {
  // Node kinds.
  TSSymbol Program, Comment, Name, QualifiedName, RelativeName, NamespaceName, NamespaceDefinition,
      NamespaceUseDeclaration, NamespaceUseClause, NamespaceUseGroup, ClassDeclaration, InterfaceDeclaration,
      TraitDeclaration, EnumDeclaration, EnumCase, FunctionDefinition, MethodDeclaration, PropertyDeclaration,
      PropertyElement, PropertyPromotionParameter, SimpleParameter, VariadicParameter, ConstDeclaration,
      ConstElement, DeclarationList, EnumDeclarationList, UseDeclaration, BaseClause, ClassInterfaceClause,
      AnonymousClass, AnonymousFunction, ArrowFunction, CompoundStatement, VariableName,
      FunctionCallExpression, MemberCallExpression, NullsafeMemberCallExpression, ScopedCallExpression,
      MemberAccessExpression, NullsafeMemberAccessExpression, ScopedPropertyAccessExpression,
      ClassConstantAccessExpression, ObjectCreationExpression, AssignmentExpression, BinaryExpression,
      ParenthesizedExpression, CloneExpression, RelativeScope, NamedType, OptionalType, UnionType,
      IntersectionType, PrimitiveType, CatchClause, TypeList, IfStatement, ElseIfClause, ElseClause,
      WhileStatement, ForeachStatement, Arguments, Argument, String, EncapsedString, StringContent,
      ReferenceModifier, StaticModifier, AbstractModifier, VisibilityModifier, ReadonlyModifier, Attribute,
      AttributeList, FormalParameters, ExpressionStatement, Error, InstanceofKeyword,
      FunctionStaticDeclaration, StaticVariableDeclaration, GlobalDeclaration, UseList, UseAsClause,
      ListLiteral, ColonBlock, SubscriptExpression, Text, TextInterpolation, Heredoc, Nowdoc, BottomType,
      DisjunctiveNormalFormType, ConditionalExpression, UnaryOpExpression, MatchExpression,
      ArrayCreationExpression;
  // Fields.
  TSFieldId FName, FBody, FParameters, FReturnType, FType, FAlias, FLeft, FRight, FOperator, FObject, FScope,
      FArguments, FFunction, FDefaultValue, FCondition, FAlternative, FValue, FPrefix, FAttributes,
      FVisibility, FReadonly, FReferenceModifier;

  // The one table, made on first use (immutable afterwards).
  static const TPhpGrammar& Get();
};

class TPhpTree {
 public:
  TPhpTree() = default;
  explicit TPhpTree(TSTree* tree) : tree_(tree) {}
  ~TPhpTree();
  TPhpTree(TPhpTree&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }
  TPhpTree& operator=(TPhpTree&& other) noexcept;
  TPhpTree(const TPhpTree&) = delete;
  TPhpTree& operator=(const TPhpTree&) = delete;

  bool IsNull() const { return !tree_; }
  TSNode Root() const;
  TSTree* Raw() const { return tree_; }
  // A copy of the tree for another thread (cheap: the nodes are shared).
  TPhpTree Clone() const;

  // Tells the tree of one edit of its text: bytes [start, oldEnd) became
  // [start, newEnd); the points are the rows and byte columns of those
  // offsets, the old ones in the old text, the new one in the new text.
  void Edit(uint32_t start, uint32_t oldEnd, uint32_t newEnd, TSPoint startPoint, TSPoint oldEndPoint,
            TSPoint newEndPoint);

 private:
  TSTree* tree_ = nullptr;
};

class TPhpParser {
 public:
  TPhpParser();
  ~TPhpParser();
  TPhpParser(const TPhpParser&) = delete;
  TPhpParser& operator=(const TPhpParser&) = delete;

  // Parses text; with an old tree that was told every edit since, only what
  // changed is parsed again. A text of more than 4 GB yields a null tree.
  TPhpTree Parse(const QByteArray& text, const TPhpTree* old = nullptr);
  // The same over text read in pieces: read(offset) gives the bytes at
  // offset (any length, empty at the end). For an editor's buffer.
  TPhpTree Parse(const std::function<QByteArrayView(uint32_t offset)>& read, const TPhpTree* old);

 private:
  TSParser* parser_;
};

// Node helpers over one text.
namespace phptree {

inline bool Is(TSNode node, TSSymbol kind) { return !ts_node_is_null(node) && ts_node_symbol(node) == kind; }
// The node's bytes.
QByteArrayView Bytes(TSNode node, const QByteArray& text);
// The node's text.
QString Text(TSNode node, const QByteArray& text);
// The child of a field, or a null node.
inline TSNode Field(TSNode node, TSFieldId field) { return ts_node_child_by_field_id(node, field); }
// The first named child of a kind, or a null node.
TSNode ChildOfKind(TSNode node, TSSymbol kind);
// Whether a direct child (named or not) is of a kind.
bool HasChild(TSNode node, TSSymbol kind);
// The innermost named node holding byte offset (ending at it counts too,
// so a caret just after a word finds the word).
TSNode NamedNodeAt(TSNode root, uint32_t offset);

}  // namespace phptree
