#include "DbgpProxy.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <sys/socket.h>

namespace {
Q_LOGGING_CATEGORY(lcDbgpProxy, "kestrin.debug.proxy")

// The XML of a framed answer ("<length> NUL <xml> NUL"), or the bytes as
// they are; nullopt while a frame is incomplete.
std::optional<QByteArray> ReplyXml(const QByteArray& bytes) {
  qsizetype digits = 0;
  while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
  if (digits == 0 || digits == bytes.size() || bytes[digits] != '\0') {
    QByteArray plain = bytes;
    while (plain.endsWith('\0')) plain.chop(1);
    return plain;
  }
  bool ok = false;
  const qsizetype length = bytes.left(digits).toLongLong(&ok);
  if (!ok || length < 0) return std::nullopt;
  const qsizetype start = digits + 1;
  if (bytes.size() - start < length) return std::nullopt;
  return bytes.mid(start, length);
}
}  // namespace

namespace DbgpProxy {

bool ValidIdeKey(const QString& key) {
  if (key.isEmpty() || key.size() > kIdeKeyLimit || key.startsWith(u'-')) return false;
  for (const QChar c : key)
    if (c.isSpace() || !c.isPrint()) return false;
  return true;
}

QByteArray InitCommand(const QString& ideKey, quint16 listenPort, bool multipleSessions) {
  return QStringLiteral("proxyinit -p %1 -k %2 -m %3")
      .arg(listenPort)
      .arg(ideKey)
      .arg(multipleSessions ? 1 : 0)
      .toUtf8();
}

QByteArray StopCommand(const QString& ideKey) {
  return QStringLiteral("proxystop -k %1").arg(ideKey).toUtf8();
}

std::optional<TDbgpProxyReply> ParseReply(const QByteArray& bytes) {
  const std::optional<QByteArray> xml = ReplyXml(bytes);
  if (!xml) return std::nullopt;
  QXmlStreamReader reader(*xml);
  TDbgpProxyReply reply;
  int depth = 0;
  bool inError = false;
  bool inMessage = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1) {
        reply.Command = reader.name().toString();
        if (reply.Command != u"proxyinit" && reply.Command != u"proxystop") return std::nullopt;
        const QXmlStreamAttributes a = reader.attributes();
        reply.Success = a.value(QLatin1String("success")) == u"1";
        reply.IdeKey = a.value(QLatin1String("idekey")).toString();
        reply.Address = a.value(QLatin1String("address")).toString();
        const uint port = a.value(QLatin1String("port")).toUInt();
        reply.Port = port <= 65535 ? quint16(port) : 0;
      } else if (depth == 2 && reader.name() == u"error") {
        inError = true;
        reply.ErrorId = reader.attributes().value(QLatin1String("id")).toString();
      } else if (depth == 3 && inError && reader.name() == u"message") {
        inMessage = true;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 3) inMessage = false;
      if (depth == 2) inError = false;
      if (--depth == 0) return reply;
    } else if ((token == QXmlStreamReader::Characters) && inMessage) {
      reply.Message += reader.text();
    }
  }
  // Incomplete, or no XML at all.
  return std::nullopt;
}

}  // namespace DbgpProxy

TDbgpProxyClient::TDbgpProxyClient(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    Finish(std::nullopt,
           QStringLiteral("no answer from the DBGp proxy at %1 within %2 ms").arg(proxy_).arg(TimeoutMs));
  });
}

TDbgpProxyClient::~TDbgpProxyClient() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    delete socket_.data();
  }
}

bool TDbgpProxyClient::Register(const QString& proxyHost, quint16 proxyPort, const QString& ideKey,
                                quint16 listenPort, bool multipleSessions) {
  return Send(proxyHost, proxyPort, ideKey, DbgpProxy::InitCommand(ideKey, listenPort, multipleSessions));
}

bool TDbgpProxyClient::Unregister(const QString& proxyHost, quint16 proxyPort, const QString& ideKey) {
  return Send(proxyHost, proxyPort, ideKey, DbgpProxy::StopCommand(ideKey));
}

bool TDbgpProxyClient::Send(const QString& host, quint16 port, const QString& ideKey,
                            const QByteArray& command) {
  if (Busy() || !DbgpProxy::ValidIdeKey(ideKey)) return false;
  proxy_ = (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
  command_ = command;
  received_.clear();
  auto* socket = new QTcpSocket(this);
  socket_ = socket;
  connect(socket, &QTcpSocket::connected, this, [this, socket] {
    qCInfo(lcDbgpProxy, "to %s: %s", qUtf8Printable(proxy_), command_.constData());
    socket->write(command_);
  });
  connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
    // All of the command is out: the end of the stream ends it.
    if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0)
      ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
  });
  connect(socket, &QTcpSocket::readyRead, this, [this] { Read(); });
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    Read();
    if (Busy())
      Finish(std::nullopt,
             QStringLiteral("the DBGp proxy at %1 closed the connection without a registration answer")
                 .arg(proxy_));
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // the answer, then the close
    Finish(std::nullopt,
           QStringLiteral("the DBGp proxy at %1 cannot be reached: %2").arg(proxy_, socket->errorString()));
  });
  timer_.start(TimeoutMs);
  socket->connectToHost(host, port);
  return true;
}

void TDbgpProxyClient::Read() {
  if (!socket_) return;
  received_ += socket_->read(DbgpProxy::kReplyLimit - received_.size());
  if (const std::optional<TDbgpProxyReply> reply = DbgpProxy::ParseReply(received_)) {
    Finish(reply, QString());
    return;
  }
  if (received_.size() >= DbgpProxy::kReplyLimit)
    Finish(std::nullopt,
           QStringLiteral("the DBGp proxy at %1 sent more than %2 bytes and no registration answer")
               .arg(proxy_)
               .arg(DbgpProxy::kReplyLimit));
}

void TDbgpProxyClient::Finish(const std::optional<TDbgpProxyReply>& reply, const QString& error) {
  if (!socket_) return;
  timer_.stop();
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  if (!error.isEmpty()) qCWarning(lcDbgpProxy, "%s", qUtf8Printable(error));
  if (OnDone) OnDone(reply, error);
}

QString TDbgpProxyClient::Describe(const QString& proxy, const QString& ideKey,
                                   const std::optional<TDbgpProxyReply>& reply, const QString& error) {
  if (!reply) return QStringLiteral("DBGp proxy: %1").arg(error);
  const bool init = reply->Command == u"proxyinit";
  if (reply->Success && init)
    return QStringLiteral(
               "Registered with the DBGp proxy at %1 as IDE key \"%2\": it sends that key's sessions "
               "to %3:%4")
        .arg(proxy, ideKey, reply->Address.isEmpty() ? QStringLiteral("this machine") : reply->Address)
        .arg(reply->Port);
  if (reply->Success)
    return QStringLiteral("The DBGp proxy at %1 no longer sends IDE key \"%2\" here").arg(proxy, ideKey);
  const QString why = reply->Message.isEmpty() ? QStringLiteral("no reason given") : reply->Message;
  return init ? QStringLiteral("The DBGp proxy at %1 refused IDE key \"%2\": %3").arg(proxy, ideKey, why)
              : QStringLiteral("The DBGp proxy at %1 did not end IDE key \"%2\": %3").arg(proxy, ideKey, why);
}
