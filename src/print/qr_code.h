#pragma once

#include <QImage>
#include <QString>

#include <optional>

// A QR code (error correction level M, as payment apps expect) drawn black on
// white with the quiet zone of four modules around it, `scale` pixels a module.
// A null image when the text does not fit a QR code.
QImage qrCodeImage(const QString &text, int scale = 8);
// The same as a data URL ("data:image/png;base64,..."), for a template's <img>.
QString qrCodeDataUrl(const QString &text, int scale = 8);

class Report;
// A template's QR payment: `qr` (there is a code), `qr_kod` (its data URL), `qr_vs`
// (the variable symbol), `qr_ucet` (the IBAN).
void setQrCodeVariables(Report &report, const std::optional<QString> &paymentText, qint64 symbol,
                        const QString &iban);
