#include "ProjectTools.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QStringList ComposerScripts(const QByteArray& json, QString* error) {
  if (error) error->clear();
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError) {
    if (error)
      *error = QStringLiteral("composer.json is not valid JSON: %1 at offset %2")
                   .arg(parse.errorString())
                   .arg(parse.offset);
    return {};
  }
  if (!doc.isObject()) {
    if (error) *error = QStringLiteral("composer.json holds no object");
    return {};
  }
  // QJsonObject sorts its keys; the file's order is read from the text's
  // own object, a key after the other.
  const QJsonObject scripts = doc.object().value(QStringLiteral("scripts")).toObject();
  QStringList names = scripts.keys();
  const QString text = QString::fromUtf8(json);
  const qsizetype at = text.indexOf(QStringLiteral("\"scripts\""));
  std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    const qsizetype pa = text.indexOf(QLatin1Char('"') + a + QLatin1Char('"'), at);
    const qsizetype pb = text.indexOf(QLatin1Char('"') + b + QLatin1Char('"'), at);
    return pa < pb;
  });
  return names;
}

TToolCommand ComposerScriptCommand(const QString& folder, const QString& script, const QString& composer) {
  return {composer, {QStringLiteral("run-script"), QStringLiteral("--no-interaction"), script}, folder};
}

TToolCommand PhpUnitCommand(const QString& folder, const QString& phpunit) {
  const QDir dir(folder);
  const QString vendor = dir.filePath(QStringLiteral("vendor/bin/phpunit"));
  TToolCommand command{QFileInfo(vendor).isFile() ? vendor : phpunit, {}, folder};
  if (!dir.exists(QStringLiteral("phpunit.xml")) && !dir.exists(QStringLiteral("phpunit.xml.dist")))
    command.Arguments << (dir.exists(QStringLiteral("tests")) ? QStringLiteral("tests")
                                                              : QStringLiteral("."));
  return command;
}
