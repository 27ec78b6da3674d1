#pragma once

#include <QString>

#include <optional>

class IniFile;

// [QR] of prodej.ini: QR payment ("QR Platba") at the till and on paper. Off by
// default; a bad value switches off only the QR payment, and `problem` says why.
struct QrSettings
{
    bool enabled = false;
    QString iban;
    QString bic;
    // The payment's message as configured (made safe when the code is built).
    QString message;
    // The code also on every receipt that takes money (not only on a table's bill).
    bool onReceipt = false;
    // The customer-facing screen (1 = the first) that shows the code too; 0: none.
    int customerScreen = 0;
    QString problem;

    // The code's text paying `hundredths` (above 0) with `symbol` (0: none);
    // nothing when QR payment is off or the amount does not fit the format.
    std::optional<QString> paymentText(qint64 hundredths, qint64 symbol) const;

    // The branch's own account `Ucet<Stredisko>` wins over `Ucet`.
    static QrSettings read(const IniFile &ini, const QString &stredisko);
};
