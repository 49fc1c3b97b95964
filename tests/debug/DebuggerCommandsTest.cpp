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

// Values by pages: a monitor that answers version 2 reports each variable by
// its top level, and the members of one come a page at a time on demand;
// one that answers version 1 keeps the lines it always sent.
class PagedValuesTest : public DebuggerCommandsTest {
 protected:
  void SetUp() override {
    DebuggerCommandsTest::SetUp();
    ctrl.OnCallStack = nullptr;  // the same with either version
    const QString scopes[] = {"Local", "This", "Auto"};
    ctrl.OnVariable = [this, scopes](TVariableScope scope, const TDebugValue& v) {
      log << QStringLiteral("%1(%2|%3|%4|%5)")
                 .arg(scopes[int(scope)], v.Expression, v.Value)
                 .arg(v.Members)
                 .arg(v.Frame);
    };
    ctrl.OnMembers = [this](const TValuePage& p) {
      QStringList members;
      for (const TDebugValue& m : p.Members)
        members << m.Expression + "=" + m.Value + ":" + QString::number(m.Members);
      log << QStringLiteral("Members(%1@%2 page %3|%4|%5 more)")
                 .arg(p.Of.Expression)
                 .arg(p.Of.Frame)
                 .arg(p.Page)
                 .arg(members.join(", "))
                 .arg(p.Remaining);
    };
  }
  // A monitor that answers `answer` to the offer: every line read as it
  // always was, and no page asked for.
  void ExpectWholeLines(const char* answer) {
    StartAndConnect();
    BeginVersion(answer);
    EXPECT_FALSE(ctrl.Supports(TDebugCapability::PagedValues));
    EXPECT_EQ(
        Events(kPagedStop),
        (QStringList{"Stmt(6)", "BeginAuto", "Auto($cart|Object)", "Local($items|Array)", "Local($ok|false)",
                     "Local($name|big cart)", "This($this|Object)", "EndAuto", "Ready"}));
    EXPECT_FALSE(ctrl.FetchMembers(TDebugValue{"$items", "", 250, 0}, 0));
    EXPECT_TRUE(AllReceived().filter("MEMB").isEmpty());
    EXPECT_EQ(Events("MEMB 0 0 $items\nMEMV $items $items[0] 1\nENDM 0\n"), QStringList{});
  }
  static const QByteArray kPagedStop;
  void BeginVersion(const char* answer) {
    Events("HELO localhost 8.2.7 0.9.1\n");
    Events(QByteArray("FILE 1f /w/a.php\nREDY\n") + answer);
    AllReceived();
    log.clear();
  }
};

const QByteArray PagedValuesTest::kPagedStop =
    "STMT 6\nBEGA\nAUTO - $cart Object (Shop\\\\Cart)\nLOCL - $items Array (250 elements)\n"
    "LOCL - $ok false\nLOCL - $name \"big cart\"\nTHIS - $this Object (Shop\\\\Cart)\nENDA\nREDY\n";

TEST_F(PagedValuesTest, VersionTwoGivesTopLevelValuesAndPagesOnDemand) {
  StartAndConnect();
  BeginVersion("FAST 2 - -\n");
  ASSERT_TRUE(ctrl.Supports(TDebugCapability::PagedValues));
  EXPECT_EQ(Events(kPagedStop), (QStringList{"Stmt(6)", "BeginAuto", "Auto($cart|Object (Shop\\Cart)|-1|0)",
                                             "Local($items|Array (250 elements)|250|0)",
                                             "Local($ok|false|0|0)", "Local($name|\"big cart\"|0|0)",
                                             "This($this|Object (Shop\\Cart)|-1|0)", "EndAuto", "Ready"}));
  EXPECT_TRUE(ctrl.FetchMembers(TDebugValue{"$items", "Array (250 elements)", 250, 0}, 2));
  EXPECT_TRUE(ctrl.FetchMembers(TDebugValue{"$a[\"x y\"]->p", "", -1, 0}, 0));
  EXPECT_FALSE(ctrl.FetchMembers(TDebugValue{"$items", "", 250, 0}, -1));
  EXPECT_EQ(AllReceived(), (QStringList{"MEMB 0 2 $items", "MEMB 0 0 $a[\"x y\"]->p"}));
  EXPECT_EQ(
      Events("MEMB 0 2 $items\nMEMV $items $items[200] Array (1 element)\nMEMV $items $items[201] true\n"
             "ENDM 48\nREDY\n"),
      (QStringList{"Members($items@0 page 2|$items[200]=Array (1 element):1, $items[201]=true:0|48 more)",
                   "Ready"}));
  // A caller's frame: its values name their frame, and so do their pages.
  EXPECT_TRUE(ctrl.RequestFrameVariables(1));
  EXPECT_EQ(Events("FRMV 1\nLOCL - $sum 0\nENDF\nREDY\n"),
            (QStringList{"FrameVariables(1)", "Local($sum|0|0|1)", "Ready"}));
  EXPECT_TRUE(ctrl.FetchMembers(TDebugValue{"$sum", "", 0, 1}, 0));
  EXPECT_EQ(AllReceived().value(1), "MEMB 1 0 $sum");
  // Member lines outside an answer are dropped.
  EXPECT_EQ(Events("MEMV $x $x[0] 1\nENDM 0\n"), QStringList{});
}

TEST_F(PagedValuesTest, VersionOneKeepsItsLines) { ExpectWholeLines("FAST 1 - -\n"); }
TEST_F(PagedValuesTest, TheOriginalProtocolKeepsItsLines) { ExpectWholeLines(""); }

// Changed-only reports: the controller makes each stop's block whole again,
// so the windows get the same events as from a monitor that sends it all.
TEST_F(PagedValuesTest, VersionThreeBlocksAreMadeWholeAgain) {
  StartAndConnect();
  BeginVersion("FAST 3 - -\n");
  const QByteArray head = "STMT 6\nBEGA\n", tail = "ENDA\nREDY\n";
  const struct {
    QByteArray block;
    QStringList events;
  } stops[] = {
      {"LOCL - $a 1\nLOCL - $b 2\nLOCL - $c 3\n", {"Local($a|1|0|0)", "Local($b|2|0|0)", "Local($c|3|0|0)"}},
      {"SAME 3\n", {"Local($a|1|0|0)", "Local($b|2|0|0)", "Local($c|3|0|0)"}},
      {"SAME 1\nLOCL - $b 5\nSAME 1\n", {"Local($a|1|0|0)", "Local($b|5|0|0)", "Local($c|3|0|0)"}},
      {"SAME 2\n", {"Local($a|1|0|0)", "Local($b|5|0|0)"}},  // $c went
      {"SAME 9\nLOCL - $d 4\n",
       {"Local($a|1|0|0)", "Local($b|5|0|0)", "Local($d|4|0|0)"}},  // no more than there were
      {"SAME 0\nSAME x\n", {}},
      {"LOCL - $e 1\n", {"Local($e|1|0|0)"}},
  };
  for (const auto& s : stops) {
    SCOPED_TRACE(s.block.toStdString());
    QStringList expected{"Stmt(6)", "BeginAuto"};
    expected << s.events << "EndAuto"
             << "Ready";
    EXPECT_EQ(Events(head + s.block + tail), expected);
  }
}

TEST_F(PagedValuesTest, SameBeforeVersionThreeIsNoLine) {
  StartAndConnect();
  BeginVersion("FAST 2 - -\n");
  Events("STMT 6\nBEGA\nLOCL - $a 1\nENDA\nREDY\n");
  EXPECT_EQ(Events("STMT 7\nBEGA\nSAME 1\nENDA\nREDY\n"),
            (QStringList{"Stmt(7)", "BeginAuto", "EndAuto", "Ready"}));
}
