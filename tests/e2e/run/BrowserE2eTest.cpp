// A real browser: headless Chromium loads pages that PHP's built-in web
// server runs with the monitor while the IDE listens. Skipped when
// chromium is not installed.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

#include "RunTestSupport.h"

namespace {

constexpr int kBrowserWait = 60000;  // ms a page may take, stops included

// One headless Chromium printing the DOM of one page, on loopback only,
// with a profile of its own.
class TBrowser {
 public:
  explicit TBrowser(const QString& url) {
    QStringList args = {"--headless",
                        "--disable-gpu",
                        "--disable-quic",
                        "--no-first-run",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--disable-sync",
                        "--disable-dev-shm-usage",
                        "--proxy-server=direct://",
                        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                        "--user-data-dir=" + profile_.path(),
                        "--dump-dom",
                        url};
    if (::geteuid() == 0) args.prepend("--no-sandbox");
    process_.setProgram(QStringLiteral(KESTRIN_CHROMIUM));
    process_.setArguments(args);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
  }
  ~TBrowser() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool Finished() const { return process_.state() == QProcess::NotRunning; }
  QString Dom() { return QString::fromUtf8(process_.readAllStandardOutput()); }

 private:
  QTemporaryDir profile_;
  QProcess process_;
};

class BrowserTest : public RunTest {
 protected:
  void SetUp() override {
    if (QStringLiteral(KESTRIN_CHROMIUM).isEmpty())
      GTEST_SKIP() << "chromium is not installed (Debian package chromium): no real-browser test";
  }

  // Answers every stop with Run until done() holds and nothing more comes;
  // the stops and ends in order.
  QStringList ServeUntil(const std::function<bool()>& done) {
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kBrowserWait) {
      const QString event = NextEvent(done() ? 500 : 200);
      if (event == "<none>") {
        if (done()) break;
        continue;
      }
      seen << event;
      if (event.startsWith("stop")) window->RunAction(window->atnDebugGo);
    }
    return seen;
  }
};

}  // namespace

TEST_F(BrowserTest, PagesStopInAnIncludedFileAndReachTheBrowserWhole) {
  const quint16 port = FreePort();
  const QString cart = WriteFile("site/lib/cart.php",
                                 "<?php\n"
                                 "function cartRows($who) {\n"
                                 "  $rows = '';\n"
                                 "  for ($i = 1; $i <= 200; $i++) $rows .= \"<li>$who item $i</li>\";\n"
                                 "  return \"<ul id=cart>$rows</ul>\";\n"
                                 "}\n");
  const QString index = WriteFile("site/index.php",
                                  "<?php\n"
                                  "require __DIR__ . '/lib/cart.php';\n"
                                  "$who = $_GET['who'] ?? 'Ada';\n"
                                  "echo \"<html><body><h1>Cart of $who</h1>\", cartRows($who),\n"
                                  "     \"<p id=end>end of page</p></body></html>\";\n");
  const QString phj =
      WriteRunProject("site.phj", {index, cart},
                      QStringLiteral("DocumentRoot=site\nServerAddress=127.0.0.1:%1\n"
                                     "EnvironmentCount=1\nEnvironment0=PHP_CLI_SERVER_WORKERS=2\n")
                          .arg(port)
                          .toUtf8());
  TfrmMain& w = StartRunning({phj});
  w.OpenFile(cart, true);
  ClickGutter(3);
  w.OpenFile(index, true);
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(dialogs.Texts("Error").isEmpty()) << dialogs.Texts("Error").join("|").toStdString();
  ASSERT_EQ(urls.Urls, QStringList{QStringLiteral("http://127.0.0.1:%1/index.php").arg(port)});
  EXPECT_EQ(w.PanelText(3), "Web server: " + urls.Urls.first());

  auto complete = [](const QString& dom, const QString& who) {
    return dom.contains("<h1>Cart of " + who + "</h1>") && dom.contains("<li>" + who + " item 200</li>") &&
           dom.contains("<p id=\"end\">end of page</p>");
  };
  {
    TBrowser browser(urls.Urls.first());
    const QStringList seen = ServeUntil([&] { return browser.Finished(); });
    EXPECT_TRUE(browser.Finished());
    EXPECT_EQ(seen.mid(0, 3), (QStringList{"stop index.php:2", "stop cart.php:3", "end"}));
    const QString dom = browser.Dom();
    EXPECT_TRUE(complete(dom, "Ada")) << dom.left(300).toStdString();
  }
  // Two pages at once: one waits while the other is debugged; both come whole.
  TBrowser first(urls.Urls.first() + "?who=Bob");
  TBrowser second(urls.Urls.first() + "?who=Cy");
  const QStringList seen = ServeUntil([&] { return first.Finished() && second.Finished(); });
  EXPECT_TRUE(first.Finished() && second.Finished());
  EXPECT_EQ(seen.count("stop cart.php:3"), 2) << seen.join(", ").toStdString();
  EXPECT_GE(seen.count("end"), 2);
  // One after the other: each session ends before the next one stops.
  const int firstEnd = seen.indexOf("end");
  EXPECT_EQ(seen.mid(0, firstEnd + 1), (QStringList{"stop index.php:2", "stop cart.php:3", "end"}));
  const QString bob = first.Dom(), cy = second.Dom();
  EXPECT_TRUE(complete(bob, "Bob")) << bob.left(300).toStdString();
  EXPECT_TRUE(complete(cy, "Cy")) << cy.left(300).toStdString();
}
