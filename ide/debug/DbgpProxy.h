// Registration with a DBGp proxy, for servers that many developers share:
// the IDE tells the proxy its IDE key and the port it listens on
// (`proxyinit -p <port> -k <key> -m <0|1>`), and the proxy sends each
// session whose engine gives that key to the address the registration came
// from; `proxystop -k <key>` ends the registration. The proxy answers each
// command with one XML element (<proxyinit success="1" idekey=".."
// address=".." port=".."/> or success="0" with <error id=".."><message>)
// and closes the connection.
//
// On the wire, as the common DBGp front ends send it: the command text
// without a terminator, then the sending side is shut, so a proxy that
// reads up to the end of the stream and one that reads up to a NUL both
// see the whole command. The answer is taken plain or framed as a DBGp
// packet (`<length> NUL <xml> NUL`). The connect, the name's lookup
// included, and the answer together take at most TimeoutMs; an answer is
// read up to kReplyLimit bytes.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpSocket;

// The proxy's answer to proxyinit or proxystop.
struct TDbgpProxyReply {
  QString Command;  // the element's name: "proxyinit" or "proxystop"
  bool Success = false;
  QString IdeKey;
  QString Address;  // proxyinit: the address the proxy will connect to
  quint16 Port = 0;
  QString ErrorId;  // without success: the error's id and its message
  QString Message;
  bool operator==(const TDbgpProxyReply&) const = default;
};

namespace DbgpProxy {
// The port proxies listen on for IDEs unless told otherwise.
inline constexpr quint16 kDefaultIdePort = 9001;
inline constexpr qsizetype kReplyLimit = 65536;
inline constexpr qsizetype kIdeKeyLimit = 128;

// True for a key that goes on the command line as one argument: 1 to
// kIdeKeyLimit printable characters without spaces, not starting with '-'.
bool ValidIdeKey(const QString& key);
QByteArray InitCommand(const QString& ideKey, quint16 listenPort, bool multipleSessions);
QByteArray StopCommand(const QString& ideKey);
// The answer in `bytes`, plain or framed; nullopt while it is incomplete or
// when it is no proxyinit or proxystop element.
std::optional<TDbgpProxyReply> ParseReply(const QByteArray& bytes);
}  // namespace DbgpProxy

// One command to one proxy at a time; OnDone is raised once per command,
// with the proxy's answer or, without one, the reason in `error`.
class TDbgpProxyClient : public QObject {
  Q_OBJECT

 public:
  explicit TDbgpProxyClient(QObject* parent = nullptr);
  ~TDbgpProxyClient() override;

  int TimeoutMs = 3000;
  std::function<void(const std::optional<TDbgpProxyReply>& reply, const QString& error)> OnDone;

  // False (and nothing sent) while a command is under way or for a key
  // that ValidIdeKey refuses.
  bool Register(const QString& proxyHost, quint16 proxyPort, const QString& ideKey, quint16 listenPort,
                bool multipleSessions = true);
  bool Unregister(const QString& proxyHost, quint16 proxyPort, const QString& ideKey);
  bool Busy() const { return !socket_.isNull(); }

  // What a reply or an error means to the user, for the messages window.
  static QString Describe(const QString& proxy, const QString& ideKey,
                          const std::optional<TDbgpProxyReply>& reply, const QString& error);

 private:
  bool Send(const QString& host, quint16 port, const QString& ideKey, const QByteArray& command);
  void Read();
  void Finish(const std::optional<TDbgpProxyReply>& reply, const QString& error);

  QPointer<QTcpSocket> socket_;
  QTimer timer_;
  QByteArray command_;
  QByteArray received_;
  QString proxy_;  // "host:port", for the errors
};
