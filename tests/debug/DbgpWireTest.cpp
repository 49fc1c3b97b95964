// The DBGp wire, packets and values: pure functions over tables of cases.
#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

#include "DbgpMessage.h"
#include "DbgpValues.h"
#include "DbgpWire.h"
#include "EngineChoice.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using dbgp::TMessage;
using dbgp::TProperty;

// ---- Commands ------------------------------------------------------------------

TEST(DbgpCommands, ArgumentsAreQuotedWhereTheyMustBe) {
  const struct {
    QString value;
    QString quoted;
  } cases[] = {
      {"plain", "plain"},
      {"file:///a%20b.php", "file:///a%20b.php"},
      {"a b", "\"a b\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {QStringLiteral("nul") + QChar(0) + "x", "nulx"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbgp::QuoteArgument(c.value), c.quoted) << c.value.toStdString();
}

// The bytes of a command line with its NUL.
QByteArray Z(const char* line) { return QByteArray(line) + '\0'; }

TEST(DbgpCommands, ACommandIsOneNulTerminatedLineWithItsDataInBase64) {
  EXPECT_EQ(dbgp::CommandBytes("run", 7), Z("run -i 7"));
  EXPECT_EQ(dbgp::CommandBytes("feature_set", 1, {{'n', "max_depth"}, {'v', "2"}}),
            Z("feature_set -i 1 -n max_depth -v 2"));
  EXPECT_EQ(dbgp::CommandBytes("eval", 3, {}, "$a['x y']"), Z("eval -i 3 -- JGFbJ3ggeSdd"));
  // Empty data still says "--": an empty expression is one.
  EXPECT_EQ(dbgp::CommandBytes("eval", 4, {}, QByteArray("")), Z("eval -i 4 -- "));
  EXPECT_EQ(dbgp::CommandBytes("property_get", 5, {{'n', "$a[\"k y\"]"}}),
            Z("property_get -i 5 -n \"$a[\\\"k y\\\"]\""));
}

TEST(DbgpPaths, FileUrisGoBothWays) {
  const struct {
    QString path;
    QString uri;
  } cases[] = {
      {"/work/a.php", "file:///work/a.php"},
      {"/work/a b/ü.php", "file:///work/a%20b/%C3%BC.php"},
      {"/x/100%.php", "file:///x/100%25.php"},
      {"/x/#1.php", "file:///x/%231.php"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dbgp::FileUri(c.path), c.uri);
    EXPECT_EQ(dbgp::PathOfUri(c.uri), c.path);
  }
  EXPECT_EQ(dbgp::PathOfUri("file://localhost/x/a.php"), "/x/a.php");
  EXPECT_EQ(dbgp::PathOfUri("dbgp://1"), "dbgp://1");  // eval'd code and the like
  EXPECT_EQ(dbgp::FileUri("relative.php"), "relative.php");
}

// ---- Packets ----------------------------------------------------------------------

QByteArray Packet(const QByteArray& xml) { return QByteArray::number(xml.size()) + '\0' + xml + '\0'; }

TEST(DbgpPackets, WholePacketsComeOutHoweverTheBytesAreSplit) {
  const QByteArray stream = Packet("<a/>") + Packet("<response/>") + Packet("");
  for (qsizetype chunk = 1; chunk <= stream.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    dbgp::TPacketReader reader;
    QStringList out;
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
      ASSERT_TRUE(reader.Append(stream.mid(i, chunk)));
      QByteArray xml;
      while (reader.Next(xml)) out << QString::fromLatin1(xml);
    }
    EXPECT_EQ(out, (QStringList{"<a/>", "<response/>", ""}));
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(DbgpPackets, ABrokenStreamIsSaidOnceAndNothingMoreIsTaken) {
  const struct {
    QByteArray bytes;
    QString error;
  } cases[] = {
      {QByteArray("12x\0<a/>\0", 9), "a packet length that is no number"},
      {QByteArray("\0<a/>\0", 6), "a packet length that is no number"},
      {QByteArray("-4\0<a/>\0", 8), "a packet length that is no number"},
      {QByteArray("2\0<a/>\0", 7), "a packet longer than its length says"},
      {QByteArray("99999999999\0", 12), "a packet of 99999999999 bytes, more than 67108864"},
      {QByteArray("1234567890123"), "a packet length of no end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.toStdString());
    dbgp::TPacketReader reader;
    reader.Append(c.bytes);
    QByteArray xml;
    EXPECT_FALSE(reader.Next(xml));
    EXPECT_TRUE(reader.Broken());
    EXPECT_EQ(reader.Error(), c.error);
    EXPECT_FALSE(reader.Append(Packet("<a/>")));
    EXPECT_FALSE(reader.Next(xml));
  }
}

// ---- Messages ------------------------------------------------------------------------

constexpr char kNs[] = R"(xmlns="urn:debugger_protocol_v1" xmlns:xdebug="https://xdebug.org/dbgp/xdebug")";

QByteArray Xml(const QString& body) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n") + body).toUtf8();
}

TEST(DbgpMessages, XdebugsPacketsReadAsTheyMean) {
  const TMessage init = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<init %1 fileuri="file:///w/a%20b.php" language="PHP" xdebug:language_version="8.2.37" )"
          R"(protocol_version="1.0" appid="14958" idekey="kestrin"><engine version="3.2.0"><![CDATA[Xdebug]]></engine>)"
          R"(<author><![CDATA[Derick Rethans]]></author></init>)")
          .arg(kNs)));
  EXPECT_EQ(init.Kind, TMessage::TKind::Init);
  EXPECT_EQ(init.FileUri, "file:///w/a%20b.php");
  EXPECT_EQ(init.LanguageVersion, "8.2.37");
  EXPECT_EQ(init.AppId, "14958");
  EXPECT_EQ(init.IdeKey, "kestrin");
  EXPECT_EQ(init.EngineName, "Xdebug");
  EXPECT_EQ(init.EngineVersion, "3.2.0");

  const TMessage brk = dbgp::ParseMessage(Xml(
      QStringLiteral(R"(<response %1 command="step_into" transaction_id="8" status="break" reason="ok">)"
                     R"(<xdebug:message filename="file:///w/a.php" lineno="2"></xdebug:message></response>)")
          .arg(kNs)));
  EXPECT_EQ(brk.Kind, TMessage::TKind::Response);
  EXPECT_EQ(brk.Command, "step_into");
  EXPECT_EQ(brk.TransactionId, 8);
  EXPECT_EQ(brk.Status, "break");
  EXPECT_EQ(brk.MessageUri, "file:///w/a.php");
  EXPECT_EQ(brk.MessageLine, 2);
  EXPECT_EQ(brk.ErrorCode, 0);

  const TMessage error = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<response %1 command="eval" transaction_id="16"><error code="206"><message><![CDATA[error evaluating code]]>)"
          R"(</message></error></response>)")
          .arg(kNs)));
  EXPECT_EQ(error.ErrorCode, 206);
  EXPECT_EQ(error.ErrorMessage, "error evaluating code");

  const TMessage stack = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<response %1 command="stack_get" transaction_id="11"><stack where="Cart->add" level="0" type="file" )"
          R"(filename="file:///w/lib.php" lineno="27"></stack><stack where="{main}" level="1" type="file" )"
          R"(filename="file:///w/index.php" lineno="9"></stack></response>)")
          .arg(kNs)));
  ASSERT_EQ(stack.Stack.size(), 2u);
  EXPECT_EQ(stack.Stack[0].Where, "Cart->add");
  EXPECT_EQ(stack.Stack[0].Line, 27);
  EXPECT_EQ(stack.Stack[1].FileUri, "file:///w/index.php");

  // Names, values and messages as the script's UTF-8, whatever the
  // declaration says; base64 values decoded.
  const TMessage context = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<response %1 command="context_get" transaction_id="9" context="0">)"
          R"(<property name="$grüße" fullname="$grüße" type="string" size="5" encoding="base64"><![CDATA[aMOpbGxv]]></property>)"
          R"(<property name="$a" fullname="$a" type="array" children="1" numchildren="100000" page="0" pagesize="32">)"
          R"(<property name="0" fullname="$a[0]" type="int"><![CDATA[7]]></property>)"
          R"(<property name="k" fullname="$a[&quot;k&quot;]" type="float"><![CDATA[0.5]]></property></property>)"
          R"(<property name="$u" fullname="$u" type="uninitialized"></property></response>)")
          .arg(kNs)));
  ASSERT_EQ(context.Properties.size(), 3u);
  EXPECT_EQ(context.Properties[0].Name, QStringLiteral("$grüße"));
  EXPECT_EQ(context.Properties[0].Value, QStringLiteral("héllo"));
  const TProperty& a = context.Properties[1];
  EXPECT_TRUE(a.HasChildren);
  EXPECT_EQ(a.NumChildren, 100000);
  EXPECT_EQ(a.PageSize, 32);
  ASSERT_EQ(a.Children.size(), 2u);
  EXPECT_EQ(a.Children[1].FullName, "$a[\"k\"]");
  EXPECT_EQ(a.Children[1].Value, "0.5");

  // Extended properties: names and values as elements of their own.
  const TMessage extended = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<response %1 command="property_get" transaction_id="3"><property type="string" size="3">)"
          R"(<name encoding="base64"><![CDATA[JHg=]]></name><fullname encoding="base64"><![CDATA[JHg=]]></fullname>)"
          R"(<value encoding="base64"><![CDATA[YQBi]]></value></property></response>)")
          .arg(kNs)));
  ASSERT_EQ(extended.Properties.size(), 1u);
  EXPECT_EQ(extended.Properties[0].Name, "$x");
  EXPECT_EQ(extended.Properties[0].Value, QString::fromUtf8("a\0b", 3));

  const TMessage stream = dbgp::ParseMessage(
      Xml(QStringLiteral(R"(<stream %1 type="stdout" encoding="base64"><![CDATA[aGVsbG8K]]></stream>)")
              .arg(kNs)));
  EXPECT_EQ(stream.Kind, TMessage::TKind::Stream);
  EXPECT_EQ(stream.StreamType, "stdout");
  EXPECT_EQ(stream.StreamData, "hello\n");

  const TMessage notify = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<notify %1 name="error"><xdebug:message filename="file:///w/t.php" lineno="7" type="Fatal error">)"
          R"(<![CDATA[Uncaught RuntimeException: boom]]></xdebug:message></notify>)")
          .arg(kNs)));
  EXPECT_EQ(notify.Kind, TMessage::TKind::Notify);
  EXPECT_EQ(notify.NotifyName, "error");
  EXPECT_EQ(notify.MessageType, "Fatal error");
  EXPECT_EQ(notify.MessageLine, 7);
  EXPECT_EQ(notify.MessageText, "Uncaught RuntimeException: boom");

  const TMessage resolved = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<notify %1 name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" )"
          R"(filename="file:///w/t.php" lineno="5" state="enabled" hit_count="0" hit_value="0" id="149580001">)"
          R"(</breakpoint></notify>)")
          .arg(kNs)));
  ASSERT_EQ(resolved.Breakpoints.size(), 1u);
  EXPECT_EQ(resolved.Breakpoints[0].Id, "149580001");
  EXPECT_EQ(resolved.Breakpoints[0].Resolved, "resolved");
  EXPECT_EQ(resolved.Breakpoints[0].Line, 5);

  const TMessage feature = dbgp::ParseMessage(Xml(
      QStringLiteral(
          R"(<response %1 command="feature_get" transaction_id="4" feature_name="supports_async" supported="1">)"
          R"(<![CDATA[0]]></response>)")
          .arg(kNs)));
  EXPECT_EQ(feature.Feature, "supports_async");
  EXPECT_TRUE(feature.Supported);
  EXPECT_EQ(feature.Text, "0");
}

TEST(DbgpMessages, WhatIsNoPacketReadsAsUnknownWithWhy) {
  for (const char* xml : {"", "not xml", "<response", "<response><property></response>", "<other/>"}) {
    const TMessage m = dbgp::ParseMessage(QByteArray(xml));
    EXPECT_EQ(m.Kind, TMessage::TKind::Unknown) << xml;
    EXPECT_FALSE(m.ParseError.isEmpty()) << xml;
  }
  // A transaction id that is no number matches no command.
  EXPECT_EQ(dbgp::ParseMessage("<response transaction_id=\"x\"/>").TransactionId, -1);
}

TEST(DbgpMessages, DeepNestingIsCutNotFollowed) {
  QByteArray xml = "<response transaction_id=\"1\">";
  for (int i = 0; i < 10000; ++i) xml += "<property name=\"a\" type=\"array\">";
  for (int i = 0; i < 10000; ++i) xml += "</property>";
  xml += "</response>";
  const TMessage m = dbgp::ParseMessage(xml);
  ASSERT_EQ(m.Kind, TMessage::TKind::Response);
  int depth = 0;
  for (const TProperty* p = &m.Properties.at(0); !p->Children.empty(); p = &p->Children.front()) ++depth;
  EXPECT_LT(depth, 100);
}

// ---- Values ------------------------------------------------------------------------

TProperty Prop(const QString& name, const QString& type, const QString& value = {},
               std::vector<TProperty> children = {}, int numChildren = -1) {
  TProperty p;
  p.Name = name;
  p.FullName = name;
  p.Type = type;
  p.Value = value;
  p.NumChildren = numChildren >= 0 ? numChildren : int(children.size());
  p.HasChildren = p.NumChildren > 0;
  p.Children = std::move(children);
  return p;
}

TEST(DbgpValues, TextsAreWhatEchoPrintsAsTheMonitorGivesThem) {
  const struct {
    TProperty p;
    QString text;
  } cases[] = {
      {Prop("$s", "string", "Ada"), "Ada"},
      {Prop("$i", "int", "42"), "42"},
      {Prop("$f", "float", "0.95"), "0.95"},
      {Prop("$t", "bool", "1"), "1"},
      {Prop("$f", "bool", "0"), ""},
      {Prop("$n", "null"), ""},
      {Prop("$a", "array"), "Array"},
      {Prop("$o", "object"), "Object"},
      {Prop("$r", "resource", "resource id='5' type='stream'"), "Resource id #5"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbgp::ValueText(c.p), c.text) << c.p.Type.toStdString();
}

QStringList LinesOf(const TProperty& p, const QString& expression) {
  dbgp::TLines lines;
  dbgp::AppendLines(p, expression, lines);
  QStringList out;
  for (const auto& [name, value] : lines) out << name + " = " + value;
  return out;
}

TEST(DbgpValues, PropertiesBecomeTheWindowsLinesWithTheirLeftOutMarked) {
  TProperty member = Prop("items", "array", {}, {Prop("apple", "float", "1.2")});
  member.Facet = "private";
  TProperty owner = Prop("owner", "uninitialized");
  const TProperty object = Prop("$this", "object", {}, {member, owner});
  EXPECT_EQ(LinesOf(object, "$this"),
            (QStringList{"$this = Object", "$this->items = Array", "$this->items[\"apple\"] = 1.2"}));

  const TProperty big = Prop("$big", "array", {}, {Prop("0", "int", "0"), Prop("1", "int", "1")}, 100000);
  EXPECT_EQ(LinesOf(big, "$big"), (QStringList{"$big = Array", "$big[0] = 0", "$big[1] = 1",
                                               "... = 2 of 100000 shown: double-click for the next 32"}));
  // A nested array not fetched yet: its line, then what is left out of it.
  const TProperty nested = Prop("$n", "array", {}, {Prop("inner", "array", {}, {}, 3)});
  EXPECT_EQ(LinesOf(nested, "$n"), (QStringList{"$n = Array", "$n[\"inner\"] = Array",
                                                "... = 0 of 3 shown: double-click for the next 3"}));
  EXPECT_TRUE(LinesOf(Prop("$u", "uninitialized"), "$u").isEmpty());
  TProperty staticMember = Prop("count", "int", "2");
  staticMember.Facet = "public static";
  EXPECT_EQ(LinesOf(Prop("$o", "object", {}, {staticMember}), "$o"),
            (QStringList{"$o = Object", "$o::count = 2"}));
}

TEST(DbgpValues, AValueByPagesIsItsTopLevelAndCountsItsMembers) {
  TProperty cart = Prop("$cart", "object", {}, {}, 2);
  cart.ClassName = "Cart";
  const struct {
    TProperty p;
    QString text;
    qint64 members;
  } cases[] = {
      {Prop("$s", "string", "Ada"), "\"Ada\"", 0},
      {Prop("$i", "int", "42"), "42", 0},
      {Prop("$f", "float", "0.95"), "0.95", 0},
      {Prop("$t", "bool", "1"), "true", 0},
      {Prop("$f", "bool", "0"), "false", 0},
      {Prop("$n", "null"), "null", 0},
      {Prop("$a", "array", {}, {}, 100000), "Array (100000 elements)", 100000},
      {Prop("$a", "array", {}, {}, 1), "Array (1 element)", 1},
      {Prop("$e", "array"), "Array (0 elements)", 0},
      {cart, "Object (Cart)", 2},
      {Prop("$r", "resource", "resource id='5' type='stream'"), "Resource id #5", 0},
  };
  for (const auto& c : cases) {
    const TDebugValue v = dbgp::DebugValueOf(c.p, "$x", 3);
    EXPECT_EQ(v.Value, c.text) << c.p.Type.toStdString();
    EXPECT_EQ(v.Members, c.members) << c.p.Type.toStdString();
    EXPECT_EQ(v.Frame, 3);
    EXPECT_EQ(v.Expression, "$x");
  }
}

TEST(DbgpValues, APageOfMembersIsNamedFromItsParentAndCountsWhatFollows) {
  TProperty answer = Prop("$big", "array", {}, {}, 70);
  answer.Page = 1;
  answer.PageSize = 32;
  for (int i = 32; i < 64; ++i)
    answer.Children.push_back(Prop(QString::number(i), "int", QString::number(i)));
  const TValuePage page = dbgp::MemberPageOf(TDebugValue{"$big", {}, 70, 1}, 1, answer);
  ASSERT_EQ(page.Members.size(), 32);
  EXPECT_EQ(page.Members.first().Expression, "$big[32]");
  EXPECT_EQ(page.Members.first().Frame, 1);
  EXPECT_EQ(page.Remaining, 6);
  EXPECT_EQ(page.Of.Expression, "$big");
  // An object's members: private, static, and one never set (not shown).
  TProperty member = Prop("items", "array", {}, {}, 3);
  member.Facet = "private";
  TProperty counter = Prop("count", "int", "2");
  counter.Facet = "public static";
  const TProperty object = Prop("$this", "object", {}, {member, counter, Prop("owner", "uninitialized")}, 3);
  const TValuePage members = dbgp::MemberPageOf(TDebugValue{"$this", {}, 3, 0}, 0, object);
  QStringList lines;
  for (const TDebugValue& m : members.Members) lines << m.Expression + " = " + m.Value;
  EXPECT_EQ(lines, (QStringList{"$this->items = Array (3 elements)", "$this::count = 2"}));
  EXPECT_EQ(members.Remaining, 0);
  // No answer (a value the script does not hold): no members.
  EXPECT_TRUE(dbgp::MemberPageOf(TDebugValue{"$gone", {}, 5, 0}, 0, TProperty{}).Members.isEmpty());
}

TEST(DbgpValues, AStatementsVariablesAreItsAutomaticWatches) {
  const struct {
    QString statement;
    QStringList names;
  } cases[] = {
      {"$fruit = ['apple' => 1.20];", {"$fruit"}},
      {"    $cart->add($name, $net, strlen($name));", {"$cart", "$name", "$net"}},
      {"echo \"Total for {$cart->owner}: \", format_price($total);", {"$cart", "$total"}},
      {"$s = '$notAVariable' . $real; // $comment", {"$s", "$real"}},
      {"$x = 1; # $nope", {"$x"}},
      {"$this->items[$name] = ['net' => $net];", {"$this", "$name", "$net"}},
      {"$$dyn = $_GET['q'];", {"$dyn", "$_GET"}},
      {"return 'it\\'s $no';", {}},
      {"price: 5$", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dbgp::StatementVariables(c.statement), c.names) << c.statement.toStdString();
}

TEST(DbgpValues, ErrorTypesGetTheKindsTheMessagesWindowKnows) {
  const struct {
    QString type;
    int kind;
  } cases[] = {
      {"Fatal error", 1},
      {"Warning", 2},
      {"Parse error", 3},
      {"Notice", 4},
      {"Deprecated", 4},
      {"fatal error", 1},
      {"Recoverable fatal error", 1},
      {"8", 4},
      {"4", 3},
      {"Xdebug", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dbgp::ErrorKindOfType(c.type), c.kind) << c.type.toStdString();
}

// ---- The engine's choice ----------------------------------------------------------------

TEST(EngineChoiceTable, SettingAndInterpreterDecideAndSayWhy) {
  TInterpreterProbe none;
  none.Interpreter = "php";
  none.MonitorPath = "/b/vantrel.so";
  TInterpreterProbe vantrel = none;
  vantrel.VantrelLoads = true;
  vantrel.XdebugLoads = true;
  TInterpreterProbe xdebug = none;
  xdebug.XdebugLoads = true;
  const struct {
    TEngineSetting setting;
    TInterpreterProbe probe;
    TEngineKind kind;
    QString reason;
  } cases[] = {
      {TEngineSetting::Automatic, vantrel, TEngineKind::Vantrel,
       "Debugging with Vantrel: its monitor loads into php"},
      {TEngineSetting::Automatic, xdebug, TEngineKind::Xdebug,
       "Debugging with Xdebug: the monitor /b/vantrel.so does not load into php, Xdebug does"},
      {TEngineSetting::Automatic, none, TEngineKind::Vantrel,
       "Debugging with Vantrel: neither its monitor /b/vantrel.so nor Xdebug loads into php"},
      {TEngineSetting::Xdebug, vantrel, TEngineKind::Xdebug, "Debugging with Xdebug, as the settings say"},
      {TEngineSetting::Xdebug, none, TEngineKind::Xdebug, "Debugging with Xdebug, as the settings say"},
      {TEngineSetting::Vantrel, xdebug, TEngineKind::Vantrel, "Debugging with Vantrel, as the settings say"},
  };
  for (const auto& c : cases) {
    const TEngineChoice choice = ChooseEngine(c.setting, c.probe);
    EXPECT_EQ(choice.Kind, c.kind) << c.reason.toStdString();
    EXPECT_EQ(choice.Reason, c.reason);
  }
  for (const auto& [text, setting] :
       std::initializer_list<std::pair<QString, TEngineSetting>>{{"xdebug", TEngineSetting::Xdebug},
                                                                 {" Vantrel ", TEngineSetting::Vantrel},
                                                                 {"Automatic", TEngineSetting::Automatic},
                                                                 {"gdb", TEngineSetting::Automatic},
                                                                 {"", TEngineSetting::Automatic}})
    EXPECT_EQ(EngineSettingOf(text), setting) << text.toStdString();
}

}  // namespace
