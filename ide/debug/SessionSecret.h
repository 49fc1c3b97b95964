// The session secret on the IDE's side. Every interpreter the IDE starts
// (debug runs, syntax checks, the built-in web server) gets a token of its
// own in its environment, never on its command line and never on disk;
// monitors of web servers the IDE did not start may hold the listen token
// of the IDE's settings. In the fast path's opening the IDE sends a random
// challenge, the monitor answers it with HMAC-SHA256 under its token and a
// challenge of its own, and the IDE answers that in AUTH; the token itself
// never travels.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class QObject;

namespace SessionSecret {
// kSecretBytes random bytes of the system's generator as lower-case hex.
QByteArray NewToken();
// Lower-case hex of HMAC-SHA256(key = token, message = challenge).
QByteArray Proof(const QByteArray& token, const QByteArray& challenge);
// Equality in a time that depends on the lengths only.
bool SameProof(const QByteArray& a, const QByteArray& b);
// The environment entry that hands a run its token: "NAME=token".
QString EnvironmentEntry(const QByteArray& token);
}  // namespace SessionSecret

// The tokens that the IDE accepts from a monitor.
class TSessionTokens {
 public:
  // A new token for a program about to start, accepted while `owner`
  // lives; one issued to the same owner before is no longer accepted.
  QByteArray Issue(QObject* owner);
  void Revoke(QObject* owner);
  // The process that `owner`'s token went to has started: while the token
  // is accepted, a connection that this process or one of its descendants
  // holds is known to be one of the IDE's own (PeerAdmission.h).
  void Started(QObject* owner, qint64 processId);
  QList<qint64> StartedProcesses() const;
  // The token of the settings for monitors the IDE did not start, accepted
  // in listen mode only; empty for none.
  void SetListenToken(const QByteArray& token) { listenToken_ = token; }
  QList<QByteArray> Accepted(bool listenMode) const;

 private:
  struct TIssued {
    QPointer<QObject> Owner;
    QByteArray Token;
    qint64 ProcessId = 0;
  };
  std::vector<TIssued> issued_;
  QByteArray listenToken_;
};

// The IDE's half of the opening of one connection.
class TSessionOpening {
 public:
  // How long after the IDE's FAST the monitor's proof is taken, unless
  // the opening is made with another wait.
  static constexpr int kProofWaitMs = 1000;
  explicit TSessionOpening(int proofWaitMs = kProofWaitMs) : proofWaitMs_(proofWaitMs) {}
  int ProofWaitMs() const { return proofWaitMs_; }

  // The challenge of the IDE's FAST: fresh when any token is accepted,
  // empty (sent as "-") when none is. The wait for the proof starts.
  QByteArray Offer(const QList<QByteArray>& tokens);
  bool Offered() const { return state_ != TState::New; }

  enum class TVerdict {
    Open,     // no challenge was sent: nothing to prove
    Proved,   // the monitor proved a token; `auth` is the AUTH proof, or empty
    Refused,  // a wrong or missing proof, one later than the wait, a
              // FAST before the IDE's or a second one
  };
  // The monitor's FAST: its challenge and its proof of the IDE's challenge.
  TVerdict Answer(const QByteArray& challenge, const QByteArray& proof, QByteArray& auth);

 private:
  enum class TState { New, Offered, Answered };
  TState state_ = TState::New;
  QList<QByteArray> tokens_;
  QByteArray challenge_;
  QElapsedTimer sent_;
  int proofWaitMs_ = kProofWaitMs;
};
