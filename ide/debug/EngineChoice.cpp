#include "EngineChoice.h"

#include <QProcess>

namespace {

constexpr int kProbeWait = 10000;  // ms for one `php -m`

// The module names `php -m` prints for the two debuggers.
constexpr char kVantrelModule[] = "Morvane Debug Monitor";
constexpr char kXdebugModule[] = "Xdebug";

// Whether `interpreter [-d zend_extension=extension] -m` lists the module.
bool Lists(const QString& interpreter, const QString& extension, const char* module) {
  if (interpreter.isEmpty()) return false;
  QStringList arguments;
  if (!extension.isEmpty())
    arguments << QStringLiteral("-d") << QStringLiteral("zend_extension=") + extension;
  arguments << QStringLiteral("-m");
  QProcess php;
  php.setProcessChannelMode(QProcess::SeparateChannels);
  php.start(interpreter, arguments);
  if (!php.waitForStarted(kProbeWait) || !php.waitForFinished(kProbeWait)) {
    php.kill();
    php.waitForFinished(kProbeWait);
    return false;
  }
  const QStringList lines = QString::fromUtf8(php.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines)
    if (line.trimmed() == QLatin1String(module)) return true;
  return false;
}

}  // namespace

TEngineSetting EngineSettingOf(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("Vantrel"), Qt::CaseInsensitive) == 0) return TEngineSetting::Vantrel;
  if (t.compare(QLatin1String("Xdebug"), Qt::CaseInsensitive) == 0) return TEngineSetting::Xdebug;
  return TEngineSetting::Automatic;
}

QString EngineSettingText(TEngineSetting setting) {
  switch (setting) {
    case TEngineSetting::Automatic: return QStringLiteral("Automatic");
    case TEngineSetting::Vantrel: return QStringLiteral("Vantrel");
    case TEngineSetting::Xdebug: return QStringLiteral("Xdebug");
  }
  return {};
}

QString EngineName(TEngineKind kind) {
  return kind == TEngineKind::Xdebug ? QStringLiteral("Xdebug") : QStringLiteral("Vantrel");
}

TInterpreterProbe ProbeInterpreter(const QString& interpreter, const QString& monitorPath,
                                   const QString& xdebugPath) {
  TInterpreterProbe probe;
  probe.Interpreter = interpreter;
  probe.MonitorPath = monitorPath;
  probe.VantrelLoads = !monitorPath.isEmpty() && Lists(interpreter, monitorPath, kVantrelModule);
  probe.XdebugLoaded = Lists(interpreter, QString(), kXdebugModule);
  probe.XdebugLoads = probe.XdebugLoaded || Lists(interpreter, xdebugPath, kXdebugModule);
  return probe;
}

TEngineChoice ChooseEngine(TEngineSetting setting, const TInterpreterProbe& probe) {
  switch (setting) {
    case TEngineSetting::Vantrel:
      return {TEngineKind::Vantrel, QStringLiteral("Debugging with Vantrel, as the settings say")};
    case TEngineSetting::Xdebug:
      return {TEngineKind::Xdebug, QStringLiteral("Debugging with Xdebug, as the settings say")};
    case TEngineSetting::Automatic: break;
  }
  if (probe.VantrelLoads)
    return {TEngineKind::Vantrel,
            QStringLiteral("Debugging with Vantrel: its monitor loads into %1").arg(probe.Interpreter)};
  if (probe.XdebugLoads)
    return {TEngineKind::Xdebug,
            QStringLiteral("Debugging with Xdebug: the monitor %1 does not load into %2, "
                           "Xdebug does")
                .arg(probe.MonitorPath, probe.Interpreter)};
  return {TEngineKind::Vantrel, QStringLiteral("Debugging with Vantrel: neither its monitor %1 nor Xdebug "
                                               "loads into %2")
                                    .arg(probe.MonitorPath, probe.Interpreter)};
}
