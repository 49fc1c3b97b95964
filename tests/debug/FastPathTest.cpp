// The fast path of the controller: the offer on HELO, the monitor's answer,
// breakpoints by path while the script stands or runs; and a monitor of the
// original protocol, which never answers, keeps the original conversation.
#include "DebugTestSupport.h"

namespace {

class FastPathTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnGetBreakpointFiles = [this](QList<TFileBreakpoints>& out) {
      EXPECT_TRUE(out.isEmpty());
      ++filesAsked;
      out = files;
    };
  }

  // Every line the peer has received up to now, in order, the lines outside
  // the original protocol included; clears them.
  QStringList AllReceived() {
    Received();
    QStringList lines = peer.all;
    peer.all.clear();
    peer.unknown.clear();
    lines.removeAll(QStringLiteral("SETW marker-4711"));
    return lines;
  }

  // The monitor's start: HELO, then the first statement's FILE and REDY,
  // with the answer to the offer when `answer` is given.
  void Begin(const QByteArray& answer = {}) {
    Events("HELO localhost 8.2.7 0.9.1\n");
    Events("FILE 1f /w/a.php\nREDY\n" + (answer.isEmpty() ? QByteArray() : answer + "\n"));
  }

  QList<TFileBreakpoints> files;
  int filesAsked = 0;
};

const QList<TFileBreakpoints> kThreeFiles = {
    {"/w/a.php", {12, 3}}, {"/w/lib dir/b.php", {7}}, {"/w/off.php", {}},  // breakpoints, none enabled
};

TEST_F(FastPathTest, AnOriginalPeerSeesTheOriginalLinesAndDropsOnlyTheOffer) {
  StartAndConnect();
  files = kThreeFiles;
  breakpoints = "3 12";
  Begin();
  Events("STMT 2\nBEGA\nENDA\nREDY\n");
  // Changes while standing and running send nothing a monitor of the
  // original protocol does not know.
  ctrl.SendBreakpointChanges();
  ctrl.SendGo();
  files[1].Lines = {7, 9};
  ctrl.SendBreakpointChanges();
  Events("FILE 2a /w/lib dir/b.php\nREDY\n");
  ctrl.SendStepOver();
  Events("HELO localhost 8.2.7 0.9.1\n");  // offered once per session
  EXPECT_EQ(peer.unknown, QStringList{"FAST 4 -"});
  EXPECT_EQ(AllReceived(), (QStringList{"FAST 4 -", "SETB 1F 3 12", "SETB 1F 3 12", "GO", "SETB 2A 3 12",
                                        "SETB 2A 3 12", "OVER"}));
  EXPECT_FALSE(ctrl.IsFastPath());
  EXPECT_EQ(filesAsked, 0);
}

TEST_F(FastPathTest, TheOfferComesRightAfterHelo) {
  StartAndConnect();
  peer.Send("HELO localhost 8.2.7 0.9.1\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.all.isEmpty(); }, kWait));
  EXPECT_EQ(peer.all, QStringList{"FAST 4 -"});
}

TEST_F(FastPathTest, AFastPeerGetsEveryFilesBreakpointsAfterItsAnswer) {
  StartAndConnect();
  files = kThreeFiles;
  breakpoints = "3 12";
  Begin("FAST 1 - -");
  EXPECT_TRUE(ctrl.IsFastPath());
  // The FILE is answered as before; the answer to the offer brings every
  // file's breakpoints, sorted, by path.
  EXPECT_EQ(AllReceived(), (QStringList{"FAST 4 -", "SETB 1F 3 12", "BRKF 3,12 /w/a.php",
                                        "BRKF 7 /w/lib dir/b.php", "BRKF - /w/off.php"}));
  // GO and OVER go alone: the monitor holds the breakpoints already.
  ctrl.SendGo();
  EXPECT_EQ(AllReceived(), QStringList{"GO"});

  // While it runs, a change goes at once, for the changed file only.
  const struct {
    std::function<void()> change;
    QStringList lines;
  } changes[] = {
      {[&] {
         files[1].Lines = {9, 7};
       },
       {"BRKF 7,9 /w/lib dir/b.php"}},
      {[&] {}, {}},
      {[&] { files[2].Lines = {1}; }, {"BRKF 1 /w/off.php"}},
      {[&] { files.removeFirst(); }, {"BRKF - /w/a.php"}},
      {[&] {
         files.append({"/w/new.php", {4, 4, 0, -3, 2}});
       },
       {"BRKF 2,4 /w/new.php"}},
      // All disabled, then gone: the monitor holds none already.
      {[&] { files.last().Lines.clear(); }, {"BRKF - /w/new.php"}},
      {[&] { files.removeLast(); }, {}},
      {[&] { files = {}; }, {"BRKF - /w/lib dir/b.php", "BRKF - /w/off.php"}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.lines.join(" / ").toStdString());
    c.change();
    ctrl.SendBreakpointChanges();
    EXPECT_EQ(AllReceived(), c.lines);
  }
  // A stop in another file: FILE and its SETB as before.
  breakpoints = "5";
  Events("FILE 2a /w/lib dir/b.php\nREDY\n");
  files = {{"/w/lib dir/b.php", {5}}};
  ctrl.SendStepOver();
  EXPECT_EQ(AllReceived(), (QStringList{"SETB 2A 5", "BRKF 5 /w/lib dir/b.php", "OVER"}));
  ctrl.SendTraceInto();
  EXPECT_EQ(AllReceived(), QStringList{"STEP"});
}

TEST_F(FastPathTest, OnlyAnAnswerToThisSessionsOfferCounts) {
  const struct {
    const char* lines;
    bool fast;
  } cases[] = {
      {"HELO h 8.2 0.9.1\nFAST 1 - -\n", true},
      {"HELO h 8.2 0.9.1\nFAST 2 c0ffee 5eed more\n", true},  // later versions add fields
      {"HELO h 8.2 0.9.1\nFAST 0 - -\n", false},
      {"HELO h 8.2 0.9.1\nFAST x - -\n", false},
      {"HELO h 8.2 0.9.1\nFAST\n", false},
      {"HELO h 8.2 0.9.1\nFASTER 1 - -\n", false},
      {"FAST 1 - -\nHELO h 8.2 0.9.1\n", false},  // before the offer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    StartAndConnect();
    files = {{"/w/a.php", {3}}};
    Events(c.lines);
    EXPECT_EQ(ctrl.IsFastPath(), c.fast);
    const QStringList expected =
        c.fast ? QStringList{"FAST 4 -", "BRKF 3 /w/a.php"} : QStringList{"FAST 4 -"};
    EXPECT_EQ(AllReceived(), expected);
    if (c.fast) {
      // A second answer changes nothing.
      Events("FAST 1 - -\n");
      EXPECT_EQ(AllReceived(), QStringList{});
    }
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctrl.IsConnected(); }, kWait));
    EXPECT_FALSE(ctrl.IsFastPath());
    peer.socket.abort();
  }
}

TEST_F(FastPathTest, EachSessionStartsOver) {
  StartAndConnect();
  files = {{"/w/a.php", {3}}};
  Begin("FAST 1 - -");
  AllReceived();
  ctrl.StartDebugRun("/tmp/script.php");
  ASSERT_TRUE(peer.WaitClosed());
  AwaitInterpretersEnded();
  // The next monitor gets the offer again, and all breakpoints when it answers.
  peer.socket.abort();
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  EXPECT_FALSE(ctrl.IsFastPath());
  Begin("FAST 1 - -");
  EXPECT_EQ(AllReceived(), (QStringList{"FAST 4 -", "SETB 1F ", "BRKF 3 /w/a.php"}));
}

TEST_F(FastPathTest, ASyntaxCheckOffersTheFastPathButSendsNoBreakpoints) {
  StartAndConnect(/*syntaxCheck=*/true);
  files = kThreeFiles;
  breakpoints = "3";
  EXPECT_EQ(Events("HELO localhost 8.2.7 0.9.1\nFILE 1f /w/a.php\nREDY\nFAST 1 - -\n"),
            (QStringList{"Hello(localhost|8.2.7|0.9.1)", "File(1F|/w/a.php)", "SyntaxChecked"}));
  ctrl.SendBreakpointChanges();
  ctrl.SendGo();
  EXPECT_EQ(AllReceived(), (QStringList{"FAST 4 -", "STOP", "GO"}));
  EXPECT_EQ(filesAsked, 0);
}

TEST_F(FastPathTest, LongLinesGoWholeInTheFastPath) {
  StartAndConnect();
  QList<int> many;
  QStringList text;
  for (int i = 1; i <= 400; ++i) {
    many << i;
    text << QString::number(i);
  }
  files = {{"/w/a.php", many}, {"/w/" + QString(70000, 'p'), {1}}};
  breakpoints = text.join(' ');
  Begin("FAST 1 - -");
  const QStringList sent = AllReceived();
  // The first FILE is answered before the monitor's answer to the offer
  // comes: that SETB keeps the original limit, and the BRKF after the
  // answer carries them all. The path too long for any command line is not
  // sent (and tried again at the next change).
  ASSERT_EQ(sent.size(), 3);
  EXPECT_LE(sent[1].size(), 1022);
  EXPECT_TRUE(("SETB 1F " + text.join(' ')).startsWith(sent[1] + ' '));
  EXPECT_EQ(sent[2], "BRKF " + text.join(',') + " /w/a.php");
  // A FILE in the fast path is answered whole.
  Events("FILE 2a /w/a.php\nREDY\n");
  EXPECT_EQ(AllReceived(), QStringList{"SETB 2A " + text.join(' ')});
  const QString expression = "strlen('" + QString(5000, 'x') + "')";
  ctrl.SendWatchRequest(expression);
  EXPECT_EQ(AllReceived(), QStringList{"SETW " + expression});
}

TEST_F(FastPathTest, AChangeMadeWhileTheFilesAreAskedForIsSentToo) {
  StartAndConnect();
  files = {{"/w/a.php", {3}}};
  bool changeOnce = true;
  ctrl.OnGetBreakpointFiles = [&](QList<TFileBreakpoints>& out) {
    out = files;
    if (changeOnce) {
      // As the main window does when the editor's markers moved meanwhile.
      changeOnce = false;
      files[0].Lines = {4};
      ctrl.SendBreakpointChanges();
    }
  };
  Begin("FAST 1 - -");
  EXPECT_EQ(AllReceived(), (QStringList{"FAST 4 -", "SETB 1F ", "BRKF 3 /w/a.php", "BRKF 4 /w/a.php"}));
}

// A failed evaluation's WTCF is its answer in the fast path from the
// version that has it, the message its value, for one value and for a
// watch's tree alike; a monitor of the original protocol or of an earlier
// version never sends it, and a stray one there answers nothing.
class FailedEvaluationTest : public FastPathTest {
 protected:
  void SetUp() override {
    FastPathTest::SetUp();
    peer.onLine = [this](const QString& line) {
      if (line.startsWith("SETW ") && line != "SETW marker-4711")
        peer.Send("WTCF \"" + line.mid(5).toUtf8() + "\" Warning: Undefined array key \"k y\"\nENDW\nREDY\n");
    };
  }
  const QString failure = "Warning: Undefined array key \"k y\"";
};

TEST_F(FailedEvaluationTest, TheFastPathTakesTheMessageAsTheValue) {
  StartAndConnect();
  Begin("FAST 4 - -");
  Events("STMT 2\nBEGA\nENDA\nREDY\n");
  ASSERT_TRUE(ctrl.IsFastPath());
  EXPECT_EQ(ctrl.EvaluateExpression("$a['k y']"), failure);
  EXPECT_EQ(ctrl.EvaluateWatch("$b + 1"), (QList<QPair<QString, QString>>{{"$b + 1", failure}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Ready") == 3; }, kWait));
  EXPECT_FALSE(log.join(' ').contains("Watch("));
}

TEST_F(FailedEvaluationTest, TheOriginalConversationDropsIt) {
  StartAndConnect();
  Begin();
  Events("STMT 2\nBEGA\nENDA\nREDY\n");
  ASSERT_FALSE(ctrl.IsFastPath());
  EXPECT_EQ(ctrl.EvaluateWatch("$b + 1"), (QList<QPair<QString, QString>>{}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Ready") == 2; }, kWait));
  EXPECT_FALSE(log.join(' ').contains("Watch("));
}

TEST_F(FailedEvaluationTest, AnEarlierFastPathDropsIt) {
  StartAndConnect();
  Begin("FAST 3 - -");
  Events("STMT 2\nBEGA\nENDA\nREDY\n");
  ASSERT_TRUE(ctrl.IsFastPath());
  EXPECT_EQ(ctrl.EvaluateWatch("$b + 1"), (QList<QPair<QString, QString>>{}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Ready") == 2; }, kWait));
  EXPECT_FALSE(log.join(' ').contains("Watch("));
}

}  // namespace
