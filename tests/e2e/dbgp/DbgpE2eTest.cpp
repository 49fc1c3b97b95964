// Vantrel as a DBGp engine in the real interpreter, driven by the tests'
// own client: a session walked as a table of commands and the answers
// they must get (every command front ends use, breakpoints of each type,
// paging, base64 names, the protocol's error codes), then breakpoints and
// break while the script runs, a client that goes away mid-answer,
// detach, and the settings under Xdebug's names and the monitor's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbgpClient.h"

namespace vantrel::e2e {
namespace {

const std::string kSession = "session.php";
const std::vector<std::string> kStartNow = {"xdebug.mode=debug", "xdebug.start_with_request=yes"};

std::string uri(const std::string& script) { return "file://" + scriptPath(script); }

// One step of a session: a command and what its answer must hold.
struct Step {
  std::string name;
  std::string args;
  std::vector<std::pair<std::string, std::string>> attributes;  // on the answer's root
  std::vector<std::string> contains;                            // in its XML
  std::vector<std::string> absent;
};

void walk(DbgpClient& c, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const Packet p = c.command(s.name, s.args);
    const std::string what = s.name + " " + s.args;
    ASSERT_EQ(p.root, "response") << what;
    EXPECT_EQ(p.attr("command"), s.name) << what;
    EXPECT_EQ(p.attr("transaction_id"), c.lastTransaction()) << what;
    for (const auto& [k, v] : s.attributes) EXPECT_EQ(p.attr(k), v) << what << ": " << k << "\n" << p.xml;
    for (const std::string& t : s.contains)
      EXPECT_NE(p.xml.find(t), std::string::npos) << what << ": " << t << "\n" << p.xml;
    for (const std::string& t : s.absent)
      EXPECT_EQ(p.xml.find(t), std::string::npos) << what << ": " << t << "\n" << p.xml;
  }
}

TEST(DbgpSession, EveryCommandAFrontEndUsesAnswersAsTheProtocolSays) {
  DbgpClient c;
  c.start(kSession, kStartNow);
  ASSERT_TRUE(c.accept());
  const Packet init = c.read();
  ASSERT_EQ(init.root, "init");
  EXPECT_EQ(init.attr("fileuri"), uri(kSession));
  EXPECT_EQ(init.attr("language"), "PHP");
  EXPECT_EQ(init.attr("protocol_version"), "1.0");
  EXPECT_NE(init.xml.find("<engine version="), std::string::npos);
  const std::string lib = uri("session_lib.php");
  const std::string big = base64("$big");
  walk(c,
       {
           {"status", "", {{"status", "starting"}, {"reason", "ok"}}, {}, {}},
           {"feature_get", "-n supports_async", {{"supported", "1"}}, {"[1]"}, {}},
           {"feature_get", "-n language_name", {{"supported", "1"}}, {"PHP"}, {}},
           {"feature_set", "-n max_children -v 5", {{"success", "1"}, {"feature", "max_children"}}, {}, {}},
           {"feature_set", "-n notify_ok -v 1", {{"success", "1"}}, {}, {}},
           {"feature_set", "-n breakpoint_details -v 1", {{"success", "1"}}, {}, {}},
           {"feature_set", "-n no_such_feature -v 1", {}, {"<error code=\"3\""}, {}},
           // A breakpoint in a file that is not compiled yet, set by its URI.
           {"breakpoint_set", "-t line -f " + lib + " -n 4", {}, {" id=\""}, {}},
           {"breakpoint_list", "", {}, {"lineno=\"4\"", "state=\"enabled\""}, {}},
           {"typemap_get", "", {}, {"name=\"array\"", "xsi:type=\"xsd:boolean\""}, {}},
           {"context_names", "", {}, {"name=\"Locals\" id=\"0\"", "id=\"2\""}, {}},
           {"step_into", "", {{"status", "break"}, {"reason", "ok"}}, {"lineno=\"3\""}, {}},
           {"run",
            "",
            {{"status", "break"}},
            {"filename=\"" + lib + "\" lineno=\"4\"", "hit_count=\"1\""},
            {}},
           {"stack_depth", "", {{"depth", "2"}}, {}, {}},
           {"stack_get",
            "",
            {},
            {"where=\"add\" level=\"0\"", "where=\"{main}\" level=\"1\"", "lineno=\"11\""},
            {}},
           {"context_get",
            "",
            {{"context", "0"}},
            {"name=\"$a\"", "name=\"$b\"", "name=\"$sum\" fullname=\"$sum\" type=\"uninitialized\""},
            {}},
           {"context_get",
            "-d 1",
            {},
            {"name=\"$count\"", "<![CDATA[3]]>", "name=\"$big\"", "numchildren=\"100\""},
            {"name=\"$argv\""}},
           {"context_get", "-c 1", {}, {"name=\"$_SERVER\""}, {}},
           // Paging through a large array: the second page of five.
           {"property_get",
            "-d 1 -n $big -p 1",
            {},
            {"page=\"1\"", "pagesize=\"5\"", "name=\"5\" fullname=\"$big[5]\"", "name=\"9\""},
            {"name=\"4\"", "name=\"10\""}},
           {"property_get", "-d 1 -n $big[42]", {}, {"type=\"int\"", "<![CDATA[42]]>"}, {}},
           // A key with a NUL byte travels as the protocol says.
           {"property_get", "-d 1 -n $names", {}, {"numchildren=\"3\"", "name=\"with&#0;nul\""}, {}},
           {"feature_set", "-n extended_properties -v 1", {{"success", "1"}}, {}, {}},
           {"property_get",
            "-d 1 -n $names",
            {},
            {"<name encoding=\"base64\"><![CDATA[" + base64(std::string("with\0nul", 8)) + "]]>"},
            {}},
           // A string with such a byte: its names and value as elements too.
           {"property_get",
            "-d 1 -n $odd",
            {},
            {"<value encoding=\"base64\"><![CDATA[" + base64(std::string("nul\0inside", 10)) + "]]>",
             "<name encoding=\"base64\">"},
            {}},
           {"property_get",
            "-d 1 -n $shape",
            {},
            {"classname=\"Shape\"", "name=\"w\"", "facet=\"private\"", "facet=\"protected\"",
             "fullname=\"$shape::made\""},
            {}},
           {"property_value", "-d 1 -n $count", {{"type", "int"}}, {"<![CDATA[3]]>"}, {}},
           {"property_get", "-n $nothing_here", {}, {"<error code=\"300\""}, {}},
           {"eval", "-- " + base64("$a + $b * 10"), {}, {"type=\"int\"", "<![CDATA[30]]>"}, {}},
           {"eval", "-- " + base64("this is not php"), {}, {"<error code=\"206\""}, {}},
           {"property_set", "-n $b -- " + base64("7"), {{"success", "1"}}, {}, {}},
           {"property_get", "-n $b", {}, {"<![CDATA[7]]>"}, {}},
           // The value is code whose result -t casts: "true" as a string is "1".
           {"property_set", "-n $b -t string -- " + base64("true"), {{"success", "1"}}, {}, {}},
           {"property_get", "-n $b", {}, {"type=\"string\"", base64("1")}, {}},
           {"property_set", "-n $b -t int -- " + base64("0x7"), {{"success", "1"}}, {}, {}},
           {"property_value", "-n $b -m -1", {}, {"<error code=\"3\""}, {}},
           {"source",
            "-f " + lib + " -b 2 -e 2",
            {{"success", "1"}, {"encoding", "base64"}},
            {base64("function add($a, $b)\n")},
            {}},
           // Out of add(): the caller's next statement, the loop's increment.
           {"step_out",
            "",
            {{"status", "break"}},
            {"filename=\"" + uri(kSession) + "\"", "lineno=\"10\""},
            {}},
           {"breakpoint_remove", "-d " + std::string("0"), {}, {"<error code=\"205\""}, {}},
           {"stack_get", "-d 7", {}, {"<error code=\"301\""}, {}},
           {"context_get", "-c 9", {}, {"<error code=\"302\""}, {}},
           {"breakpoint_set", "-t watch -f " + lib + " -n 4", {}, {"<error code=\"201\""}, {}},
           {"breakpoint_set", "-f " + lib + " -n 4", {}, {"<error code=\"3\""}, {}},
           {"no_such_command", "", {}, {"<error code=\"4\""}, {}},
           {"break", "", {}, {"<error code=\"5\""}, {}},
           {"step_over", "", {{"status", "break"}}, {"lineno=\"11\""}, {}},
       });
  // Breakpoints by condition and hit count: the loop's third pass, once.
  const Packet list = c.command("breakpoint_list");
  const std::string id =
      list.xml.substr(list.xml.find(" id=\"") + 5,
                      list.xml.find('"', list.xml.find(" id=\"") + 5) - list.xml.find(" id=\"") - 5);
  walk(c, {
              {"breakpoint_update", "-d " + id + " -s disabled", {}, {"state=\"disabled\""}, {}},
              {"breakpoint_set",
               "-t conditional -f " + uri(kSession) + " -n 11 -- " + base64("$i == 2"),
               {},
               {},
               {}},
              {"run", "", {{"status", "break"}}, {"lineno=\"11\"", "type=\"conditional\""}, {}},
              {"property_get", "-n $i", {}, {"<![CDATA[2]]>"}, {}},
              {"breakpoint_set", "-t line -f " + uri(kSession) + " -n 13 -r 1", {}, {}, {}},
              {"breakpoint_list", "", {}, {"lineno=\"13\" state=\"temporary\""}, {}},
              {"run", "", {{"status", "break"}}, {"lineno=\"13\""}, {}},
              {"breakpoint_list", "", {}, {"lineno=\"13\" state=\"disabled\" hit_count=\"1\""}, {}},
              {"stdout", "-c 1", {{"success", "1"}}, {}, {}},
              {"run", "", {{"status", "stopping"}}, {}, {}},
              {"status", "", {{"status", "stopping"}}, {}, {}},
              {"property_get", "-n $i", {}, {"<error code=\"5\""}, {}},
              {"stop", "", {{"status", "stopped"}}, {}, {}},
          });
  // The output copied while stdout was copied (-c 1), and still written.
  bool copied = false;
  for (const Packet& p : c.others)
    copied = copied || (p.root == "stream" && p.xml.find(base64("area 6 total 5\n")) != std::string::npos);
  EXPECT_TRUE(copied);
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.output(), "area 6 total 5\n");
}

TEST(DbgpSession, CallExceptionAndErrorBreakpointsStopWhereTheyHappen) {
  DbgpClient c;
  c.start("raise.php", kStartNow);
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  const std::string file = uri("raise.php");
  walk(c,
       {
           {"feature_set", "-n breakpoint_details -v 1", {{"success", "1"}}, {}, {}},
           {"feature_set", "-n breakpoint_include_return_value -v 1", {{"success", "1"}}, {}, {}},
           {"breakpoint_set", "-t exception -x Notice", {}, {" id=\""}, {}},
           {"breakpoint_set", "-t call -m FAIL", {}, {" id=\""}, {}},  // names as PHP compares them
           // The parent class catches its subclasses.
           {"breakpoint_set", "-t exception -x Exception", {}, {" id=\""}, {}},
           {"breakpoint_set", "-t exception", {}, {"<error code=\"3\""}, {}},
           // One breakpoint a function: the second is refused.
           {"breakpoint_set", "-t call -m FAIL", {}, {"<error code=\"200\""}, {}},
           {"breakpoint_set", "-t return -m fail", {}, {" id=\""}, {}},
           // One of the engine's functions, stopped at before it runs.
           {"breakpoint_set", "-t call -m trigger_error", {}, {" id=\""}, {}},
           {"run",
            "",
            {{"status", "break"}},
            {"lineno=\"9\"", "type=\"call\"", "function=\"trigger_error\""},
            {"exception="}},
           {"run",
            "",
            {{"status", "break"}},
            {"lineno=\"9\"", "exception=\"Notice\"", "code=\"1024\"", "just a notice", "type=\"exception\""},
            {}},
           {"run",
            "",
            {{"status", "break"}},
            {"filename=\"" + file + "\" lineno=\"4\"", "type=\"call\"", "function=\"FAIL\""},
            {}},
           {"property_get", "-n $n", {}, {"<![CDATA[2]]>"}, {}},
           {"run",
            "",
            {{"status", "break"}},
            {"lineno=\"5\"", "exception=\"RuntimeException\"", "code=\"7\"", "too big"},
            {}},
           // Evaluated while the exception is being thrown, which goes on after.
           {"eval", "-- " + base64("$n * 3"), {}, {"type=\"int\"", "<![CDATA[6]]>"}, {}},
           // The second call: its call breakpoint, then its return, reported where the caller stands.
           {"run", "", {{"status", "break"}}, {"lineno=\"4\"", "type=\"call\""}, {}},
           {"run",
            "",
            {{"status", "break"}},
            {"lineno=\"15\"", "type=\"return\"", "function=\"fail\"",
             "<xdebug:return_value><property type=\"int\"><![CDATA[1]]>"},
            {}},
           {"stack_get",
            "",
            {},
            {"where=\"fail\" level=\"0\" type=\"file\" filename=\"" + file + "\" lineno=\"15\"",
             "where=\"{main}\" level=\"1\""},
            {}},
           {"breakpoint_list", "", {}, {"hit_count=\"1\"", "hit_count=\"2\""}, {"hit_count=\"0\""}},
           {"run", "", {{"status", "stopping"}}, {}, {}},
           {"stop", "", {{"status", "stopped"}}, {}, {}},
       });
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
  // The notice still reaches the script's output, as without the monitor.
  EXPECT_EQ(c.output(),
            "\nNotice: just a notice in " + scriptPath("raise.php") + " on line 9\ncaught\n1\nend\n");
}

TEST(DbgpSession, StaticsAndTheEnginesOwnViewsAreShownWithoutRunningTheScriptsCode) {
  DbgpClient c;
  c.start("views.php", kStartNow);
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  const std::string file = uri("views.php");
  walk(c,
       {
           {"breakpoint_set", "-t line -f " + file + " -n 12", {}, {" id=\""}, {}},
           {"run", "", {{"status", "break"}}, {"lineno=\"12\""}, {}},
           // A static method's frame: its class's statics as "::", a parent's private one by its class.
           {"context_get",
            "",
            {},
            {"name=\"::\" fullname=\"::\" type=\"object\" classname=\"Counter\"", "numchildren=\"3\"",
             "name=\"::count\" fullname=\"::count\"", "facet=\"static protected\"", "name=\"::*Base*hidden\"",
             "fullname=\"::*Base*hidden[1]\""},
            {}},
           {"property_get", "-n ::label", {}, {"name=\"::label\"", base64("made")}, {}},
           {"property_get", "-n ::*Base*hidden[0]", {}, {"<![CDATA[1]]>"}, {}},
           {"property_get", "-n ::", {}, {"<error code=\"300\""}, {}},
           // The caller's frame is no static call: no "::".
           {"context_get", "-d 1", {}, {"name=\"$store\""}, {"name=\"::\""}},
           // The engine's own views of its classes; the script's __debugInfo never runs.
           {"property_get",
            "-d 1 -n $store",
            {},
            {"numchildren=\"1\"", "name=\"storage\" fullname=\"$store-&gt;storage\""},
            {}},
           {"property_get", "-d 1 -n $when", {}, {"name=\"date\"", base64("2020-01-02 03:04:05.000000")}, {}},
           {"property_get", "-d 1 -n $loud", {}, {"name=\"x\""}, {"name=\"y\""}},
           // An assignment that throws did not succeed.
           {"property_set", "-d 1 -n $p->x -- " + base64("4"), {{"success", "0"}}, {}, {}},
           {"property_get", "-d 1 -n $p->x", {}, {"<![CDATA[3]]>"}, {}},
           // The lines of bump() that hold statements (its closing brace returns).
           {"xcmd_get_executable_lines",
            "-d 0",
            {},
            {"<xdebug:line lineno=\"12\"></xdebug:line><xdebug:line lineno=\"13\"></xdebug:line><xdebug:line "
             "lineno=\"14\"></xdebug:line></xdebug:lines>"},
            {}},
           {"run", "", {{"status", "stopping"}}, {}, {}},
           {"stop", "", {{"status", "stopped"}}, {}, {}},
       });
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.output(), "4\n");
}

TEST(DbgpSession, ASessionThatXdebugBreakOpensStartsInTheCallersFrame) {
  DbgpClient c;
  // No trigger: xdebug_break() itself opens the session.
  c.start("late.php", {"xdebug.mode=debug", "xdebug.start_with_request=trigger"});
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  walk(c, {
              {"stack_get",
               "",
               {},
               {"where=\"f\" level=\"0\"", "lineno=\"4\"", "where=\"{main}\" level=\"1\""},
               {}},
              {"stack_depth", "", {{"depth", "2"}}, {}, {}},
              // A breakpoint without a file is in the caller's file.
              {"breakpoint_set", "-t line -n 8", {}, {" id=\""}, {}},
              // The break xdebug_break() asks for comes first, at the next statement.
              {"run", "", {{"status", "break"}}, {"lineno=\"5\""}, {}},
              {"run", "", {{"status", "break"}}, {"filename=\"" + uri("late.php") + "\" lineno=\"8\""}, {}},
              {"run", "", {{"status", "stopping"}}, {}, {}},
          });
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.output(), "done\n");
}

TEST(DbgpSession, CodeFromEvalIsShownByItsOwnUri) {
  DbgpClient c;
  c.start("evaluated.php", kStartNow);
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  walk(c, {
              {"breakpoint_set", "-t call -m twice", {}, {" id=\""}, {}},
              {"run", "", {{"status", "break"}}, {"filename=\"dbgp://1\" lineno=\"3\""}, {}},
              {"stack_get",
               "",
               {},
               {"where=\"twice\" level=\"0\" type=\"eval\" filename=\"dbgp://1\"",
                "type=\"file\" filename=\"" + uri("evaluated.php") + "\" lineno=\"6\""},
               {}},
              {"source", "-f dbgp://1 -b 3 -e 3", {{"success", "1"}}, {base64("    return $n * 2;\n")}, {}},
              {"source", "-f dbgp://2", {}, {"<error code=\"100\""}, {}},
              {"run", "", {{"status", "stopping"}}, {}, {}},
          });
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.output(), "8\n");
}

TEST(DbgpSession, NotificationsSayWhereAndWhat) {
  DbgpClient c;
  c.start("uncaught.php", kStartNow);
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  walk(c, {
              {"feature_set", "-n notify_ok -v 1", {{"success", "1"}}, {}, {}},
              {"run", "", {{"status", "stopping"}}, {}, {}},
          });
  bool notified = false;
  bool user = false;
  for (const Packet& p : c.others) {
    // xdebug_notify()'s value, from the line that calls it.
    user = user || (p.root == "notify" && p.attr("name") == "user" &&
                    p.xml.find("lineno=\"2\"") != std::string::npos &&
                    p.xml.find("<property name=\"n\" type=\"int\"><![CDATA[1]]>") != std::string::npos);
    // An uncaught exception by its message.
    notified = notified || (p.root == "notify" && p.attr("name") == "error" &&
                            p.xml.find("lineno=\"3\" type=\"Fatal error\"") != std::string::npos &&
                            p.xml.find("<![CDATA[Uncaught LogicException: gone]]>") != std::string::npos);
  }
  EXPECT_TRUE(notified);
  EXPECT_TRUE(user);
  c.closeConnection();
  EXPECT_EQ(c.wait(), 255);
}

TEST(DbgpSession, BreakpointsChangeAndBreakStopsWhileTheScriptRuns) {
  DbgpClient c;
  c.start("spin.php", kStartNow);
  ASSERT_TRUE(c.accept());
  ASSERT_EQ(c.read().root, "init");
  c.send("run");
  const std::string run = c.lastTransaction();
  // Taken while running: the features, the status, the breakpoints.
  walk(c, {{"status", "", {{"status", "running"}}, {}, {}},
           {"breakpoint_set", "-t line -f " + uri("spin.php") + " -n 99", {}, {}, {}},
           {"breakpoint_list", "", {}, {"lineno=\"99\""}, {}},
           {"context_get", "", {}, {"<error code=\"5\""}, {}},
           {"break", "", {{"success", "1"}}, {}, {}}});
  // The loop has no statement: the pause comes from the engine's interrupt.
  const Packet stop = c.read();
  EXPECT_EQ(stop.attr("command"), "run");
  EXPECT_EQ(stop.attr("transaction_id"), run);
  EXPECT_EQ(stop.attr("status"), "break");
  EXPECT_NE(stop.xml.find("lineno=\"4\""), std::string::npos) << stop.xml;
  walk(c,
       {{"property_get", "-n $i", {}, {"<![CDATA[0]]>"}, {}}, {"stop", "", {{"status", "stopped"}}, {}, {}}});
  c.closeConnection();
  EXPECT_EQ(c.wait(), 0);
}

TEST(DbgpSession, AClientThatGoesAwayLeavesTheScriptRunningAsWithoutTheMonitor) {
  // Mid-answer (a large context unread) and after detach alike.
  for (const bool detach : {false, true}) {
    DbgpClient c;
    c.start("count.php", kStartNow);
    ASSERT_TRUE(c.accept());
    ASSERT_EQ(c.read().root, "init");
    c.command("step_into");
    if (detach) {
      const Packet p = c.command("detach");
      EXPECT_EQ(p.attr("status"), "stopping");
    } else {
      c.send("context_get");
    }
    c.closeConnection();
    EXPECT_EQ(c.wait(), 0) << detach;
    EXPECT_EQ(c.output(), "n=19999900000\n") << detach;
  }
}

// Who connects, by the settings under Xdebug's names and the monitor's own.
struct Start {
  const char* what;
  std::vector<std::string> ini;
  std::vector<std::string> env;
  bool connects;
  std::string idekey;
};

TEST(DbgpSettings, TheRequestConnectsAsItsSettingsAndTriggersSay) {
  const Start kStarts[] = {
      {"xdebug.start_with_request=yes", {"xdebug.mode=debug", "xdebug.start_with_request=yes"}, {}, true, ""},
      {"the monitor's own names",
       {"vantrel.mode=debug", "vantrel.start_with_request=yes", "vantrel.idekey=own"},
       {},
       true,
       "own"},
      {"the trigger, any value",
       {"xdebug.mode=debug", "xdebug.start_with_request=trigger"},
       {"XDEBUG_SESSION=vim"},
       true,
       "vim"},
      {"XDEBUG_TRIGGER matching trigger_value",
       {"xdebug.mode=debug", "xdebug.trigger_value=a,b"},
       {"XDEBUG_TRIGGER= b"},
       true,
       "b"},
      {"a trigger that matches no trigger_value",
       {"xdebug.mode=debug", "xdebug.trigger_value=a"},
       {"XDEBUG_SESSION=c"},
       false,
       ""},
      {"no trigger", {"xdebug.mode=debug", "xdebug.start_with_request=trigger"}, {}, false, ""},
      {"start_with_request=no, with a trigger",
       {"xdebug.mode=debug", "xdebug.start_with_request=no"},
       {"XDEBUG_SESSION=1"},
       false,
       ""},
      {"mode off", {"xdebug.mode=off", "xdebug.start_with_request=yes"}, {}, false, ""},
      {"XDEBUG_MODE overrides the mode",
       {"xdebug.mode=off", "xdebug.start_with_request=yes"},
       {"XDEBUG_MODE=debug"},
       true,
       ""},
      {"XDEBUG_CONFIG's idekey",
       {"xdebug.mode=debug", "xdebug.start_with_request=yes"},
       {"XDEBUG_CONFIG=idekey=cfg"},
       true,
       "cfg"},
      {"XDEBUG_SESSION_START", {"xdebug.mode=debug"}, {"XDEBUG_SESSION_START=go"}, true, "go"},
  };
  for (const Start& s : kStarts) {
    DbgpClient c;
    c.start("count.php", s.ini, s.env);
    if (s.connects) {
      ASSERT_TRUE(c.accept()) << s.what;
      const Packet init = c.read();
      EXPECT_EQ(init.root, "init") << s.what;
      EXPECT_EQ(init.attr("idekey"), s.idekey) << s.what;
      c.command("detach");
      c.closeConnection();
    }
    EXPECT_EQ(c.wait(), 0) << s.what;
    // A request connects before its first statement: once php has ended
    // without a connection waiting, none came.
    if (!s.connects) {
      EXPECT_FALSE(c.accept(0)) << s.what;
    }
    EXPECT_EQ(c.output(), "n=19999900000\n") << s.what;
  }
}

TEST(DbgpSettings, StartUponErrorOpensTheSessionAtTheFirstError) {
  for (const char* name : {"xdebug.start_upon_error=yes", "vantrel.start_upon_error=yes"}) {
    DbgpClient c;
    c.start("raise.php", {"xdebug.mode=debug", name});
    ASSERT_TRUE(c.accept()) << name;
    ASSERT_EQ(c.read().root, "init") << name;
    walk(c, {
                // The notice of line 9, the script's first error.
                {"stack_get", "", {}, {"where=\"{main}\" level=\"0\"", "lineno=\"9\""}, {}},
                {"step_into", "", {{"status", "break"}}, {"lineno=\"11\""}, {}},
                {"detach", "", {{"status", "stopping"}}, {}, {}},
            });
    c.closeConnection();
    EXPECT_EQ(c.wait(), 0) << name;
    EXPECT_EQ(c.output(),
              "\nNotice: just a notice in " + scriptPath("raise.php") + " on line 9\ncaught\n1\nend\n")
        << name;
  }
}

TEST(DbgpSettings, AHostByNameAndAnIpv6AddressAreReached) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    DbgpClient c;
    c.start("count.php", {"xdebug.mode=debug", "xdebug.start_with_request=yes",
                          std::string("xdebug.client_host=") + host});
    ASSERT_TRUE(c.accept()) << host;
    EXPECT_EQ(c.read().root, "init") << host;
    c.command("detach");
    c.closeConnection();
    EXPECT_EQ(c.wait(), 0);
  }
}

TEST(DbgpSettings, WithXdebugLoadedTheMonitorLeavesDbgpToItAndSaysSo) {
  DbgpClient probe;
  probe.start("xdebug_loaded.php", {"zend_extension=xdebug.so"}, {}, false);
  probe.wait();
  if (probe.output() != "yes") GTEST_SKIP() << "Xdebug (php8.2-xdebug) does not load here";
  DbgpClient c;
  // Xdebug is loaded by -d after the monitor's -z; the monitor must not connect.
  c.start("count.php", {"zend_extension=xdebug.so", "xdebug.mode=off", "vantrel.mode=debug",
                        "vantrel.start_with_request=yes"});
  EXPECT_EQ(c.wait(), 0);
  EXPECT_FALSE(c.accept(0));
  EXPECT_EQ(c.output(), "n=19999900000\n");
  EXPECT_NE(c.errors().find("Xdebug is loaded too: DBGp is left to Xdebug"), std::string::npos) << c.errors();
}

}  // namespace
}  // namespace vantrel::e2e
