// Who may connect to the debug port. Anyone on the machine can, and a peer
// that is served opens any file the IDE's user can read at its word and
// gets its evaluations run by the script's user, so every connection is
// judged before a line of it is read: who is at the other end, told by the
// kernel (PeerSocket.h), and whether a session token is issued.
//
//   the other end                     no token issued   a token issued
//   a process the IDE started         served            served
//   (or one of its descendants)
//   the IDE's own user                served            proves a token
//   another user                      refused           proves a token
//   another host                      served            proves a token
//   local, but whose is not known     refused           proves a token
//
// A monitor that has to prove a token is not served before it has: none of
// its lines raises anything (no "attached", no file opened), and one that
// does not prove it in time is closed. A process the IDE started needs no
// proof: the kernel says it holds the socket, so a monitor of the original
// protocol keeps the original conversation there. A proof admits any user:
// the token's holder is the one the user set up (a web server's user).
// The DBGp engine, which has no tokens, judges with none issued.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QAbstractSocket;

enum class TPeerKind { Started, User, OtherUser, OtherHost, Unknown };

struct TPeerIdentity {
  TPeerKind Kind = TPeerKind::Unknown;
  std::optional<std::uint32_t> Uid;  // when the kernel knows it
  QString Address;                   // "127.0.0.1:41234"
};

enum class TAdmission { Serve, Prove, Refuse };

// The table above.
TAdmission AdmissionOf(TPeerKind kind, bool tokenIssued);

// Who is at the other end of `socket`, for an IDE running as `self` that
// started the processes `started` (their descendants count too).
TPeerIdentity IdentifyPeer(const QAbstractSocket& socket, const QList<qint64>& started, std::uint32_t self);

// True when one of `roots` or of their descendants holds the socket whose
// inode is `inode`.
bool HeldByProcessTree(std::uint64_t inode, const QList<qint64>& roots);

// "127.0.0.1:41234 of user bob (uid 1001)", for the messages window.
QString PeerText(const TPeerIdentity& peer);
// Why a refused peer is closed: "it belongs to user bob (uid 1001)".
QString RefusalReason(const TPeerIdentity& peer);
// "root (uid 0)".
QString UserText(std::uint32_t uid);
