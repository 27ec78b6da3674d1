/*
 * Checks Czech and international account numbers and builds the QR payment text. parseAccount
 * turns a configured account into an IBAN, computing the check digits itself for the Czech form.
 * spayd then assembles the fields, passing the message through message() so that its text cannot
 * break the format.
 */
#include "text/qr_platba.h"

#include <QRegularExpression>

namespace qrplatba {

namespace {

// The remainder of a long number, given as digits, divided by `divisor`.
int remainder(const QString &digits, int divisor)
{
    int r = 0;
    for (const QChar c : digits)
        r = (r * 10 + c.digitValue()) % divisor;
    return r;
}

// An IBAN's letters as numbers (A = 10 ... Z = 35), its first four characters last.
QString ibanDigits(const QString &iban)
{
    QString out;
    for (const QChar c : iban.mid(4) + iban.left(4))
        out += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    return out;
}

bool weightedCheck(const QString &digits, const QList<int> &weights)
{
    // Right-aligned: the last digit has the last weight.
    int sum = 0;
    const qsizetype offset = weights.size() - digits.size();
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * weights[offset + i];
    return sum % 11 == 0;
}

} // namespace

bool ibanChecks(const QString &iban)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    return shape.match(iban).hasMatch() && remainder(ibanDigits(iban), 97) == 1;
}

bool czechAccountChecks(const QString &prefix, const QString &number)
{
    // An absent prefix is an empty capture, which sums to 0 and so passes its check.
    return weightedCheck(prefix, {10, 5, 8, 4, 2, 1}) &&
           weightedCheck(number, {6, 3, 7, 9, 10, 5, 8, 4, 2, 1});
}

Account parseAccount(const QString &text)
{
    Account a;
    const QString compact = text.simplified().remove(QLatin1Char(' ')).toUpper();
    if (compact.isEmpty()) {
        a.fault = QStringLiteral("číslo účtu chybí");
        return a;
    }
    static const QRegularExpression czech(
        QStringLiteral("^(?:([0-9]{1,6})-)?([0-9]{2,10})/([0-9]{4})$"));
    if (const auto m = czech.match(compact); m.hasMatch()) {
        const QString prefix = m.captured(1), number = m.captured(2), bank = m.captured(3);
        // An all-zero number passes the weighted sum, so it is refused on its own.
        if (number.toLongLong() == 0 || !czechAccountChecks(prefix, number)) {
            a.fault = QStringLiteral("číslo účtu nevyhovuje kontrole (modulo 11)");
            return a;
        }
        // The bank code, the prefix padded to 6 and the number padded to 10 make a 20-digit BBAN,
        // so a Czech IBAN built here is 24 characters, as the check further down requires.
        const QString bban = bank + prefix.rightJustified(6, QLatin1Char('0')) +
                             number.rightJustified(10, QLatin1Char('0'));
        // "123500" is "CZ" as numbers (C = 12, Z = 35) followed by check digits 00, placed after
        // the BBAN as ibanDigits would place them. 98 minus the remainder makes the whole number
        // leave 1 mod 97.
        const int check = 98 - remainder(bban + QStringLiteral("123500"), 97);
        a.iban = QStringLiteral("CZ") + QString::number(check).rightJustified(2, QLatin1Char('0')) +
                 bban;
        return a;
    }
    // Not the Czech form: an IBAN, optionally followed by "+BIC".
    const QStringList parts = compact.split(QLatin1Char('+'));
    static const QRegularExpression bic(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    if (parts.size() > 2 || (parts.size() == 2 && !bic.match(parts[1]).hasMatch())) {
        a.fault = QStringLiteral("za IBAN smí být jen +BIC (8 nebo 11 znaků)");
        return a;
    }
    if (!ibanChecks(parts[0]) ||
        (parts[0].startsWith(QLatin1String("CZ")) && parts[0].size() != 24)) {
        a.fault = QStringLiteral("není to IBAN s platnou kontrolou ani účet ve tvaru "
                                 "předčíslí-číslo/kód banky");
        return a;
    }
    a.iban = parts[0];
    a.bic = parts.value(1);
    return a;
}

QString message(const QString &text)
{
    QString plain;
    // Decomposing first turns "č" into "c" plus a non-spacing caron, which is dropped.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        plain += c;
    }
    plain = plain.toUpper();
    static const QString allowed = QStringLiteral(" $+-./:*");
    QString out;
    for (const QChar c : plain) {
        const QString piece = c == QLatin1Char('*') ? QStringLiteral("%2A")
                              : (c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 allowed.contains(c))
                                  ? QString(c)
                                  : QStringLiteral(" ");
        // The 60-character cap counts "%2A" as three, and a character that would cross it ends the
        // text there. simplified() then trims and collapses blanks, so "Stůl 5 * káva" becomes
        // "STUL 5 %2A KAVA".
        if (out.size() + piece.size() > 60)
            break;
        out += piece;
    }
    return out.simplified();
}

std::optional<QString> spayd(const Payment &p)
{
    static const QRegularExpression symbol(QStringLiteral("^[0-9]{1,10}$"));
    if (p.iban.isEmpty() || p.hundredths <= 0 || p.hundredths > 999999999 ||
        (!p.variableSymbol.isEmpty() && !symbol.match(p.variableSymbol).hasMatch()))
        return std::nullopt;
    // 123450 hundredths give "AM:1234.50"; the remainder is zero-padded, so 5 gives "AM:0.05".
    QStringList fields{QStringLiteral("SPD"), QStringLiteral("1.0"),
                       QStringLiteral("ACC:") + p.iban +
                           (p.bic.isEmpty() ? QString() : QLatin1Char('+') + p.bic),
                       QStringLiteral("AM:%1.%2")
                           .arg(p.hundredths / 100)
                           .arg(p.hundredths % 100, 2, 10, QLatin1Char('0')),
                       QStringLiteral("CC:CZK")};
    if (!p.variableSymbol.isEmpty())
        fields << QStringLiteral("X-VS:") + p.variableSymbol;
    if (const QString msg = message(p.message); !msg.isEmpty())
        fields << QStringLiteral("MSG:") + msg;
    // '*' separates the fields, which is why message() escapes it.
    return fields.join(QLatin1Char('*'));
}

} // namespace qrplatba
