#include "XSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>

namespace {

QString g_skip;
pid_t g_xvfb = -1;
pid_t g_wm = -1;

pid_t Spawn(const QStringList& argv, int keepFd = -1) {
  std::vector<QByteArray> bytes;
  for (const QString& a : argv) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> args;
  for (QByteArray& b : bytes) args.push_back(b.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Quiet: the servers' chatter is not the test's output.
    if (FILE* null = freopen("/dev/null", "w", stderr)) (void)null;
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keepFd) close(fd);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

// Starts Xvfb on a free display and openbox on it; sets DISPLAY.
QString StartSession() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xvfb.isEmpty()) return QStringLiteral("Xvfb is not installed (tools/install-deps installs it)");
  if (openbox.isEmpty()) return QStringLiteral("openbox is not installed (tools/install-deps installs it)");
  if (xdotool.isEmpty()) return QStringLiteral("xdotool is not installed (tools/install-deps installs it)");

  int fds[2];
  if (pipe(fds) != 0) return QStringLiteral("no pipe for Xvfb's display number");
  g_xvfb = Spawn({xvfb, QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")},
                 fds[1]);
  close(fds[1]);
  QByteArray number;
  const QDeadlineTimer deadline(10000);
  char c;
  while (!deadline.hasExpired()) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    timeval tv{0, 100000};
    if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.isEmpty()) return QStringLiteral("Xvfb did not start");
  qputenv("DISPLAY", ":" + number);

  g_wm = Spawn({openbox});
  // openbox is ready once it names itself on the root window.
  while (!deadline.hasExpired()) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (p.waitForFinished(2000) && p.readAllStandardOutput().contains("window id")) return QString();
    QThread::msleep(100);
  }
  return QStringLiteral("openbox did not start");
}

}  // namespace

namespace XSession {

QString SkipReason() { return g_skip; }

void Wait(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool WaitFor(const std::function<bool()>& cond, int ms) {
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return cond();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

QString Xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  QDeadlineTimer deadline(10000);
  while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    p.waitForFinished(5);
  }
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << " did not finish";
  }
  QCoreApplication::processEvents();
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void Click(QPoint s) {
  Xdo({QStringLiteral("mousemove"), QString::number(s.x()), QString::number(s.y())});
  Wait(50);
  Xdo({QStringLiteral("click"), QStringLiteral("1")});
  Wait(200);
}

void Drag(QPoint from, QPoint to, int steps) {
  Xdo({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
  Wait(50);
  Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
  Wait(50);
  for (int i = 1; i <= steps; ++i) {
    const QPoint p = from + (to - from) * i / steps;
    Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    Wait(30);
  }
  Wait(100);
  Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
  Wait(300);
}

QList<unsigned long> Stacking() {
  QProcess p;
  p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  p.waitForFinished(5000);
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  QList<unsigned long> ids;
  const qsizetype hash = out.indexOf(QLatin1Char('#'));
  if (hash < 0) return ids;
  for (const QString& part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
    ids << part.trimmed().toULong(nullptr, 16);
  return ids;
}

unsigned long WindowId(const QWidget* w) { return w && w->isWindow() ? w->winId() : 0; }

QRect FrameGeometry(const QWidget* w) {
  const unsigned long id = WindowId(w ? w->window() : nullptr);
  if (!id) return {};
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
  p.waitForFinished(5000);
  int x = 0, y = 0, dx = 0, dy = 0, width = 0, height = 0;
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QString value = line.section(QLatin1Char(':'), 1).trimmed();
    if (line.contains(QLatin1String("Absolute upper-left X"))) x = value.toInt();
    if (line.contains(QLatin1String("Absolute upper-left Y"))) y = value.toInt();
    if (line.contains(QLatin1String("Relative upper-left X"))) dx = value.toInt();
    if (line.contains(QLatin1String("Relative upper-left Y"))) dy = value.toInt();
    if (line.trimmed().startsWith(QLatin1String("Width:"))) width = value.toInt();
    if (line.trimmed().startsWith(QLatin1String("Height:"))) height = value.toInt();
  }
  // The frame's extents on the other sides, from the window manager.
  QProcess extents;
  extents.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_FRAME_EXTENTS")});
  extents.waitForFinished(5000);
  const QStringList e = QString::fromLocal8Bit(extents.readAllStandardOutput())
                            .section(QLatin1Char('='), 1)
                            .split(QLatin1Char(','));
  const int right = e.size() == 4 ? e[1].trimmed().toInt() : 0,
            bottom = e.size() == 4 ? e[3].trimmed().toInt() : 0;
  return QRect(x - dx, y - dy, width + dx + right, height + dy + bottom);
}

QString Screenshot(const QString& name) {
  const QString path = QStringLiteral("/tmp/kestrin-e2e-windows-%1-%2.png").arg(getpid()).arg(name);
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  return path;
}

}  // namespace XSession

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing) g_skip = StartSession();
  if (!g_skip.isEmpty() || listing) {
    if (!listing) fprintf(stderr, "Skipping the window manager tests: %s\n", qPrintable(g_skip));
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  Stop(g_wm);
  Stop(g_xvfb);
  return result;
}
