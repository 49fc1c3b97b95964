// The line protocol's command table, walked: which command is obeyed in
// which wait and phase of the conversation, checked against the rules as
// the protocol states them; and, through a real front end over a socket
// pair, that every command the table does not admit is dropped without a
// trace (nothing sent, nothing evaluated, the step status and the
// breakpoints as they were). Before the session token is proved that is
// every command but the opening's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineFrontEnd.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using K = proto::Command::Kind;
using When = LineFrontEnd::When;
using Phase = LineFrontEnd::Phase;

constexpr unsigned S = static_cast<unsigned>(When::Stopped);
constexpr unsigned R = static_cast<unsigned>(When::Running);
constexpr unsigned A = static_cast<unsigned>(When::FileAnswer);
constexpr unsigned kOriginal = static_cast<unsigned>(Phase::Original);
constexpr unsigned kFast = static_cast<unsigned>(Phase::Fast);

// Each command with a line that carries it, where it is obeyed, and in
// which phases of the conversation.
struct Rule {
  K kind;
  const char* line;
  unsigned when;
  unsigned phases;
};
const Rule kRules[] = {
    {K::Go, "GO", S, kOriginal | kFast},
    {K::Step, "STEP", S | R | A, kOriginal | kFast},
    {K::Over, "OVER", S, kOriginal | kFast},
    {K::Stop, "STOP", S | R | A, kOriginal | kFast},
    {K::Dasm, "DASM", 0, 0},  // no effect
    {K::Setb, "SETB 1A2B 5", S | R | A, kOriginal | kFast},
    {K::Setw, "SETW $x", S, kOriginal | kFast},
    {K::Setv, "SETV $x 1", S, kOriginal | kFast},
    {K::Fast, "FAST 1 -", S | R | A, kOriginal},  // answered once
    {K::Brkf, "BRKF 5 /tmp/vantrel-table.php", S | R | A, kFast},
    {K::Auth, "AUTH 00", 0, 0},  // the opening's own
    {K::Retn, "RETN", S, kFast},
    {K::Runt, "RUNT 5 /tmp/vantrel-table.php", S, kFast},
    {K::Brkc, "BRKC 5 - $x", S | R | A, kFast},
    {K::Frmv, "FRMV 0", S, kFast},
    {K::Memb, "MEMB 0 0 $x", S, kFast},  // and only from version 2 (PagedValuesTest)
    {K::Other, "XYZZY", 0, 0},
};
const When kWaits[] = {When::Stopped, When::Running, When::FileAnswer};
const Phase kPhases[] = {Phase::Unproven, Phase::Original, Phase::Fast};

TEST(CommandTable, AdmitsEachCommandOnlyWhereTheProtocolTakesIt) {
  ASSERT_EQ(std::size(kRules), static_cast<std::size_t>(K::Other) + 1) << "every command has a rule here";
  for (const Rule& r : kRules) {
    ASSERT_EQ(proto::readCommand(r.line).kind, r.kind) << r.line;
    for (When w : kWaits) {
      for (Phase p : kPhases) {
        SCOPED_TRACE(std::string(r.line) + " wait " + std::to_string(static_cast<unsigned>(w)) + " phase " +
                     std::to_string(static_cast<unsigned>(p)));
        const bool expected = (r.when & static_cast<unsigned>(w)) && (r.phases & static_cast<unsigned>(p));
        std::string_view why;
        const LineFrontEnd::CommandRule* rule = LineFrontEnd::admit(r.kind, w, p, &why);
        EXPECT_EQ(rule != nullptr, expected);
        if (rule) {
          EXPECT_EQ(rule->kind, r.kind);
          EXPECT_NE(rule->handler, nullptr);
        } else {
          EXPECT_FALSE(why.empty());
        }
        if (p == Phase::Unproven && r.when != 0) {
          EXPECT_EQ(why, "the session token is not proved");
        }
      }
    }
  }
}

TEST(CommandTable, EveryRowIsReachable) {
  // A row that no wait and phase reaches would be dead: each one is the
  // rule admit() finds somewhere.
  for (const LineFrontEnd::CommandRule& row : LineFrontEnd::commandTable()) {
    bool found = false;
    for (When w : kWaits) {
      for (Phase p : kPhases) found |= LineFrontEnd::admit(row.kind, w, p) == &row;
    }
    EXPECT_TRUE(found) << static_cast<int>(row.kind);
  }
}

// A session of the line protocol in a given phase, which its IDE has taken
// (it obeyed a command: a SETB for no file, which changes nothing) unless
// the token is not proved yet.
struct PhaseSession : test::LineSession {
  explicit PhaseSession(Phase phase) {
    if (phase != Phase::Unproven) {
      peer.send("SETB 0\n");
      EXPECT_EQ(protocol.obey(When::Running), Outcome::Continue);
    }
    if (phase == Phase::Fast) {
      peer.send("FAST 1 -\n");
      EXPECT_EQ(protocol.obey(When::Running), Outcome::Continue);
      EXPECT_EQ(sent(), std::vector<std::string>({"FAST 1 - -"}));
    }
    // A token makes the conversation wait for its proof.
    if (phase == Phase::Unproven) protocol.setSessionToken("0123abcd");
    EXPECT_EQ(protocol.phase(), phase);
  }
};

TEST(CommandTable, ADroppedCommandLeavesNoTrace) {
  for (const Rule& r : kRules) {
    for (When w : kWaits) {
      for (Phase p : kPhases) {
        if ((r.when & static_cast<unsigned>(w)) && (r.phases & static_cast<unsigned>(p))) continue;
        SCOPED_TRACE(std::string(r.line) + " wait " + std::to_string(static_cast<unsigned>(w)) + " phase " +
                     std::to_string(static_cast<unsigned>(p)));
        PhaseSession s(p);
        // The peer's going ends the script, except before the IDE took the
        // session: then the script runs as if nobody had listened.
        const StepStatus end = p == Phase::Unproven ? StepStatus::Detached : StepStatus::Lost;
        const Outcome ended = p == Phase::Unproven ? Outcome::Continue : Outcome::EndScript;
        if (w == When::FileAnswer) {
          // The answer awaited never comes: the dropped line, then the end.
          s.peer.send(std::string(r.line) + "\n");
          s.peer.endSending();
          EXPECT_EQ(s.monitor.enterFile("/tmp/vantrel-table.php", 0x1a2b), ended);
          EXPECT_EQ(s.sent(), std::vector<std::string>({"FILE 1a2b /tmp/vantrel-table.php", "REDY"}));
          EXPECT_EQ(s.monitor.status(), end);
          EXPECT_TRUE(s.monitor.breakpoints().empty());
        } else {
          ASSERT_TRUE(s.monitor.moveTo(StepStatus::Stopped));
          if (w == When::Running) {
            ASSERT_TRUE(s.monitor.moveTo(StepStatus::Running));
          }
          const StepStatus before = s.monitor.status();
          const std::uint64_t generation = s.monitor.hookGeneration();
          s.peer.send(std::string(r.line) + "\n");
          if (w == When::Running) {
            // Polling: the line is read, and nothing more waits.
            EXPECT_EQ(s.protocol.obey(w), Outcome::Continue);
            EXPECT_EQ(s.monitor.status(), before);
            EXPECT_EQ(s.monitor.hookGeneration(), generation);
          } else {
            // At a stop the loop reads on: only the peer's going ends it,
            // with the status the stop had until then.
            s.peer.endSending();
            EXPECT_EQ(s.protocol.obey(w), ended);
            EXPECT_EQ(s.monitor.status(), end);
            // The loss alone, or the detachment (its status and its emptied table).
            EXPECT_EQ(s.monitor.hookGeneration(), generation + (p == Phase::Unproven ? 2 : 1));
          }
          EXPECT_TRUE(s.sent().empty());
          EXPECT_TRUE(s.monitor.breakpoints().empty());
        }
        EXPECT_EQ(s.engine.evaluations, 0);
        EXPECT_TRUE(s.engine.executed.empty());
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
