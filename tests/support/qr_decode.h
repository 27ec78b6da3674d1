#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// The QR codes of an image or of a PDF's pages as zbarimg (zbar-tools) reads them:
// an implementation other than the one that drew them.
inline QStringList decodeQrFile(const QString &imagePath)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                QStringLiteral("-Sqrcode.enable"), imagePath});
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("zbarimg did not finish")};
    const QString out = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

inline QStringList decodeQr(const QImage &image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    image.save(path);
    return decodeQrFile(path);
}

// Each page rendered at 300 dpi by pdftoppm (poppler-utils), as a printer would.
inline QStringList decodeQrPdf(const QString &pdfPath)
{
    QTemporaryDir dir;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdfPath,
                  dir.filePath(QStringLiteral("page"))});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        return {QStringLiteral("pdftoppm failed")};
    QStringList codes;
    for (const QString &page : QDir(dir.path()).entryList({QStringLiteral("*.png")}))
        codes << decodeQrFile(dir.filePath(page));
    return codes;
}
