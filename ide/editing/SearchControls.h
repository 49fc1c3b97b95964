// The controls the search dialogs share, made one way: an editable combo
// box for a text to find or replace with (its own list is kept by the
// dialog, when it keeps one), and a named check box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLatin1String>

inline QComboBox* NewSearchCombo(const char* name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

inline QCheckBox* NewSearchCheck(const char* name, const QString& text, QWidget* parent) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(QLatin1String(name));
  return check;
}
