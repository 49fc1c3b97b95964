// A connection of the line protocol whose monitor owes the proof of a
// session token before it is served (PeerAdmission.h). It takes the
// monitor's HELO, offers the fast path with a fresh challenge, and waits
// for the answer. A right proof within the wait (TSessionOpening::
// kProofWaitMs unless given) of the offer is answered with AUTH, and the connection is handed on (OnProved)
// with its HELO and the bytes that came after its FAST. Anything else
// refuses it (OnRefused, saying why): a wrong or missing proof, none in
// time, a first line other than HELO, more than THeldConnections::
// kReadBytes before the proof, the connection closing. The lines it sends
// before its proof are read and dropped: none of them reaches the engine's
// events, so nothing is shown and no file is opened at its word.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "Lines.h"
#include "Protocol.h"
#include "SessionSecret.h"

class QTcpSocket;

class TProvingConnection : public QObject {
  Q_OBJECT

 public:
  // Starts the opening on `connection`, whose child this becomes: it goes
  // with the connection. `tokens` must not be empty.
  TProvingConnection(QTcpSocket& connection, const QList<QByteArray>& tokens,
                     int waitMs = TSessionOpening::kProofWaitMs);

  std::function<void(TProvingConnection& proved)> OnProved;
  std::function<void(TProvingConnection& refused, const QString& why)> OnRefused;

  QTcpSocket& Connection() const { return connection_; }
  // Once proved: the monitor's HELO and FAST, the opening as it ended, and
  // the bytes after the FAST (taken once).
  const proto::MonitorLine& Hello() const { return hello_; }
  std::int32_t FastVersion() const { return fastVersion_; }
  const TSessionOpening& Opening() const { return opening_; }
  QByteArray TakeRest() { return std::exchange(rest_, {}); }

 private:
  void Read();
  void Refuse(const QString& why);
  void Send(const std::string& line);

  QTcpSocket& connection_;
  QList<QByteArray> tokens_;
  TSessionOpening opening_;
  proto::LineSplitter lines_;
  qint64 received_ = 0;
  QTimer wait_;
  bool helloSeen_ = false;
  bool over_ = false;
  proto::MonitorLine hello_;
  std::int32_t fastVersion_ = 0;
  QByteArray rest_;
};
