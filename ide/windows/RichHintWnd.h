// The hint window of the whole IDE: tooltip colours, text wrapped at a
// maximum width, ampersands shown as they are. The main window owns one for
// parameter hints; InstallApplicationHintLook gives every other hint
// (QToolTip) the same look.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>

class TRichHintWnd : public QLabel {
  Q_OBJECT

 public:
  explicit TRichHintWnd(QWidget* parent = nullptr);

  // The rectangle the hint needs: (0, 0) to (maxWidth, 0) grown to the
  // wrapped text, then 6 pixels wider and 2 higher.
  QRect CalcHintRect(int maxWidth, const QString& text) const;
  // Shows text in rect (screen coordinates); ReleaseHint hides it.
  void ActivateHint(const QRect& rect, const QString& text);
  void ReleaseHint() { hide(); }

  // QToolTip takes the colours and font of this window.
  static void InstallApplicationHintLook();

 protected:
  // A one-pixel border, the text 2 pixels in from it, wrapped as
  // CalcHintRect measured it.
  void paintEvent(QPaintEvent* e) override;

 private:
  int TextFlags() const;
};

// The hover hint over the editor (memMainMouseMove): one evaluation per new
// word under the mouse, only while a monitor is connected.
class THoverHint {
 public:
  // What the main window does after a mouse move.
  struct TResult {
    bool CancelHint = false;  // hide any hint being shown
    bool SetHint = false;     // the editor's hint text becomes HintText
    QString HintText;
  };
  // tokenClass is the highlighter's class of the character under the mouse
  // (255 for none); 10 is a PHP variable. word is the editor's token there.
  TResult MouseMove(bool connected, int tokenClass, const QString& word,
                    const std::function<QString(const QString&)>& evaluate);
  // Forgets the remembered word (the debug actions are switched on or off).
  void Reset() { m_lastWord.clear(); }
  QString LastWord() const { return m_lastWord; }

  static constexpr int kVariableClass = 10;

 private:
  QString m_lastWord;
};
