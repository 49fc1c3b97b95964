#include "DbgpWire.h"

#include <QUrl>

namespace dbgp {

namespace {

// The length field: a few digits, never more than the largest packet needs.
constexpr qsizetype kMaxLengthDigits = 12;

}  // namespace

QString QuoteArgument(const QString& value) {
  QString clean = value;
  clean.remove(QChar(0));
  const bool plain = !clean.isEmpty() && !clean.contains(QLatin1Char(' ')) &&
                     !clean.contains(QLatin1Char('"')) && !clean.contains(QLatin1Char('\\'));
  if (plain) return clean;
  QString quoted = QStringLiteral("\"");
  for (const QChar c : clean) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

QByteArray CommandBytes(const char* command, int transactionId, const QList<TArgument>& arguments,
                        const QByteArray& data) {
  QString line = QString::fromLatin1(command) + QStringLiteral(" -i ") + QString::number(transactionId);
  for (const TArgument& argument : arguments)
    line += QStringLiteral(" -") + QLatin1Char(argument.first) + QLatin1Char(' ') +
            QuoteArgument(argument.second);
  QByteArray bytes = line.toUtf8();
  if (!data.isNull()) bytes += " -- " + data.toBase64();
  bytes += '\0';
  return bytes;
}

QString FileUri(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return path;
  return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

QString PathOfUri(const QString& uri) {
  if (!uri.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return uri;
  const QUrl url(uri, QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile()) {
    // file:///C:/... and the like that QUrl will not take: the part after
    // the scheme, decoded.
    QString rest = uri.mid(5);
    while (rest.startsWith(QLatin1String("//"))) rest.remove(0, 1);
    return QUrl::fromPercentEncoding(rest.toUtf8());
  }
  // file://localhost/x is the file /x, not a share of a host.
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return url.path(QUrl::FullyDecoded);
  return url.toLocalFile();
}

bool TPacketReader::Append(const QByteArray& bytes) {
  if (Broken()) return false;
  // What was handed out already goes before the new bytes come.
  if (start_ > 0) {
    buffer_.remove(0, start_);
    start_ = 0;
  }
  buffer_ += bytes;
  return true;
}

bool TPacketReader::Next(QByteArray& xml) {
  if (Broken()) return false;
  const qsizetype nul = buffer_.indexOf('\0', start_);
  if (nul < 0) {
    if (buffer_.size() - start_ > kMaxLengthDigits) error_ = QStringLiteral("a packet length of no end");
    return false;
  }
  const QByteArray digits = buffer_.mid(start_, nul - start_);
  bool ok = !digits.isEmpty() && digits.size() <= kMaxLengthDigits;
  for (const char c : digits) ok = ok && c >= '0' && c <= '9';
  const qulonglong length = ok ? digits.toULongLong(&ok) : 0;
  if (!ok) {
    error_ = QStringLiteral("a packet length that is no number");
    return false;
  }
  if (length > kMaxPacket) {
    error_ = QStringLiteral("a packet of %1 bytes, more than %2").arg(length).arg(kMaxPacket);
    return false;
  }
  const qsizetype body = nul + 1;
  if (buffer_.size() < body + qsizetype(length) + 1) return false;
  if (buffer_.at(body + qsizetype(length)) != '\0') {
    error_ = QStringLiteral("a packet longer than its length says");
    return false;
  }
  xml = buffer_.mid(body, qsizetype(length));
  start_ = body + qsizetype(length) + 1;
  return true;
}

void TPacketReader::Clear() {
  buffer_.clear();
  start_ = 0;
  error_.clear();
}

}  // namespace dbgp
