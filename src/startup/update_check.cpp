/*
 * Decides whether the update server has a newer build than the local program file and, on request,
 * fetches the updater with its SHA-256. `check` drives it: it downloads the version file and has
 * `serverStamp` pull the server's time from its second line. It compares that with `localStamp` as
 * text, writes the log, and then uses `download` and `matchesChecksum` for the updater and its
 * checksum file. Each download blocks in a local event loop until the reply finishes or the
 * transfer timeout ends it.
 */
#include "startup/update_check.h"

#include "text/text_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSaveFile>

namespace update {

std::optional<QString> serverStamp(const QByteArray &versionFile, const QString &programFile)
{
    QList<QByteArray> lines = versionFile.split('\n');
    if (versionFile.endsWith('\n'))
        lines.removeLast(); // the end of the last line, not a line of its own
    if (lines.size() < 2)
        return std::nullopt;
    QString line = QString::fromLatin1(lines.at(1));
    // Example: "x PROG.EXE 2023-05-04 10:20:30.000 y" becomes "x | 2023-05-04 10:20:30| y", whose
    // second part, trimmed, is the stamp.
    line = text::replaceTextNoCase(line, programFile, QStringLiteral("|"));
    line = text::replaceTextNoCase(line, QStringLiteral(".000"), QStringLiteral("|"));
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() < 3)
        return QString(); // no second bar: nothing between two bars
    return parts.at(1).trimmed();
}

QString localStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("1899-12-30 00:00:00");
    QDateTime modified = info.lastModified().toLocalTime();
    const QTime t = modified.time();
    // Seconds are rounded down to even and milliseconds dropped, so 10:20:31.700 gives 10:20:30.
    modified.setTime(QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
    return text::formatDateTime(modified);
}

bool download(const QUrl &url, const QString &localFile, int timeoutMs)
{
    // Requests go through the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vortel"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply finishes; the transfer timeout aborts a stalled transfer, which also
    // ends in `finished`.
    loop.exec();
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return false; // also every HTTP error status
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(reply->readAll());
    // QSaveFile writes to a temporary file and replaces `localFile` only on commit, so a failed
    // write leaves no partial file.
    return file.commit();
}

bool matchesChecksum(const QString &file, const QByteArray &checksumFile)
{
    // `simplified` collapses whitespace, so the first word is the hash whether a space, tab or
    // newline follows it; lowercasing matches `toHex`, which is lowercase.
    const QByteArray published = checksumFile.simplified().split(' ').value(0).toLower();
    QFile f(file);
    // 64 hex digits are the 32 bytes of a SHA-256.
    if (published.size() != 64 || !f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&f) && hash.result().toHex() == published;
}

QString check(const QString &folder, const QUrl &base, const QString &stem,
              const QString &programFile, const QString &localProgram, bool downloadUpdater)
{
    const QDir dir(folder);
    const QString versionFile = dir.filePath(stem + QStringLiteral(".ver"));
    const QString updaterFile = dir.filePath(stem + QStringLiteral(".exe"));
    // A stale version file is removed first, so a failed download leaves nothing to open and the
    // result is "N".
    QFile::remove(versionFile);
    download(base.resolved(QUrl(stem + QStringLiteral(".ver"))), versionFile);
    QFile version(versionFile);
    if (!version.open(QIODevice::ReadOnly))
        return QStringLiteral("N");
    const std::optional<QString> server = serverStamp(version.readAll(), programFile);
    if (!server)
        return QStringLiteral("N"); // not a version file
    const QString local = localStamp(localProgram);
    // Both stamps have the same fixed-width layout, so text order is time order; an empty server
    // stamp is lower than any local one and gives "N".
    QString result = *server > local ? QStringLiteral("A") : QStringLiteral("N");
    QFile log(dir.filePath(kLogFile));
    // The log is rewritten on each check that got this far.
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.write(QStringLiteral("Verze programu: %1\r\nVerze internet: %2\r\n")
                      .arg(local, *server)
                      .toUtf8());
    }
    if (result == QLatin1String("A") && downloadUpdater) {
        const QString checksumFile = updaterFile + QStringLiteral(".sha256");
        // A stale checksum file must not vouch for a new updater.
        QFile::remove(checksumFile);
        if (!download(base.resolved(QUrl(stem + QStringLiteral(".exe"))), updaterFile)) {
            result = QStringLiteral("N");
        } else if (QFile sum(checksumFile);
                   !download(base.resolved(QUrl(stem + QStringLiteral(".exe.sha256"))),
                             checksumFile) ||
                   !sum.open(QIODevice::ReadOnly) || !matchesChecksum(updaterFile, sum.readAll())) {
            // Never run what may not be the published updater.
            QFile::remove(updaterFile);
            result = QStringLiteral("N");
            if (log.isOpen())
                log.write(
                    QStringLiteral("Aktualizace %1 nespuštěna: chybí nebo nesouhlasí její "
                                   "kontrolní součet SHA-256 (%2).\r\n")
                        .arg(stem + QStringLiteral(".exe"), stem + QStringLiteral(".exe.sha256"))
                        .toUtf8());
        } else { // a downloaded file is not executable by itself here
            // Adds the execute bits to whatever permissions the file already has.
            QFile::setPermissions(updaterFile, QFile::permissions(updaterFile) |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                   QFileDevice::ExeOther);
        }
    }
    return result;
}

} // namespace update
