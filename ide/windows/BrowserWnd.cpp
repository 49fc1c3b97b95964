#include "BrowserWnd.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>

namespace {

// A local page: a file: URL, an absolute or relative path, or a path with
// a "#fragment".
bool IsLocalAddress(const QString& address, QUrl& url) {
  const QUrl parsed(address);
  if (parsed.isLocalFile()) {
    url = parsed;
    return true;
  }
  // A scheme of two or more letters names a web address ("http:", ...); a
  // plain path has none.
  if (parsed.scheme().size() >= 2) {
    url = parsed;
    return false;
  }
  const int hash = address.indexOf(QLatin1Char('#'));
  const QString path = hash >= 0 ? address.left(hash) : address;
  url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  if (hash >= 0) url.setFragment(address.mid(hash + 1));
  return true;
}

}  // namespace

TfrmBrowserWnd::TfrmBrowserWnd(QWidget* parent) : TDockableFormBase(parent) {
  setObjectName(QStringLiteral("frmBrowserWnd"));
  setWindowTitle(tr("HTML Browser Window"));
  OpenExternal = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  WebBrowser1 = new QTextBrowser(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setOpenLinks(false);
  connect(WebBrowser1, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& link) { NavigateTo(WebBrowser1->source().resolved(link).toString()); });
  setWidget(WebBrowser1);
  resize(404, 318);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  hide();
}

void TfrmBrowserWnd::NavigateTo(const QString& address) {
  QUrl url;
  if (IsLocalAddress(address, url)) {
    ShowLocal(url);
  } else if (OpenExternal) {
    OpenExternal(url);
  }
}

void TfrmBrowserWnd::ShowLocal(const QUrl& url) {
  const QString path = url.toLocalFile();
  if (!QFileInfo(path).isFile()) {
    WebBrowser1->setHtml(tr("<p>The page <b>%1</b> cannot be found.</p>").arg(path.toHtmlEscaped()));
    return;
  }
  WebBrowser1->setSource(url);
}
