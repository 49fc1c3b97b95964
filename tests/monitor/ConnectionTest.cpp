// The command reader's 1024-byte buffer and the line sender, over a socket pair.
#include <gtest/gtest.h>

#include "Connection.h"
#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using test::PeerSocket;

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() { conn.attach(peer.takeMonitorEnd()); }

  // Reads polling; "<nothing>" when no line could be read.
  std::string poll() {
    std::string line;
    return conn.readCommand(line, false) == ReadResult::Line ? line : "<nothing>";
  }

  PeerSocket peer;
  IdeConnection conn;
};

TEST_F(ConnectionTest, LinesSplitAcrossPacketsAreJoined) {
  peer.send("SET");
  EXPECT_EQ(poll(), "<nothing>");
  EXPECT_EQ(conn.held(), 3u);  // the part stays
  peer.send("B 1A 3\nGO\nST");
  EXPECT_EQ(poll(), "SETB 1A 3");
  EXPECT_EQ(poll(), "GO");
  EXPECT_EQ(poll(), "<nothing>");
  peer.send("EP\n");
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Line);
  EXPECT_EQ(line, "STEP");
}

TEST_F(ConnectionTest, ReaderUnescapesBackslashPairs) {
  peer.send("SETW \"a\\nb\" . \"c\\\\d\" . \"\\t\"\n");
  EXPECT_EQ(poll(), "SETW \"a\nb\" . \"c\\d\" . \"\\t\"");
}

TEST_F(ConnectionTest, EmptyLineIsALine) {
  peer.send("\nGO\n");
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "GO");
}

TEST_F(ConnectionTest, LineOf1022CharactersIsRead) {
  std::string longest = "SETW " + std::string(1017, 'x');
  ASSERT_EQ(longest.size(), 1022u);
  peer.send(longest + "\nGO\n");
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Line);
  EXPECT_EQ(line, longest);
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Line);
  EXPECT_EQ(line, "GO");
}

TEST_F(ConnectionTest, LineOf1023CharactersReadsAsNothingForGood) {
  peer.send(std::string(1023, 'x') + "\nGO\n");
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Nothing);
  EXPECT_EQ(conn.held(), 1023u);
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Nothing);
}

TEST_F(ConnectionTest, ClosedConnectionReadsAsNothingAndKeepsHeldBytes) {
  peer.send("GO\nST");
  peer.closeIde();
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Line);
  EXPECT_EQ(line, "GO");
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Nothing);
  EXPECT_EQ(conn.held(), 2u);
}

TEST_F(ConnectionTest, SentLinesAreEscapedAndWrittenBeforeEveryRead) {
  conn.sendLine("WTCH - $t \"a\\b\nc\r\td\"");
  conn.sendLine("REDY");
  EXPECT_TRUE(peer.lines().empty());  // queued
  EXPECT_EQ(poll(), "<nothing>");
  EXPECT_EQ(peer.lines(), std::vector<std::string>({"WTCH - $t \"a\\\\b\\nc\r\td\"", "REDY"}));
}

TEST_F(ConnectionTest, NothingIsSentAfterClose) {
  conn.sendLine("ENDA");
  conn.close();
  EXPECT_FALSE(conn.connected());
  conn.sendLine("REDY");
  conn.flush();
  EXPECT_EQ(peer.lines(), std::vector<std::string>({"ENDA"}));
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Nothing);
}

TEST_F(ConnectionTest, SendingToAVanishedIdeFailsSilently) {
  peer.closeIde();
  for (int i = 0; i < 1000; ++i) conn.sendLine(std::string(200, 'x'));
  conn.flush();  // no SIGPIPE, no error
  EXPECT_TRUE(conn.connected());
}

TEST_F(ConnectionTest, PeerThatNeverReadsIsGivenUpAfterTheSendTimeout) {
  conn.setSendTimeoutMs(100);
  // Far more than the socket buffers hold.
  for (int i = 0; i < 40000 && conn.connected(); ++i) conn.sendLine(std::string(200, 'x'));
  conn.flush();
  EXPECT_FALSE(conn.connected());
  EXPECT_TRUE(conn.left());
  conn.sendLine("more");  // nothing, no error
  conn.attach(-1);
  EXPECT_FALSE(conn.left());  // a new session starts anew
}

TEST_F(ConnectionTest, LeavingClosesWithoutSendingWhatIsQueued) {
  conn.sendLine("queued");
  conn.leave();
  EXPECT_TRUE(conn.left());
  EXPECT_FALSE(conn.connected());
  EXPECT_TRUE(peer.lines().empty());
  std::string line;
  EXPECT_EQ(conn.readCommand(line, true), ReadResult::Nothing);
}

TEST_F(ConnectionTest, FastPathLinesAreLongAndAnOverLongOneIsDroppedWhole) {
  conn.useFastLines();
  const std::string longest = "BRKF " + std::string(proto::kFastCommandLength - 7, '1') + " /";
  ASSERT_EQ(longest.size(), proto::kFastCommandLength);
  std::string line;
  // Sent in pieces: the reader waits for the rest of a line.
  const std::string wire = longest + "\n" + std::string(proto::kFastCommandLength + 1, 'y') + "yyy\nGO\n" +
                           std::string(200000, 'z') + "\nSTOP\n";
  for (std::size_t at = 0; at < wire.size(); at += 50000) {
    peer.send(wire.substr(at, 50000));
    while (conn.readCommand(line, false) == ReadResult::Line) {
      EXPECT_TRUE(line == longest || line == "GO" || line == "STOP") << line.size();
      if (line == "STOP") return;
    }
  }
  ADD_FAILURE() << "STOP was not read";
}

TEST_F(ConnectionTest, HeldLinesAreSeenWithoutBeingTaken) {
  peer.send("SETB 1 2\nSTOP\nGO");
  EXPECT_FALSE(conn.hasLine());
  EXPECT_FALSE(conn.holdsLine("STOP"));
  conn.fill();
  EXPECT_TRUE(conn.hasLine());
  EXPECT_TRUE(conn.holdsLine("STOP"));
  EXPECT_FALSE(conn.holdsLine("GO"));  // not a whole line yet
  EXPECT_FALSE(conn.holdsLine("SETB"));
  EXPECT_EQ(poll(), "SETB 1 2");
  EXPECT_EQ(poll(), "STOP");
  EXPECT_FALSE(conn.hasLine());
  EXPECT_FALSE(conn.peerClosed());
  peer.closeIde();
  EXPECT_EQ(poll(), "<nothing>");
  EXPECT_TRUE(conn.peerClosed());
}

}  // namespace
}  // namespace vantrel
