/*
 * Turns text into a QR code image, turns that image into a PNG data URL, and uses it to set a
 * report's QR payment variables.
 */
#include "print/qr_code.h"

#include "print/report.h"

#include <QBuffer>
#include <QPainter>

#include <qrcodegen.hpp>

QImage qrCodeImage(const QString &text, int scale)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    // Text too long for the largest version at level M gives a null image, which qrCodeDataUrl
    // turns into an empty string.
    std::optional<QrCode> code;
    try {
        // Level M exactly: a higher one would make the modules smaller on paper.
        code = QrCode::encodeSegments(QrSegment::makeSegments(text.toUtf8().constData()),
                                      QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION, QrCode::MAX_VERSION,
                                      -1, false);
    } catch (const qrcodegen::data_too_long &) {
        return {};
    }
    const int quiet = 4;
    // Side in modules including the quiet zone: a version 1 code of 21 modules becomes 29, which
    // is 232 pixels at scale 8.
    const int modules = code->getSize() + 2 * quiet;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->getSize(); ++y) {
        for (int x = 0; x < code->getSize(); ++x) {
            if (code->getModule(x, y))
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

QString qrCodeDataUrl(const QString &text, int scale)
{
    const QImage image = qrCodeImage(text, scale);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void setQrCodeVariables(Report &report, const std::optional<QString> &paymentText, qint64 symbol,
                        const QString &iban)
{
    // The four variables stay consistent: when no code can be made, qr is false and the symbol and
    // account are blank too.
    const QString url = paymentText ? qrCodeDataUrl(*paymentText) : QString();
    report.setVariable(QStringLiteral("qr"), !url.isEmpty());
    report.setVariable(QStringLiteral("qr_kod"), url);
    report.setVariable(QStringLiteral("qr_vs"),
                       url.isEmpty() ? QString() : QString::number(symbol));
    report.setVariable(QStringLiteral("qr_ucet"), url.isEmpty() ? QString() : iban);
}
