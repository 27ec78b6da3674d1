#pragma once

#include <QString>

#include <optional>

// The text of a Czech QR payment ("QR Platba", the Short Payment Descriptor
// SPD*1.0*...) and the accounts it names.
namespace qrplatba {

// An account as the configuration gives it: an IBAN (spaces allowed, "+BIC"
// after it allowed) or the Czech form "předčíslí-číslo/kód banky". `fault` says in
// Czech what is wrong; otherwise `iban` (and `bic`) are set.
struct Account
{
    QString iban;
    QString bic;
    QString fault;
};
Account parseAccount(const QString &text);

// Whether an IBAN (no spaces, upper case) passes its mod-97 check.
bool ibanChecks(const QString &iban);
// Whether a Czech prefix and number pass their weighted checks (mod 11).
bool czechAccountChecks(const QString &prefix, const QString &number);

// A message as banks' apps read it reliably: without diacritics, upper case,
// letters, digits, space and $ + - . / : only (others become a space), a `*`
// written %2A, at most 60 characters.
QString message(const QString &text);

struct Payment
{
    QString iban;
    QString bic;
    qint64 hundredths = 0;  // the amount in hundredths of a crown, above 0
    QString variableSymbol; // digits, at most 10; empty: none
    QString message;        // as given; made safe by message()
};
// "SPD*1.0*ACC:...*AM:1234.50*CC:CZK*X-VS:...*MSG:...". Nothing when the payment
// cannot be paid by QR (no account, an amount not above 0 or above 9 999 999.99
// in the format's 10 characters, a symbol that is not 1 to 10 digits).
std::optional<QString> spayd(const Payment &payment);

} // namespace qrplatba
