#include "DbgpMessage.h"

#include <QXmlStreamReader>

namespace dbgp {

namespace {

// Deeper nesting than this is cut (its children are dropped): a hostile
// packet cannot recurse without bound.
constexpr int kMaxDepth = 64;

int IntOf(const QXmlStreamAttributes& a, QLatin1String name) {
  bool ok = false;
  const int value = a.value(name).toInt(&ok);
  return ok ? value : 0;
}

QString TextOf(const QXmlStreamAttributes& a, QLatin1String name) { return a.value(name).toString(); }

// The element's text up to its end; base64 decoded when the element says so.
// Child elements are skipped.
QString ReadText(QXmlStreamReader& xml, bool base64) {
  const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
  if (!base64) return text;
  return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

bool IsBase64(const QXmlStreamAttributes& a) {
  return a.value(QLatin1String("encoding")) == QLatin1String("base64");
}

// Reads a <property> whose start element is current, up to its end.
TProperty ReadProperty(QXmlStreamReader& xml, int depth) {
  TProperty p;
  const QXmlStreamAttributes a = xml.attributes();
  p.Name = TextOf(a, QLatin1String("name"));
  p.FullName = TextOf(a, QLatin1String("fullname"));
  p.Type = TextOf(a, QLatin1String("type"));
  p.ClassName = TextOf(a, QLatin1String("classname"));
  p.Facet = TextOf(a, QLatin1String("facet"));
  p.HasChildren = a.value(QLatin1String("children")) == QLatin1String("1");
  p.NumChildren = IntOf(a, QLatin1String("numchildren"));
  p.Page = IntOf(a, QLatin1String("page"));
  p.PageSize = IntOf(a, QLatin1String("pagesize"));
  p.Size = IntOf(a, QLatin1String("size"));
  const bool base64 = IsBase64(a);
  QString text;
  while (xml.readNext() != QXmlStreamReader::Invalid) {
    if (xml.isEndElement()) break;
    if (xml.isCharacters()) {
      text += xml.text();
      continue;
    }
    if (!xml.isStartElement()) continue;
    const QStringView name = xml.name();
    const bool b64 = IsBase64(xml.attributes());
    if (name == QLatin1String("property")) {
      if (depth < kMaxDepth)
        p.Children.push_back(ReadProperty(xml, depth + 1));
      else
        xml.skipCurrentElement();
    } else if (name == QLatin1String("name")) {
      p.Name = ReadText(xml, b64);
    } else if (name == QLatin1String("fullname")) {
      p.FullName = ReadText(xml, b64);
    } else if (name == QLatin1String("classname")) {
      p.ClassName = ReadText(xml, b64);
    } else if (name == QLatin1String("value")) {
      p.Value = ReadText(xml, b64);
    } else {
      xml.skipCurrentElement();
    }
  }
  if (p.Value.isEmpty() && !text.trimmed().isEmpty())
    p.Value = base64 ? QString::fromUtf8(QByteArray::fromBase64(text.trimmed().toLatin1())) : text;
  return p;
}

void ReadXdebugMessage(QXmlStreamReader& xml, TMessage& m) {
  const QXmlStreamAttributes a = xml.attributes();
  m.MessageUri = TextOf(a, QLatin1String("filename"));
  m.MessageLine = IntOf(a, QLatin1String("lineno"));
  m.MessageType = TextOf(a, QLatin1String("type"));
  if (m.MessageType.isEmpty()) m.MessageType = TextOf(a, QLatin1String("exception"));
  m.MessageText = ReadText(xml, false);
}

TBreakpointInfo ReadBreakpoint(QXmlStreamReader& xml) {
  const QXmlStreamAttributes a = xml.attributes();
  TBreakpointInfo b;
  b.Id = TextOf(a, QLatin1String("id"));
  b.Type = TextOf(a, QLatin1String("type"));
  b.State = TextOf(a, QLatin1String("state"));
  b.Resolved = TextOf(a, QLatin1String("resolved"));
  b.FileUri = TextOf(a, QLatin1String("filename"));
  b.Line = IntOf(a, QLatin1String("lineno"));
  xml.skipCurrentElement();
  return b;
}

void ReadBody(QXmlStreamReader& xml, TMessage& m) {
  QString text;
  while (xml.readNext() != QXmlStreamReader::Invalid) {
    if (xml.isEndElement()) break;
    if (xml.isCharacters()) {
      text += xml.text();
      continue;
    }
    if (!xml.isStartElement()) continue;
    const QStringView name = xml.name();
    if (name == QLatin1String("property")) {
      m.Properties.push_back(ReadProperty(xml, 1));
    } else if (name == QLatin1String("stack")) {
      const QXmlStreamAttributes a = xml.attributes();
      m.Stack.push_back(TStackEntry{IntOf(a, QLatin1String("level")), TextOf(a, QLatin1String("where")),
                                    TextOf(a, QLatin1String("filename")), IntOf(a, QLatin1String("lineno"))});
      xml.skipCurrentElement();
    } else if (name == QLatin1String("error")) {
      m.ErrorCode = IntOf(xml.attributes(), QLatin1String("code"));
      if (m.ErrorCode == 0) m.ErrorCode = -1;
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("message"))
          m.ErrorMessage = ReadText(xml, false);
        else
          xml.skipCurrentElement();
      }
    } else if (name == QLatin1String("message")) {  // xdebug:message
      ReadXdebugMessage(xml, m);
    } else if (name == QLatin1String("breakpoint")) {
      m.Breakpoints.push_back(ReadBreakpoint(xml));
    } else if (name == QLatin1String("engine")) {
      m.EngineVersion = TextOf(xml.attributes(), QLatin1String("version"));
      m.EngineName = ReadText(xml, false).trimmed();
    } else {
      xml.skipCurrentElement();
    }
  }
  m.Text = text;
}

// The declaration's encoding is replaced by UTF-8 (see the header).
QByteArray AsUtf8(const QByteArray& xml) {
  if (!xml.startsWith("<?xml")) return xml;
  const qsizetype end = xml.indexOf("?>");
  if (end < 0) return xml;
  return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + xml.mid(end + 2);
}

}  // namespace

TMessage ParseMessage(const QByteArray& bytes) {
  TMessage m;
  QXmlStreamReader xml(AsUtf8(bytes));
  if (!xml.readNextStartElement()) {
    m.ParseError = xml.hasError() ? xml.errorString() : QStringLiteral("no element");
    return m;
  }
  const QStringView root = xml.name();
  const QXmlStreamAttributes a = xml.attributes();
  if (root == QLatin1String("init")) {
    m.Kind = TMessage::TKind::Init;
    m.FileUri = TextOf(a, QLatin1String("fileuri"));
    m.Language = TextOf(a, QLatin1String("language"));
    m.LanguageVersion = TextOf(a, QLatin1String("xdebug:language_version"));
    if (m.LanguageVersion.isEmpty()) m.LanguageVersion = TextOf(a, QLatin1String("language_version"));
    m.AppId = TextOf(a, QLatin1String("appid"));
    m.IdeKey = TextOf(a, QLatin1String("idekey"));
    ReadBody(xml, m);
  } else if (root == QLatin1String("response")) {
    m.Kind = TMessage::TKind::Response;
    m.Command = TextOf(a, QLatin1String("command"));
    bool ok = false;
    m.TransactionId = a.value(QLatin1String("transaction_id")).toInt(&ok);
    if (!ok) m.TransactionId = -1;
    m.Status = TextOf(a, QLatin1String("status"));
    m.Reason = TextOf(a, QLatin1String("reason"));
    m.Success = a.value(QLatin1String("success")) == QLatin1String("1");
    m.Feature = TextOf(a, QLatin1String("feature_name"));
    if (m.Feature.isEmpty()) m.Feature = TextOf(a, QLatin1String("feature"));
    m.Supported = a.value(QLatin1String("supported")) == QLatin1String("1");
    m.BreakpointId = TextOf(a, QLatin1String("id"));
    m.Resolved = TextOf(a, QLatin1String("resolved"));
    ReadBody(xml, m);
  } else if (root == QLatin1String("stream")) {
    m.Kind = TMessage::TKind::Stream;
    m.StreamType = TextOf(a, QLatin1String("type"));
    const bool base64 = IsBase64(a);
    const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
    m.StreamData = base64 ? QByteArray::fromBase64(text.toLatin1()) : text.toUtf8();
  } else if (root == QLatin1String("notify")) {
    m.Kind = TMessage::TKind::Notify;
    m.NotifyName = TextOf(a, QLatin1String("name"));
    ReadBody(xml, m);
  } else {
    m.ParseError = QStringLiteral("an unknown packet <%1>").arg(root.toString());
    return m;
  }
  if (xml.hasError()) {
    m = TMessage();
    m.ParseError = xml.errorString();
  }
  return m;
}

}  // namespace dbgp
