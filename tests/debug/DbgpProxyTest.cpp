// Registration with a DBGp proxy: the answers as proxies write them, and
// the client against a proxy of the test's own that keeps the published
// registration rules (a key is registered once, with the address the
// command came from and its -p port; proxystop forgets it; each answer
// is one element, then the connection is closed).
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QMap>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "DbgpProxy.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kWaitMs = 10000;

struct ReplyCase {
  const char* name;
  QByteArray bytes;
  std::optional<TDbgpProxyReply> expected;
};

TEST(DbgpProxyReplyTest, AnswersPlainFramedRefusedIncompleteAndForeign) {
  const QByteArray init = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          "\n"
                          R"(<proxyinit success="1" idekey="ada" address="10.0.0.7" port="9003"/>)";
  const TDbgpProxyReply registered{"proxyinit", true, "ada", "10.0.0.7", 9003, "", ""};
  const ReplyCase cases[] = {
      {"plain", init, registered},
      {"plain with a NUL after it", init + '\0', registered},
      {"framed", QByteArray::number(init.size()) + '\0' + init + '\0', registered},
      {"framed, its body still coming", QByteArray::number(init.size()) + '\0' + init.left(20), std::nullopt},
      {"refused",
       R"(<proxyinit success="0" idekey="ada"><error id="1"><message>IDE Key already exists</message></error></proxyinit>)",
       TDbgpProxyReply{"proxyinit", false, "ada", "", 0, "1", "IDE Key already exists"}},
      {"stopped", R"(<proxystop success="1" idekey="ada"/>)",
       TDbgpProxyReply{"proxystop", true, "ada", "", 0, "", ""}},
      {"a port out of range", R"(<proxyinit success="1" idekey="k" port="70000"/>)",
       TDbgpProxyReply{"proxyinit", true, "k", "", 0, "", ""}},
      {"half an element", R"(<proxyinit success="1" idek)", std::nullopt},
      {"another element", R"(<response command="run" status="break"/>)", std::nullopt},
      {"no XML", "HTTP/1.1 400 Bad Request\r\n\r\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const ReplyCase& c : cases) EXPECT_EQ(DbgpProxy::ParseReply(c.bytes), c.expected) << c.name;
}

TEST(DbgpProxyReplyTest, KeysThatGoOnTheCommandLineAsOneArgument) {
  const struct {
    QString key;
    bool valid;
  } cases[] = {
      {"ada", true},
      {"PHPSTORM", true},
      {"vsc-1.2_x", true},
      {"", false},
      {"two words", false},
      {"-m", false},
      {"tab\tkey", false},
      {"line\nkey", false},
      {QString(128, u'k'), true},
      {QString(129, u'k'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(DbgpProxy::ValidIdeKey(c.key), c.valid) << c.key.toStdString();
  EXPECT_EQ(DbgpProxy::InitCommand("ada", 9003, true), "proxyinit -p 9003 -k ada -m 1");
  EXPECT_EQ(DbgpProxy::InitCommand("ada", 9003, false), "proxyinit -p 9003 -k ada -m 0");
  EXPECT_EQ(DbgpProxy::StopCommand("ada"), "proxystop -k ada");
}

// A DBGp proxy's IDE side, as the registration protocol describes it, on
// plain sockets: a proxy reads the command up to a NUL or up to the end of
// the stream while its own side stays open for the answer (Qt's sockets
// close both sides at the end of the stream, as a proxy does not).
class TestProxy : public QObject {
 public:
  enum class TMode { Plain, Framed, Silent, Garbage, Flood };
  explicit TestProxy(TMode mode = TMode::Plain) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      ADD_FAILURE() << "the test proxy cannot listen: " << std::strerror(errno);
    port_ = ntohs(a.sin_port);
    accept_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    QObject::connect(accept_, &QSocketNotifier::activated, this, [this] { Accept(); });
  }
  ~TestProxy() override {
    for (TConnection& c : connections_) ::close(c.Fd);
    ::close(listener_);
  }
  quint16 Port() const { return port_; }

  struct TRegistration {
    QString Address;
    quint16 Port = 0;
    bool Multiple = false;
  };
  QMap<QString, TRegistration> Registered;
  QList<QByteArray> Commands;

 private:
  struct TConnection {
    int Fd = -1;
    QString Peer;
    QByteArray Got;
    QByteArray Out;
    bool Answered = false;
    QSocketNotifier* Read = nullptr;
    QSocketNotifier* Write = nullptr;
  };

  void Accept() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    TConnection& c = connections_.emplace_back();
    c.Fd = fd;
    c.Peer = QString::fromLatin1(text);
    c.Read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c.Write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    c.Write->setEnabled(false);
    const std::size_t index = connections_.size() - 1;
    QObject::connect(c.Read, &QSocketNotifier::activated, this,
                     [this, index] { Receive(connections_[index]); });
    QObject::connect(c.Write, &QSocketNotifier::activated, this,
                     [this, index] { Flush(connections_[index]); });
  }
  void Receive(TConnection& c) {
    char buffer[4096];
    const ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, 0);
    if (n > 0) c.Got.append(buffer, n);
    // A command ends at a NUL or at the end of the stream.
    const qsizetype nul = c.Got.indexOf('\0');
    if (n <= 0) c.Read->setEnabled(false);
    if (nul >= 0 || n <= 0) Answer(c, c.Got.left(nul >= 0 ? nul : c.Got.size()));
  }
  void Flush(TConnection& c) {
    while (!c.Out.isEmpty()) {
      const ssize_t n = ::send(c.Fd, c.Out.constData(), std::size_t(c.Out.size()), MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) return;  // the rest when the client reads
        c.Out.clear();
        break;
      }
      c.Out.remove(0, n);
    }
    c.Write->setEnabled(false);
    ::shutdown(c.Fd, SHUT_WR);  // the answer is all
  }
  void Answer(TConnection& c, const QByteArray& command) {
    if (c.Answered) return;
    c.Answered = true;
    Commands << command;
    if (mode_ == TMode::Silent) return;
    QByteArray xml;
    if (mode_ == TMode::Garbage) {
      xml = "what?";
    } else if (mode_ == TMode::Flood) {
      xml = QByteArray(200000, 'x');
    } else {
      xml = Reply(c.Peer, QString::fromUtf8(command).split(u' ', Qt::SkipEmptyParts));
    }
    if (mode_ == TMode::Framed) xml = QByteArray::number(xml.size()) + '\0' + xml + '\0';
    c.Out = xml;
    c.Write->setEnabled(true);
  }
  QByteArray Reply(const QString& peer, const QStringList& words) {
    QMap<QString, QString> options;
    for (qsizetype i = 1; i + 1 < words.size(); i += 2) options[words[i]] = words[i + 1];
    const QString key = options.value("-k");
    const QString head = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                         "\n";
    auto refuse = [&](const QString& command, const char* id, const char* message) {
      return (head + QStringLiteral(
                         R"(<%1 success="0" idekey="%2"><error id="%3"><message>%4</message></error></%1>)")
                         .arg(command, key, QString::fromLatin1(id), QString::fromLatin1(message)))
          .toUtf8();
    };
    if (words.value(0) == "proxyinit") {
      if (Registered.contains(key)) return refuse("proxyinit", "1", "IDE Key already exists");
      const QString address = peer;
      const quint16 port = quint16(options.value("-p").toUInt());
      Registered[key] = {address, port, options.value("-m") == "1"};
      return (head + QStringLiteral(R"(<proxyinit success="1" idekey="%1" address="%2" port="%3"/>)")
                         .arg(key, address)
                         .arg(port))
          .toUtf8();
    }
    if (words.value(0) == "proxystop") {
      if (!Registered.remove(key)) return refuse("proxystop", "2", "No IDE key");
      return (head + QStringLiteral(R"(<proxystop success="1" idekey="%1"/>)").arg(key)).toUtf8();
    }
    return refuse(words.value(0), "3", "Unknown command");
  }

  TMode mode_;
  int listener_ = -1;
  quint16 port_ = 0;
  QSocketNotifier* accept_ = nullptr;
  std::deque<TConnection> connections_;  // stays in place as it grows
};

struct Outcome {
  bool done = false;
  std::optional<TDbgpProxyReply> reply;
  QString error;
};

class DbgpProxyClientTest : public ::testing::Test {
 protected:
  DbgpProxyClientTest() {
    client.OnDone = [this](const std::optional<TDbgpProxyReply>& reply, const QString& error) {
      ++calls;
      last = {true, reply, error};
    };
  }
  Outcome Wait() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return last.done; }, kWaitMs));
    Outcome out = last;
    last = {};
    return out;
  }
  TDbgpProxyClient client;
  Outcome last;
  int calls = 0;
};

TEST_F(DbgpProxyClientTest, RegistersOnceStopsAndIsRefusedByTheRules) {
  TestProxy proxy;
  const QString where = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
  ASSERT_TRUE(client.Register("127.0.0.1", proxy.Port(), "ada", 9003));
  EXPECT_FALSE(client.Register("127.0.0.1", proxy.Port(), "bob", 9003));  // one at a time
  Outcome o = Wait();
  ASSERT_TRUE(o.reply) << o.error.toStdString();
  EXPECT_TRUE(o.reply->Success);
  EXPECT_EQ(o.reply->Address, "127.0.0.1");
  EXPECT_EQ(o.reply->Port, 9003);
  EXPECT_EQ(proxy.Commands.value(0), "proxyinit -p 9003 -k ada -m 1");
  ASSERT_TRUE(proxy.Registered.contains("ada"));
  EXPECT_TRUE(proxy.Registered["ada"].Multiple);
  EXPECT_EQ(
      TDbgpProxyClient::Describe(where, "ada", o.reply, o.error),
      QStringLiteral("Registered with the DBGp proxy at %1 as IDE key \"ada\": it sends that key's sessions "
                     "to 127.0.0.1:9003")
          .arg(where));

  // The key is taken: refused with the proxy's reason.
  ASSERT_TRUE(client.Register("127.0.0.1", proxy.Port(), "ada", 9004));
  o = Wait();
  ASSERT_TRUE(o.reply);
  EXPECT_FALSE(o.reply->Success);
  EXPECT_EQ(o.reply->Message, "IDE Key already exists");
  EXPECT_EQ(
      TDbgpProxyClient::Describe(where, "ada", o.reply, o.error),
      QStringLiteral("The DBGp proxy at %1 refused IDE key \"ada\": IDE Key already exists").arg(where));
  EXPECT_EQ(proxy.Registered["ada"].Port, 9003);

  ASSERT_TRUE(client.Unregister("127.0.0.1", proxy.Port(), "ada"));
  o = Wait();
  ASSERT_TRUE(o.reply);
  EXPECT_TRUE(o.reply->Success);
  EXPECT_EQ(o.reply->Command, "proxystop");
  EXPECT_FALSE(proxy.Registered.contains("ada"));
  ASSERT_TRUE(client.Unregister("127.0.0.1", proxy.Port(), "ada"));
  o = Wait();
  ASSERT_TRUE(o.reply);
  EXPECT_FALSE(o.reply->Success);
  EXPECT_EQ(o.reply->Message, "No IDE key");
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(client.Busy());
}

TEST_F(DbgpProxyClientTest, AProxyThatFramesItsAnswerIsRead) {
  TestProxy proxy(TestProxy::TMode::Framed);
  ASSERT_TRUE(client.Register("localhost", proxy.Port(), "ada", 9003, false));
  const Outcome o = Wait();
  ASSERT_TRUE(o.reply) << o.error.toStdString();
  EXPECT_TRUE(o.reply->Success);
  EXPECT_EQ(proxy.Commands.value(0), "proxyinit -p 9003 -k ada -m 0");
}

TEST_F(DbgpProxyClientTest, WithoutAnAnswerTheReasonIsSaidOnce) {
  struct Case {
    const char* name;
    TestProxy::TMode mode;
    const char* said;  // the start of the error after "the DBGp proxy at <host:port> "
  };
  const Case cases[] = {
      {"silent", TestProxy::TMode::Silent, "no answer"},
      {"garbage, then the close", TestProxy::TMode::Garbage,
       "closed the connection without a registration answer"},
      {"a flood", TestProxy::TMode::Flood, "sent more than 65536 bytes"},
  };
  client.TimeoutMs = 300;
  for (const Case& c : cases) {
    TestProxy proxy(c.mode);
    ASSERT_TRUE(client.Register("127.0.0.1", proxy.Port(), "ada", 9003)) << c.name;
    const Outcome o = Wait();
    EXPECT_FALSE(o.reply) << c.name;
    EXPECT_TRUE(o.error.contains(QString::fromLatin1(c.said))) << c.name << ": " << o.error.toStdString();
    EXPECT_FALSE(client.Busy()) << c.name;
  }
  // Nothing listens there any more.
  quint16 closed = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closed = probe.serverPort();
  }
  ASSERT_TRUE(client.Register("127.0.0.1", closed, "ada", 9003));
  const Outcome o = Wait();
  EXPECT_FALSE(o.reply);
  EXPECT_TRUE(o.error.contains("cannot be reached")) << o.error.toStdString();
  EXPECT_EQ(TDbgpProxyClient::Describe("p", "ada", o.reply, o.error), "DBGp proxy: " + o.error);
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(client.Register("127.0.0.1", closed, "two words", 9003));
}

}  // namespace
