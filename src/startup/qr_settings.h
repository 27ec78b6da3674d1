#pragma once

#include <QString>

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

    // The branch's own account `Ucet<Stredisko>` wins over `Ucet`.
    static QrSettings read(const IniFile &ini, const QString &stredisko);
};
