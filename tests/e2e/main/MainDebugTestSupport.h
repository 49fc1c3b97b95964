// A main window on a temporary settings file that debugs with the real
// interpreter and the real monitor.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "DebugPresenter.h"
#include "EditorFns.h"
#include "Evaluate.h"
#include "LocalVars.h"
#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "RichHintWnd.h"
#include "ToolWindows.h"
#include "dmDebug.h"

class MainDebugTest : public MainWindowTest {
 protected:
  static constexpr int kWait = 10000;  // ms: bound of every wait for the monitor

  MainDebugTest() {
    // A command-line run: the monitor connects to 127.0.0.1 and names the
    // server "localhost".
    for (const char* name : {"SERVER_NAME", "REMOTE_ADDR", "PATH_TRANSLATED"}) qunsetenv(name);
    WriteSetting("Paths", "PHP_CGI", QStringLiteral(KESTRIN_PHP));
    WriteSetting("Paths", "PHP_Debugger", QStringLiteral(KESTRIN_MONITOR));
    oldCurrent = QDir::currentPath();
  }

  void TearDown() override {
    // The controller goes first: it ends the interpreter and raises nothing
    // more; then the window that handled its events.
    debug.reset();
    window.reset();
    QDir::setCurrent(oldCurrent);
  }

  // Makes and shows the window with the controller set, as the process start does.
  TfrmMain& StartDebugging(const QStringList& arguments = {}) {
    Create(arguments);
    window->SetDebug(debug.get());
    window->show();
    // A stop is complete when its report has ended.
    auto endAuto = debug->OnEndAuto;
    debug->OnEndAuto = [this, endAuto] {
      if (endAuto) endAuto();
      ++stops;
    };
    return *window;
  }

  // Runs act (an action, a key) and waits for the next stop: its 1-based
  // line as the editor marks it, or 0 when the session ended instead.
  int Step(const std::function<void()>& act) {
    const int target = stops + 1;
    act();
    const bool stopped = QTest::qWaitFor(
        [&] { return stops >= target || (!debug->IsConnected() && !debug->IsListening()); }, kWait);
    EXPECT_TRUE(stopped) << "no stop and no end";
    Settle();
    return stops >= target ? window->memMain->Document().ExecutionLine() + 1 : 0;
  }
  int Run() {
    return Step([&] { window->RunAction(window->atnDebugGo); });
  }
  int Key(Qt::Key key) {
    return Step([&] { QTest::keyClick(window->memMain, key); });
  }

  bool WaitEnded() {
    const bool ended = QTest::qWaitFor(
        [&] {
          return !debug->IsConnected() && !debug->IsListening() && Messages().size() > 0 &&
                 Messages().last().endsWith("***** Debug session ends *****");
        },
        kWait);
    Settle();
    return ended;
  }

  QStringList Messages() const {
    return window->ToolWindows().Messages() ? window->ToolWindows().Messages()->Lines()
                                            : QStringList{QStringLiteral("<no window>")};
  }

  // The tree of a variables window, one "name = value" line per node, two
  // spaces of indent per level.
  // Members the debugger gives on demand are fetched as a user opening each
  // row would, down to kTreeDepth levels.
  static constexpr int kTreeDepth = 3;
  static QStringList Tree(TfrmLocalVars* vars) {
    QStringList lines;
    if (!vars) return {QStringLiteral("<no window>")};
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0) + " = " + item->text(1);
      if (depth >= kTreeDepth || item->text(0) == QLatin1String("...")) return;
      // Elements get their items when their array is first expanded.
      const bool expanded = item->isExpanded();
      item->setExpanded(true);
      if (!QTest::qWaitFor([&] { return vars->PagesAwaited() == 0; }, kWait)) lines << "<no members came>";
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
      item->setExpanded(expanded);
    };
    for (int i = 0; i < vars->tvwMain->topLevelItemCount(); ++i) walk(vars->tvwMain->topLevelItem(i), 0);
    return lines;
  }

  // A click of the left button in the editor's gutter beside a 1-based line.
  void ClickGutter(int line) {
    TSyntaxMemo* memo = window->memMain;
    const QPoint top = memo->PosFromChar(memo->Document().LineIndex(line - 1)) - memo->viewport()->pos();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, top.y() + memo->LineHeight() / 2));
    Settle();
  }

  // The mouse moved onto the character at offset of the editor.
  void HoverAt(int offset) {
    TSyntaxMemo* memo = window->memMain;
    const QPoint local =
        memo->PosFromChar(offset) - memo->viewport()->pos() + QPoint(2, memo->LineHeight() / 2);
    QMouseEvent move(QEvent::MouseMove, local, memo->viewport()->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo->viewport(), &move);
  }

  // Opens the evaluate dialog from the Debugger menu's action and evaluates
  // each expression with its button; the results in order.
  QStringList EvaluateInDialog(const QStringList& expressions) {
    QStringList results;
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TfrmEvaluate*>(QApplication::activeModalWidget());
      if (!dialog || done) return;
      done = true;
      poll.stop();
      results << QStringLiteral("initial:") + dialog->cbxExpression->currentText() + "|" +
                     dialog->memResult->toPlainText();
      for (const QString& expression : expressions) {
        dialog->cbxExpression->setEditText(expression);
        dialog->btnEvaluate->click();
        results << dialog->memResult->toPlainText();
      }
      dialog->reject();
    });
    poll.start();
    // Bounded: a dialog that never shows is closed by the test's own timer.
    QTimer::singleShot(kWait, [&] {
      if (auto* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    window->RunAction(window->atnEvaluate);
    EXPECT_TRUE(done) << "the evaluate dialog did not show";
    return results;
  }

  static QString PhpVersion() {
    QProcess php;
    php.start(QStringLiteral(KESTRIN_PHP), {"-n", "-r", "echo PHP_VERSION;"});
    EXPECT_TRUE(php.waitForFinished(kWait));
    return QString::fromLatin1(php.readAll());
  }

  // The image of status panel 2 as it is painted now.
  QImage GlyphPanel() const { return window->StatusPanel(2)->grab().toImage(); }

  std::unique_ptr<TdmdDebug> debug = std::make_unique<TdmdDebug>();
  int stops = 0;
  QString oldCurrent;
};
