#include "ProvingConnection.h"

#include <QTcpSocket>

#include <utility>

#include "HeldConnections.h"

TProvingConnection::TProvingConnection(QTcpSocket& connection, const QList<QByteArray>& tokens, int waitMs)
    : QObject(&connection), connection_(connection), tokens_(tokens), opening_(waitMs) {
  THeldConnections::BoundReads(connection);
  // HELO comes first and at once; the proof within the wait of the offer.
  wait_.setSingleShot(true);
  wait_.setInterval(waitMs);
  connect(&wait_, &QTimer::timeout, this, [this, waitMs] {
    Read();  // what came meanwhile first
    const QString wait = QString::number(waitMs / 1000.0);
    Refuse(helloSeen_ ? QStringLiteral("no proof came within %1 s").arg(wait)
                      : QStringLiteral("it did not say HELO within %1 s").arg(wait));
  });
  wait_.start();
  connect(&connection, &QTcpSocket::readyRead, this, &TProvingConnection::Read, Qt::QueuedConnection);
  connect(&connection, &QTcpSocket::disconnected, this, [this] {
    Read();
    Refuse(QStringLiteral("it closed the connection"));
  });
  if (connection.bytesAvailable() > 0)
    QMetaObject::invokeMethod(this, &TProvingConnection::Read, Qt::QueuedConnection);
}

void TProvingConnection::Send(const std::string& line) {
  connection_.write(QByteArray::fromStdString(proto::escapeForSend(line)));
}

void TProvingConnection::Read() {
  if (over_) return;
  const QByteArray bytes = connection_.read(THeldConnections::kReadBytes - received_);
  received_ += bytes.size();
  lines_.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  std::string line;
  while (lines_.next(line)) {
    proto::unescapeInPlace(line);
    const proto::MonitorLine m = proto::readMonitorLine(line);
    if (!helloSeen_) {
      if (m.kind != proto::MonitorLine::Kind::Hello)
        return Refuse(QStringLiteral("it did not begin with HELO"));
      helloSeen_ = true;
      hello_ = m;
      Send(proto::fastOfferLine(opening_.Offer(tokens_).toStdString()));
      wait_.start();
      continue;
    }
    if (m.kind != proto::MonitorLine::Kind::Fast) continue;  // not acted on
    QByteArray auth;
    const TSessionOpening::TVerdict verdict =
        opening_.Answer(QByteArray::fromStdString(m.challenge), QByteArray::fromStdString(m.proof), auth);
    if (verdict != TSessionOpening::TVerdict::Proved)
      return Refuse(m.proof.empty() ? QStringLiteral("it gave no proof")
                                    : QStringLiteral("its proof is wrong"));
    // The monitor's challenge is answered before anything else is sent.
    if (!auth.isEmpty()) Send(proto::authLine(auth.toStdString()));
    fastVersion_ = m.fastVersion;
    const std::string_view rest = lines_.pending();
    rest_ = QByteArray(rest.data(), qsizetype(rest.size()));
    over_ = true;
    wait_.stop();
    disconnect(&connection_, nullptr, this, nullptr);
    if (OnProved) OnProved(*this);
    return;
  }
  if (received_ >= THeldConnections::kReadBytes)
    Refuse(QStringLiteral("it sent more than %1 bytes before its proof").arg(THeldConnections::kReadBytes));
}

void TProvingConnection::Refuse(const QString& why) {
  if (over_) return;
  over_ = true;
  wait_.stop();
  disconnect(&connection_, nullptr, this, nullptr);
  if (OnRefused) OnRefused(*this, why);
}
