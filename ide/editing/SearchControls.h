// The controls the search dialogs share, made one way: an editable combo
// box for a text to find or replace with (its own list is kept by the
// dialog, when it keeps one), a named check box, and the OK (default) and
// Cancel buttons that accept and reject the dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLatin1String>
#include <QPushButton>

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

inline void NewSearchButtons(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(okText, dialog);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
