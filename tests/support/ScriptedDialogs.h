// Dialogs answered from a script, for tests: every question and dialog is
// logged, and the answers are taken from queues in order. A question without
// a queued answer is counted in Unanswered and answered as if the box had
// been closed (Cancel, or No without Cancel; dialogs cancelled).
#pragma once

#include "IDEDialogs.h"

#include <QList>

#include <deque>
#include <functional>
#include <optional>

class TScriptedDialogs : public TIDEDialogs {
 public:
  struct Entry {
    QString Kind;  // "Confirm", "Information", "Error", "Open", "Save", "Print", "Input",
                   // "Choose", "Pick", "Text"
    QString Text;  // message text, or the dialog's title
    TMsgButtons Buttons;
    TFileDialogSpec Spec;
    QStringList Choices =
        {};  // the named answers of a Choose, the items of a Pick; the text shown by ShowText
  };

  // Installs itself as the IDE's dialogs for its lifetime.
  TScriptedDialogs() : previous_(SetIDEDialogs(this)) {}
  ~TScriptedDialogs() override { SetIDEDialogs(previous_); }

  QList<Entry> Log;
  std::deque<TMsgButton> Answers;
  std::deque<QStringList> OpenAnswers;
  std::deque<QString> SaveAnswers;
  // Each answer may set up the printer (for example a PDF output file).
  std::deque<std::function<bool(QPrinter&)>> PrintAnswers;
  std::deque<std::optional<QString>> InputAnswers;
  // The answers of Choose, by the name of the button.
  std::deque<QString> ChooseAnswers;
  // The items picked (nullopt: cancelled).
  std::deque<std::optional<QString>> PickAnswers;
  int Unanswered = 0;

  // The logged texts of one kind, in order.
  QStringList Texts(const QString& kind) const {
    QStringList result;
    for (const Entry& e : Log)
      if (e.Kind == kind) result << e.Text;
    return result;
  }
  QStringList Kinds() const {
    QStringList result;
    for (const Entry& e : Log) result << e.Kind;
    return result;
  }

  TMsgButton Confirm(const QString& text, TMsgButtons buttons) override {
    Log.append({QStringLiteral("Confirm"), text, buttons, {}});
    if (Answers.empty()) {
      ++Unanswered;
      return buttons.testFlag(TMsgButton::Cancel) ? TMsgButton::Cancel : TMsgButton::No;
    }
    const TMsgButton answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void Information(const QString& text) override {
    Log.append({QStringLiteral("Information"), text, {}, {}});
  }
  void Error(const QString& text) override { Log.append({QStringLiteral("Error"), text, {}, {}}); }
  QStringList OpenFiles(const TFileDialogSpec& request) override {
    Log.append({QStringLiteral("Open"), request.Title, {}, request});
    if (OpenAnswers.empty()) {
      ++Unanswered;
      return {};
    }
    QStringList answer = OpenAnswers.front();
    OpenAnswers.pop_front();
    return answer;
  }
  QString SaveFile(const TFileDialogSpec& request) override {
    Log.append({QStringLiteral("Save"), request.Title, {}, request});
    if (SaveAnswers.empty()) {
      ++Unanswered;
      return {};
    }
    QString answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return answer;
  }
  bool Print(QPrinter& printer) override {
    Log.append({QStringLiteral("Print"), QString(), {}, {}});
    if (PrintAnswers.empty()) {
      ++Unanswered;
      return false;
    }
    auto answer = PrintAnswers.front();
    PrintAnswers.pop_front();
    return answer(printer);
  }
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
    Log.append({QStringLiteral("Input"), caption + QLatin1Char('|') + prompt, {}, {}});
    if (InputAnswers.empty()) {
      ++Unanswered;
      return false;
    }
    std::optional<QString> answer = InputAnswers.front();
    InputAnswers.pop_front();
    if (!answer) return false;
    value = *answer;
    return true;
  }

  bool PickItem(const QString& caption, const QString& prompt, const QStringList& items,
                QString& item) override {
    Log.append({QStringLiteral("Pick"), caption + QLatin1Char('|') + prompt, {}, {}, items});
    if (PickAnswers.empty()) {
      ++Unanswered;
      return false;
    }
    std::optional<QString> answer = PickAnswers.front();
    PickAnswers.pop_front();
    if (!answer || !items.contains(*answer)) return false;
    item = *answer;
    return true;
  }

  int Choose(const QString& text, const QStringList& choices, int escape) override {
    Log.append({QStringLiteral("Choose"), text, {}, {}, choices});
    if (ChooseAnswers.empty()) {
      ++Unanswered;
      return escape;
    }
    const qsizetype chosen = choices.indexOf(ChooseAnswers.front());
    ChooseAnswers.pop_front();
    return chosen >= 0 ? int(chosen) : escape;
  }
  void ShowText(const QString& title, const QString& text) override {
    Log.append({QStringLiteral("Text"), title, {}, {}, {text}});
  }

 private:
  TIDEDialogs* previous_;
};
