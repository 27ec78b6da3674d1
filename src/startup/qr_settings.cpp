/*
 * Builds QrSettings from the [QR] section. Only Zapnuto=A reads further; after that the customer
 * screen number and then the account are checked, and the first fault stops reading with a message
 * and leaves `enabled` false. paymentText turns an enabled configuration into the payment code
 * text through qrplatba::spayd.
 */
#include "startup/qr_settings.h"

#include "text/ini_file.h"
#include "text/qr_platba.h"

namespace {

const QString kSection = QStringLiteral("QR");

QString bad(const QString &key, const QString &value, const QString &why)
{
    return QStringLiteral("V prodej.ini [QR] nelze použít %1=\"%2\": %3. Platba QR kódem je "
                          "vypnuta.")
        .arg(key, value, why);
}

} // namespace

QrSettings QrSettings::read(const IniFile &ini, const QString &stredisko)
{
    QrSettings s;
    if (ini.value(kSection, QStringLiteral("Zapnuto"), QStringLiteral("N")) != QLatin1String("A"))
        return s;
    // The message and the receipt flag are stored before validation, so they stay set even when a
    // later fault keeps QR off.
    s.message = ini.value(kSection, QStringLiteral("Zprava"));
    s.onReceipt = ini.value(kSection, QStringLiteral("NaUctence")) == QLatin1String("A");
    const QString screen = ini.value(kSection, QStringLiteral("Obrazovka"), QStringLiteral("0"));
    bool ok = false;
    s.customerScreen = screen.toInt(&ok);
    if (!ok || s.customerScreen < 0 || s.customerScreen > 9) {
        s.problem = bad(QStringLiteral("Obrazovka"), screen,
                        QStringLiteral("číslo obrazovky 0 až 9 (0: žádná)"));
        return s;
    }
    const QString branchKey = QStringLiteral("Ucet") + stredisko;
    // The key is chosen with contains rather than by its value, so a branch key that is present
    // but empty still takes the place of Ucet.
    const QString key = ini.contains(kSection, branchKey) ? branchKey : QStringLiteral("Ucet");
    const QString value = ini.value(kSection, key);
    const qrplatba::Account account = qrplatba::parseAccount(value);
    if (!account.fault.isEmpty()) {
        s.problem = bad(key, value, account.fault);
        return s;
    }
    s.iban = account.iban;
    s.bic = account.bic;
    s.enabled = true;
    return s;
}

std::optional<QString> QrSettings::paymentText(qint64 hundredths, qint64 symbol) const
{
    if (!enabled)
        return std::nullopt;
    // A symbol of 0 or less is passed as empty text, so the code then carries no symbol.
    return qrplatba::spayd(
        {iban, bic, hundredths, symbol > 0 ? QString::number(symbol) : QString(), message});
}
