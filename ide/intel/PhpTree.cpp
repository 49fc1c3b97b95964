#include "PhpTree.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {

TSSymbol Kind(const TSLanguage* language, const char* name, bool named = true) {
  const TSSymbol symbol = ts_language_symbol_for_name(language, name, uint32_t(strlen(name)), named);
  if (symbol == 0) throw std::logic_error(std::string("The PHP grammar has no node kind ") + name);
  return symbol;
}

TSFieldId FieldId(const TSLanguage* language, const char* name) {
  const TSFieldId id = ts_language_field_id_for_name(language, name, uint32_t(strlen(name)));
  if (id == 0) throw std::logic_error(std::string("The PHP grammar has no field ") + name);
  return id;
}

TPhpGrammar MakeGrammar() {
  const TSLanguage* l = tree_sitter_php();
  TPhpGrammar g{};
  g.Program = Kind(l, "program");
  g.Comment = Kind(l, "comment");
  g.Name = Kind(l, "name");
  g.QualifiedName = Kind(l, "qualified_name");
  g.RelativeName = Kind(l, "relative_name");
  g.NamespaceName = Kind(l, "namespace_name");
  g.NamespaceDefinition = Kind(l, "namespace_definition");
  g.NamespaceUseDeclaration = Kind(l, "namespace_use_declaration");
  g.NamespaceUseClause = Kind(l, "namespace_use_clause");
  g.NamespaceUseGroup = Kind(l, "namespace_use_group");
  g.ClassDeclaration = Kind(l, "class_declaration");
  g.InterfaceDeclaration = Kind(l, "interface_declaration");
  g.TraitDeclaration = Kind(l, "trait_declaration");
  g.EnumDeclaration = Kind(l, "enum_declaration");
  g.EnumCase = Kind(l, "enum_case");
  g.FunctionDefinition = Kind(l, "function_definition");
  g.MethodDeclaration = Kind(l, "method_declaration");
  g.PropertyDeclaration = Kind(l, "property_declaration");
  g.PropertyElement = Kind(l, "property_element");
  g.PropertyPromotionParameter = Kind(l, "property_promotion_parameter");
  g.SimpleParameter = Kind(l, "simple_parameter");
  g.VariadicParameter = Kind(l, "variadic_parameter");
  g.ConstDeclaration = Kind(l, "const_declaration");
  g.ConstElement = Kind(l, "const_element");
  g.DeclarationList = Kind(l, "declaration_list");
  g.EnumDeclarationList = Kind(l, "enum_declaration_list");
  g.UseDeclaration = Kind(l, "use_declaration");
  g.BaseClause = Kind(l, "base_clause");
  g.ClassInterfaceClause = Kind(l, "class_interface_clause");
  g.AnonymousClass = Kind(l, "anonymous_class");
  g.AnonymousFunction = Kind(l, "anonymous_function");
  g.ArrowFunction = Kind(l, "arrow_function");
  g.CompoundStatement = Kind(l, "compound_statement");
  g.VariableName = Kind(l, "variable_name");
  g.FunctionCallExpression = Kind(l, "function_call_expression");
  g.MemberCallExpression = Kind(l, "member_call_expression");
  g.NullsafeMemberCallExpression = Kind(l, "nullsafe_member_call_expression");
  g.ScopedCallExpression = Kind(l, "scoped_call_expression");
  g.MemberAccessExpression = Kind(l, "member_access_expression");
  g.NullsafeMemberAccessExpression = Kind(l, "nullsafe_member_access_expression");
  g.ScopedPropertyAccessExpression = Kind(l, "scoped_property_access_expression");
  g.ClassConstantAccessExpression = Kind(l, "class_constant_access_expression");
  g.ObjectCreationExpression = Kind(l, "object_creation_expression");
  g.AssignmentExpression = Kind(l, "assignment_expression");
  g.BinaryExpression = Kind(l, "binary_expression");
  g.ParenthesizedExpression = Kind(l, "parenthesized_expression");
  g.CloneExpression = Kind(l, "clone_expression");
  g.RelativeScope = Kind(l, "relative_scope");
  g.NamedType = Kind(l, "named_type");
  g.OptionalType = Kind(l, "optional_type");
  g.UnionType = Kind(l, "union_type");
  g.IntersectionType = Kind(l, "intersection_type");
  g.PrimitiveType = Kind(l, "primitive_type");
  g.CatchClause = Kind(l, "catch_clause");
  g.TypeList = Kind(l, "type_list");
  g.IfStatement = Kind(l, "if_statement");
  g.ElseIfClause = Kind(l, "else_if_clause");
  g.ElseClause = Kind(l, "else_clause");
  g.WhileStatement = Kind(l, "while_statement");
  g.ForeachStatement = Kind(l, "foreach_statement");
  g.Arguments = Kind(l, "arguments");
  g.Argument = Kind(l, "argument");
  g.String = Kind(l, "string");
  g.EncapsedString = Kind(l, "encapsed_string");
  g.StringContent = Kind(l, "string_content");
  g.ReferenceModifier = Kind(l, "reference_modifier");
  g.StaticModifier = Kind(l, "static_modifier");
  g.AbstractModifier = Kind(l, "abstract_modifier");
  g.VisibilityModifier = Kind(l, "visibility_modifier");
  g.ReadonlyModifier = Kind(l, "readonly_modifier");
  g.Attribute = Kind(l, "attribute");
  g.AttributeList = Kind(l, "attribute_list");
  g.FormalParameters = Kind(l, "formal_parameters");
  g.ExpressionStatement = Kind(l, "expression_statement");
  g.Error = TSSymbol(-1);  // ts_builtin_sym_error of the parser header
  g.InstanceofKeyword = Kind(l, "instanceof", false);
  g.FunctionStaticDeclaration = Kind(l, "function_static_declaration");
  g.StaticVariableDeclaration = Kind(l, "static_variable_declaration");
  g.GlobalDeclaration = Kind(l, "global_declaration");
  g.UseList = Kind(l, "use_list");
  g.UseAsClause = Kind(l, "use_as_clause");
  g.ListLiteral = Kind(l, "list_literal");
  g.ColonBlock = Kind(l, "colon_block");
  g.SubscriptExpression = Kind(l, "subscript_expression");
  g.Text = Kind(l, "text");
  g.TextInterpolation = Kind(l, "text_interpolation");
  g.Heredoc = Kind(l, "heredoc");
  g.Nowdoc = Kind(l, "nowdoc");
  g.BottomType = Kind(l, "bottom_type");
  g.DisjunctiveNormalFormType = Kind(l, "disjunctive_normal_form_type");
  g.ConditionalExpression = Kind(l, "conditional_expression");
  g.UnaryOpExpression = Kind(l, "unary_op_expression");
  g.MatchExpression = Kind(l, "match_expression");
  g.ArrayCreationExpression = Kind(l, "array_creation_expression");

  g.FName = FieldId(l, "name");
  g.FBody = FieldId(l, "body");
  g.FParameters = FieldId(l, "parameters");
  g.FReturnType = FieldId(l, "return_type");
  g.FType = FieldId(l, "type");
  g.FAlias = FieldId(l, "alias");
  g.FLeft = FieldId(l, "left");
  g.FRight = FieldId(l, "right");
  g.FOperator = FieldId(l, "operator");
  g.FObject = FieldId(l, "object");
  g.FScope = FieldId(l, "scope");
  g.FArguments = FieldId(l, "arguments");
  g.FFunction = FieldId(l, "function");
  g.FDefaultValue = FieldId(l, "default_value");
  g.FCondition = FieldId(l, "condition");
  g.FAlternative = FieldId(l, "alternative");
  g.FValue = FieldId(l, "value");
  g.FPrefix = FieldId(l, "prefix");
  g.FAttributes = FieldId(l, "attributes");
  g.FVisibility = FieldId(l, "visibility");
  g.FReadonly = FieldId(l, "readonly");
  g.FReferenceModifier = FieldId(l, "reference_modifier");
  return g;
}

}  // namespace

const TPhpGrammar& TPhpGrammar::Get() {
  static const TPhpGrammar grammar = MakeGrammar();
  return grammar;
}

TPhpTree::~TPhpTree() {
  if (tree_) ts_tree_delete(tree_);
}

TPhpTree& TPhpTree::operator=(TPhpTree&& other) noexcept {
  if (this != &other) {
    if (tree_) ts_tree_delete(tree_);
    tree_ = other.tree_;
    other.tree_ = nullptr;
  }
  return *this;
}

TSNode TPhpTree::Root() const { return ts_tree_root_node(tree_); }

TPhpTree TPhpTree::Clone() const { return TPhpTree(tree_ ? ts_tree_copy(tree_) : nullptr); }

void TPhpTree::Edit(uint32_t start, uint32_t oldEnd, uint32_t newEnd, TSPoint startPoint, TSPoint oldEndPoint,
                    TSPoint newEndPoint) {
  if (!tree_) return;
  const TSInputEdit edit{start, oldEnd, newEnd, startPoint, oldEndPoint, newEndPoint};
  ts_tree_edit(tree_, &edit);
}

TPhpParser::TPhpParser() : parser_(ts_parser_new()) {
  if (!ts_parser_set_language(parser_, tree_sitter_php())) {
    ts_parser_delete(parser_);
    throw std::runtime_error("The tree-sitter runtime refuses the PHP grammar's language version");
  }
}

TPhpParser::~TPhpParser() { ts_parser_delete(parser_); }

TPhpTree TPhpParser::Parse(const QByteArray& text, const TPhpTree* old) {
  if (quint64(text.size()) > std::numeric_limits<uint32_t>::max()) return {};
  return TPhpTree(
      ts_parser_parse_string(parser_, old ? old->Raw() : nullptr, text.constData(), uint32_t(text.size())));
}

TPhpTree TPhpParser::Parse(const std::function<QByteArrayView(uint32_t offset)>& read, const TPhpTree* old) {
  struct TReader {
    const std::function<QByteArrayView(uint32_t)>* Read;
    static const char* Next(void* payload, uint32_t offset, TSPoint, uint32_t* length) {
      const QByteArrayView bytes = (*static_cast<TReader*>(payload)->Read)(offset);
      *length = uint32_t(bytes.size());
      return bytes.data();
    }
  } reader{&read};
  const TSInput input{&reader, &TReader::Next, TSInputEncodingUTF8};
  return TPhpTree(ts_parser_parse(parser_, old ? old->Raw() : nullptr, input));
}

namespace phptree {

QByteArrayView Bytes(TSNode node, const QByteArray& text) {
  const uint32_t start = ts_node_start_byte(node);
  const uint32_t end = ts_node_end_byte(node);
  if (end > uint32_t(text.size()) || start > end) return {};
  return QByteArrayView(text.constData() + start, end - start);
}

QString Text(TSNode node, const QByteArray& text) { return QString::fromUtf8(Bytes(node, text)); }

TSNode ChildOfKind(TSNode node, TSSymbol kind) {
  const uint32_t n = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < n; ++i) {
    const TSNode child = ts_node_named_child(node, i);
    if (ts_node_symbol(child) == kind) return child;
  }
  return TSNode{};
}

bool HasChild(TSNode node, TSSymbol kind) {
  const uint32_t n = ts_node_child_count(node);
  for (uint32_t i = 0; i < n; ++i)
    if (ts_node_symbol(ts_node_child(node, i)) == kind) return true;
  return false;
}

TSNode NamedNodeAt(TSNode root, uint32_t offset) {
  TSNode node = ts_node_named_descendant_for_byte_range(root, offset, offset);
  // At a word's end the range lookup gives what follows it; the word
  // before the caret is meant.
  if (offset > 0 && (ts_node_is_null(node) || ts_node_start_byte(node) == offset)) {
    const TSNode before = ts_node_named_descendant_for_byte_range(root, offset - 1, offset - 1);
    if (!ts_node_is_null(before) && ts_node_end_byte(before) == offset && ts_node_child_count(before) == 0)
      return before;
  }
  return node;
}

}  // namespace phptree
