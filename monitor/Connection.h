// The monitor's end of the debug connection: one TCP socket to the IDE,
// the receive buffer of the command reader (1024 bytes, or room for a line
// of kFastCommandLength in the fast path), and the line sender.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol.h"

namespace vantrel {

enum class ReadResult {
  Line,     // a whole command line was read (it may be empty)
  Nothing,  // closed, failed, over-long, or (when polling) nothing has arrived
};

class IdeConnection {
 public:
  IdeConnection() = default;
  ~IdeConnection();
  IdeConnection(const IdeConnection&) = delete;
  IdeConnection& operator=(const IdeConnection&) = delete;

  // Takes over a connected socket (or -1 for none) and empties both buffers.
  void attach(int fd);
  // Sends what is pending and closes the socket; nothing is sent afterwards.
  void close();
  // Leaves the session: closes the socket without sending anything more
  // (the child of a fork, whose parent goes on with the session).
  void leave();
  bool connected() const { return fd_ >= 0; }
  // True once the session was left, by leave() or because a send timed
  // out: the script then runs on undebugged instead of ending.
  bool left() const { return left_; }
  int fd() const { return fd_; }
  // The socket's descriptor itself, -1 while unconnected, for a reader
  // that watches it for as long as this connection lives.
  const int& descriptor() const { return fd_; }

  // Connects to host:port (dotted IPv4, no name lookup), blocking, once;
  // sets TCP_NODELAY. Returns the socket or -1.
  static int connectTo(const std::string& host, unsigned short port);

  // Queues one protocol line (escaped, line feed appended). Lines are
  // written out by flush(), which every read does first, so the IDE sees
  // them before the monitor waits. Nothing is queued while unconnected.
  void sendLine(std::string_view text);
  // Writes the queued lines; a failed send drops them silently. A peer that
  // takes nothing for the send time-out (kSendTimeoutMs unless set) while
  // lines wait is given up: the session is left (see left()).
  void flush();
  void setSendTimeoutMs(int ms) { sendTimeoutMs_ = ms; }

  // Reads one command line into `line` (unescaped). Blocking: waits without
  // time limit. Polling: never waits. A line of more than 1022 characters
  // fills the buffer and, like a closed connection, reads as Nothing; in
  // the fast path lines of up to kFastCommandLength characters are read
  // and a longer one is dropped whole.
  ReadResult readCommand(std::string& line, bool blocking);
  // The same, waiting at most waitMs for the line to be complete.
  ReadResult readCommandWithin(std::string& line, int waitMs);
  // From now on: the fast path's line length (the lines held are kept).
  void useFastLines();

  // True when a whole line is held, so the next read returns it at once.
  bool hasLine() const;
  // Takes in, without waiting, what has arrived, as far as the buffer has
  // room; nothing is read out.
  void fill();
  // True when one of the whole lines held is `text` exactly.
  bool holdsLine(std::string_view text) const;
  // True once a receive found the connection closed or failed.
  bool peerClosed() const { return peerClosed_; }

  // Bytes held in the receive buffer (for tests).
  std::size_t held() const { return held_; }

 private:
  // A peer that reads nothing for this long is gone for the monitor.
  static constexpr int kSendTimeoutMs = 3000;

  // Moves the first held line out into `line`; false when none is whole.
  bool takeLine(std::string& line);
  // One receive into the free room, waiting for it when `blocking`; false
  // when nothing came (then also when the peer is gone).
  bool receive(bool blocking);

  int fd_ = -1;
  bool left_ = false;
  bool peerClosed_ = false;
  int sendTimeoutMs_ = kSendTimeoutMs;
  // The longest line plus its line feed: with that much held and no line
  // feed, the line is over-long.
  std::vector<char> recv_ = std::vector<char>(proto::kMaxCommandLength + 1);
  std::size_t held_ = 0;
  bool dropOverLong_ = false;  // fast path: an over-long line is skipped
  bool dropping_ = false;      // skipping such a line up to its line feed
  std::string out_;
};

}  // namespace vantrel
