// A main window that runs scripts and serves pages with the real
// interpreter and the real monitor; helpers for the Output window, the
// project's run settings and the built-in web server.
#pragma once

#include <QDesktopServices>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include "MainDebugTestSupport.h"
#include "OutputWnd.h"
#include "ToolWindows.h"
#include "WebServer.h"

// Takes the addresses the IDE hands to the user's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
  ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
  QStringList Urls;

 public slots:
  void Open(const QUrl& url) { Urls << url.toString(); }
};

class RunTest : public MainDebugTest {
 protected:
  // The main window's Output window; none before its first desktop load.
  TfrmOutput* Output() const { return window ? window->ToolWindows().Output() : nullptr; }
  QString OutputText() const { return Output() ? Output()->Text() : QStringLiteral("<no window>"); }
  bool WaitOutput(const QString& text, int wait = kWait) const {
    return QTest::qWaitFor([&] { return OutputText().contains(text); }, wait);
  }

  // A project file of the given files with a [Run] section.
  QString WriteRunProject(const QString& name, const QStringList& files, const QByteArray& run) {
    const QString path = WriteProject(name, files);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::Append));
    file.write("[Run]\n" + run);
    return path;
  }

  // Shows the window with the controller set; every complete stop
  // ("stop name:line", the file by its name only) and every session's end
  // ("end") is queued for NextEvent.
  TfrmMain& StartRunning(const QStringList& arguments = {}) {
    TfrmMain& w = StartDebugging(arguments);
    auto endAuto = debug->OnEndAuto;
    debug->OnEndAuto = [this, endAuto] {
      if (endAuto) endAuto();
      events << QStringLiteral("stop %1:%2")
                    .arg(QFileInfo(debug->DebugFileName()).fileName())
                    .arg(window->memMain->Document().ExecutionLine() + 1);
    };
    auto ended = debug->OnDisconnect;
    debug->OnDisconnect = [this, ended] {
      if (ended) ended();
      events << QStringLiteral("end");
    };
    return w;
  }
  // The next stop or end, waited for; "<none>" when none came in time.
  QString NextEvent(int wait = kWait) {
    if (!QTest::qWaitFor([&] { return !events.isEmpty(); }, wait)) return QStringLiteral("<none>");
    Settle();
    return events.takeFirst();
  }
  // Run (F9) on what the window runs, then GoUntilEnded.
  QStringList RunToEnd(int wait = kWait) {
    window->RunAction(window->atnDebugGo);
    return GoUntilEnded(1, wait);
  }
  // Answers every stop with Run (GO) until `sessions` sessions have ended;
  // every event in order.
  QStringList GoUntilEnded(int sessions = 1, int wait = kWait) {
    QStringList seen;
    int ends = 0;
    while (ends < sessions && seen.size() < 50) {
      const QString event = NextEvent(wait);
      seen << event;
      if (event == "<none>") break;
      if (event == "end")
        ++ends;
      else
        window->RunAction(window->atnDebugGo);
    }
    return seen;
  }

  // A loopback port nobody listens on now.
  static quint16 FreePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
  }

  // Sends a GET for path and collects the whole answer until the server
  // closes; `done` is set then.
  struct THttpGet {
    QTcpSocket Socket;
    QByteArray Answer;
    bool Done = false;
    void Start(quint16 port, const QByteArray& path) {
      QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Answer += Socket.readAll(); });
      QObject::connect(&Socket, &QTcpSocket::disconnected, [this] {
        Answer += Socket.readAll();
        Done = true;
      });
      QObject::connect(&Socket, &QTcpSocket::connected, [this, path] {
        Socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      });
      Socket.connectToHost(QHostAddress::LocalHost, port);
    }
  };

  TUrlCatcher urls;
  QStringList events;
};
