// The controller's side of the fast path's debugger: the call stack of a
// stop, a frame's variables, failed conditions, step out and run to cursor,
// and the conditions and hit counts sent after a file's breakpoints; none
// of it with a monitor that never answered the offer.
#include "DebugTestSupport.h"

namespace {

class DebuggerCommandsTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnGetBreakpointFiles = [this](QList<TFileBreakpoints>& out) { out = files; };
    ctrl.OnGetConditions = [this](const QString& name, QList<TBreakpointCondition>& out) {
      log << QStringLiteral("GetConditions(%1)").arg(name);
      out = conditions;
    };
    ctrl.OnCallStack = [this](const QList<TStackFrame>& frames, int omitted) {
      QStringList rows;
      for (const TStackFrame& f : frames)
        rows << f.Function + "@" + f.FileName + ":" + QString::number(f.Line);
      log << QStringLiteral("CallStack(%1|%2)").arg(rows.join(", ")).arg(omitted);
    };
    ctrl.OnFrameVariables = [this](int index) { log << QStringLiteral("FrameVariables(%1)").arg(index); };
    ctrl.OnConditionFailed = [this](int line, const QString& message) {
      log << QStringLiteral("ConditionFailed(%1|%2)").arg(line).arg(message);
    };
  }

  // Every line the peer received, the ones outside the original protocol
  // included; clears them.
  QStringList AllReceived() {
    Received();
    QStringList lines = peer.all;
    peer.all.clear();
    peer.unknown.clear();
    lines.removeAll(QStringLiteral("SETW marker-4711"));
    return lines;
  }

  void Begin(bool fast) {
    Events("HELO localhost 8.2.7 0.9.1\n");
    Events(QByteArray("FILE 1f /w/a.php\nREDY\n") + (fast ? "FAST 1 - -\n" : ""));
    AllReceived();
    log.clear();
  }

  QList<TFileBreakpoints> files;
  QList<TBreakpointCondition> conditions;
};

const QByteArray kStop =
    "STMT 6\nBEGA\nCNDF 6 The condition $x ==  does not compile: syntax error\n"
    "FRAM 6 price_with_tax /w/lib.php\nFRAM 39 Cart::total /w/lib.php\n"
    "FRAM 12 \"class@anonymous /w/a b.php::run\" /w/a b.php\nOMIT 3\nLOCL - $net 1.2\nENDA\nREDY\n";

TEST_F(DebuggerCommandsTest, AStopsCallStackComesWhenItsBlockEnds) {
  StartAndConnect();
  Begin(true);
  EXPECT_EQ(Events(kStop),
            (QStringList{"Stmt(6)", "BeginAuto",
                         "ConditionFailed(6|The condition $x ==  does not compile: syntax error)",
                         "Local($net|1.2)",
                         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one event, two lines
                         "CallStack(price_with_tax@/w/lib.php:6, Cart::total@/w/lib.php:39, "
                         "class@anonymous /w/a b.php::run@/w/a b.php:12|3)",
                         "EndAuto", "Ready"}));
  // A frame's variables: the answer's lines come as the locals do.
  EXPECT_TRUE(ctrl.RequestFrameVariables(1));
  EXPECT_EQ(AllReceived(), QStringList{"FRMV 1"});
  EXPECT_EQ(Events("FRMV 1\nLOCL - $sum 0\nTHIS - $this Object (Cart)\nENDF\nREDY\n"),
            (QStringList{"FrameVariables(1)", "Local($sum|0)", "This($this|Object)", "Ready"}));
  EXPECT_TRUE(ctrl.SendStepOut());
  EXPECT_TRUE(ctrl.SendRunTo("/w/lib dir/b.php", 12));
  EXPECT_FALSE(ctrl.SendRunTo("/w/b.php", 0));
  EXPECT_FALSE(ctrl.RequestFrameVariables(-1));
  const QStringList sent = AllReceived();
  EXPECT_EQ(sent.first(), "RETN");
  EXPECT_EQ(sent.last(), "RUNT 12 /w/lib dir/b.php");
}

TEST_F(DebuggerCommandsTest, AHostileStackIsHeldWithinItsBounds) {
  StartAndConnect();
  Begin(true);
  QByteArray block = "STMT 1\nBEGA\n";
  for (int i = 0; i < 5000; ++i) block += "FRAM " + QByteArray::number(i) + " f /w/a.php\n";
  block += "OMIT 99999999999999\nFRAM -4\nFRAM\nFRMV 99999999999\nENDA\nREDY\n";
  const QStringList events = Events(block);
  const QStringList stacks = events.filter("CallStack(");
  ASSERT_EQ(stacks.size(), 1);
  // The first 100 frames, the count of the rest read as no number.
  EXPECT_EQ(stacks[0].count("@/w/a.php:"), 100);
  EXPECT_TRUE(stacks[0].endsWith("|0)")) << stacks[0].toStdString();
  EXPECT_TRUE(events.contains("FrameVariables(0)")) << events.join("\n").toStdString();
}

TEST_F(DebuggerCommandsTest, AMonitorOfTheOriginalProtocolGetsNoneOfIt) {
  StartAndConnect();
  Begin(false);
  EXPECT_EQ(Events(kStop), (QStringList{"Stmt(6)", "BeginAuto", "Local($net|1.2)", "EndAuto", "Ready"}));
  EXPECT_FALSE(ctrl.SendStepOut());
  EXPECT_FALSE(ctrl.SendRunTo("/w/a.php", 3));
  EXPECT_FALSE(ctrl.RequestFrameVariables(1));
  conditions = {{3, "$i > 2", 0, false}};
  ctrl.SendGo();
  EXPECT_EQ(AllReceived(), (QStringList{"SETB 1F ", "GO"}));
}

TEST_F(DebuggerCommandsTest, ConditionsFollowTheirFilesBreakpointsAndGoWhenRemoved) {
  StartAndConnect();
  files = {{"/w/a.php", {3, 5}, {{3, "$i == 500", 0, false}}}, {"/w/b.php", {7}, {}}};
  Begin(true);
  ctrl.SendBreakpointChanges();
  EXPECT_TRUE(AllReceived().isEmpty());  // sent with the answer to the offer
  // Each change: the file's BRKF and the conditions after it; a condition
  // that went is sent plain.
  const struct {
    std::function<void()> change;
    QStringList lines;
  } changes[] = {
      {[&] {
         files[0].Conditions = {{3, "$i == 500", 4, true}};
       },
       {"BRKF 3,5 /w/a.php", "BRKC 3 *4 $i == 500"}},
      {[&] {
         files[1].Conditions = {{7, "", 2, false}};
       },
       {"BRKF 7 /w/b.php", "BRKC 7 2 "}},
      {[&] { files[0].Conditions.clear(); }, {"BRKF 3,5 /w/a.php", "BRKC 3 - "}},
      {[&] {}, {}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.lines.join(" / ").toStdString());
    c.change();
    ctrl.SendBreakpointChanges();
    EXPECT_EQ(AllReceived(), c.lines);
  }
  // A stop in another file is answered with SETB and that file's conditions.
  breakpoints = "7";
  conditions = {{7, "$n\\n", 0, false}};
  Events("FILE 2a /w/b.php\nREDY\n");
  EXPECT_EQ(AllReceived(), (QStringList{"SETB 2A 7", "BRKC 7 - $n\\\\n"}));
}

}  // namespace
