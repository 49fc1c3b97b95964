// The HTML browser window: a dockable tool window that shows the PHP
// manual's local pages. Web addresses open in the system's browser. It is
// not part of the desktop file; it starts hidden and dockable.
#pragma once

#include <QUrl>
#include <functional>

#include "DockFrmBase.h"

class QTextBrowser;

class TfrmBrowserWnd : public TDockableFormBase {
  Q_OBJECT

 public:
  explicit TfrmBrowserWnd(QWidget* parent = nullptr);

  // A file path or file: URL is shown here; any other URL (http, https,
  // mailto, ...) goes to OpenExternal. A missing page shows a short notice.
  void NavigateTo(const QString& address);

  // Opens a web address outside the IDE; QDesktopServices::openUrl unless
  // replaced.
  std::function<bool(const QUrl&)> OpenExternal;

  QTextBrowser* WebBrowser1 = nullptr;

 private:
  void ShowLocal(const QUrl& url);
};
