#include "SessionSecret.h"

#include <QMessageAuthenticationCode>
#include <QObject>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

#include "Protocol.h"

namespace SessionSecret {

QByteArray NewToken() {
  quint32 words[proto::kSecretBytes / sizeof(quint32)];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray Proof(const QByteArray& token, const QByteArray& challenge) {
  return QMessageAuthenticationCode::hash(challenge, token, QCryptographicHash::Sha256).toHex();
}

bool SameProof(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

QString EnvironmentEntry(const QByteArray& token) {
  return QLatin1String(proto::kSessionTokenVariable) + u'=' + QString::fromLatin1(token);
}

}  // namespace SessionSecret

QByteArray TSessionTokens::Issue(QObject* owner) {
  Revoke(owner);
  QByteArray token = SessionSecret::NewToken();
  issued_.push_back({owner, token, 0});
  return token;
}

void TSessionTokens::Revoke(QObject* owner) {
  std::erase_if(issued_,
                [owner](const TIssued& entry) { return entry.Owner.isNull() || entry.Owner == owner; });
}

void TSessionTokens::Started(QObject* owner, qint64 processId) {
  for (TIssued& entry : issued_) {
    if (entry.Owner == owner) entry.ProcessId = processId;
  }
}

QList<qint64> TSessionTokens::StartedProcesses() const {
  QList<qint64> processes;
  for (const TIssued& entry : issued_) {
    if (!entry.Owner.isNull() && entry.ProcessId > 0) processes.append(entry.ProcessId);
  }
  return processes;
}

QList<QByteArray> TSessionTokens::Accepted(bool listenMode) const {
  QList<QByteArray> tokens;
  for (const TIssued& entry : issued_) {
    if (!entry.Owner.isNull()) tokens.append(entry.Token);
  }
  if (listenMode && !listenToken_.isEmpty()) tokens.append(listenToken_);
  return tokens;
}

QByteArray TSessionOpening::Offer(const QList<QByteArray>& tokens) {
  state_ = TState::Offered;
  tokens_ = tokens;
  challenge_ = tokens.isEmpty() ? QByteArray() : SessionSecret::NewToken();
  sent_.start();
  return challenge_;
}

TSessionOpening::TVerdict TSessionOpening::Answer(const QByteArray& challenge, const QByteArray& proof,
                                                  QByteArray& auth) {
  auth.clear();
  if (state_ != TState::Offered) return TVerdict::Refused;
  state_ = TState::Answered;
  const QList<QByteArray> tokens = std::exchange(tokens_, {});
  const QByteArray sent = std::exchange(challenge_, {});
  if (sent.isEmpty()) return TVerdict::Open;
  const bool inTime = sent_.elapsed() <= proofWaitMs_;
  // Every token is tried, so the time taken does not tell which one proved.
  qsizetype proved = -1;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (SessionSecret::SameProof(SessionSecret::Proof(tokens[i], sent), proof) && proved < 0) proved = i;
  }
  if (!inTime || proved < 0) return TVerdict::Refused;
  if (!challenge.isEmpty()) auth = SessionSecret::Proof(tokens[proved], challenge);
  return TVerdict::Proved;
}
