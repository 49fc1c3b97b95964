// Which debug engine a run uses: Vantrel (the line protocol) or Xdebug
// (DBGp). The setting is the project's ([Run] DebugEngine) or, where the
// project names none, the preference ([Preferences] DebugEngine):
// "Vantrel", "Xdebug" or "Automatic" (also any other text). Automatic takes
// Vantrel when its monitor loads into the configured interpreter, else
// Xdebug when the interpreter has it (loaded by its own php.ini, or
// loadable with -d zend_extension=), else Vantrel, which then fails as
// it always did. The choice comes with the sentence the messages window
// shows.
#pragma once

#include <QString>

enum class TEngineKind { Vantrel, Xdebug };
enum class TEngineSetting { Automatic, Vantrel, Xdebug };

TEngineSetting EngineSettingOf(const QString& text);
QString EngineSettingText(TEngineSetting setting);
QString EngineName(TEngineKind kind);

// What the interpreter loads, as `php -m` lists it.
struct TInterpreterProbe {
  bool VantrelLoads = false;
  bool XdebugLoaded = false;  // by the interpreter's own configuration
  bool XdebugLoads = false;   // loaded, or loadable with -d zend_extension=
  QString Interpreter;        // for the sentences
  QString MonitorPath;
};

// Runs the interpreter (`php -m`, with each extension added) and reads
// its module list; bounded in time. An interpreter that cannot be started
// loads nothing.
TInterpreterProbe ProbeInterpreter(const QString& interpreter, const QString& monitorPath,
                                   const QString& xdebugPath);

struct TEngineChoice {
  TEngineKind Kind = TEngineKind::Vantrel;
  QString Reason;  // "Debugging with Xdebug: ..."
  bool operator==(const TEngineChoice&) const = default;
};

// The choice for a setting; a pure function of its inputs.
TEngineChoice ChooseEngine(TEngineSetting setting, const TInterpreterProbe& probe);
