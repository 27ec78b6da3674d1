#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The data message of one registered payment and the answer to it, as the tax
// administration's interface (version 4) describes them.
namespace eet {

inline const QString kNamespace = QStringLiteral("http://fs.gov.cz/eet/schema/v4");
// A message (with its envelope and signature) over this size is refused.
constexpr int kMessageLimit = 12 * 1024;

// The six values that make a payment what it is: sent again with the same six,
// it is the same payment. Texts exactly as they are sent.
struct Payment
{
    QString eicPopl;
    QString idJednotky;
    QString idPokl;
    QString poradCis;
    QString datTrzby;
    QString celkTrzba;

    // "eic|jednotka|pokladna|cislo|cas|castka"
    QString identity() const;
};

struct Header
{
    QString uuidZpravy;
    QString datOdesl;
    bool prvniZaslani = true;
    bool overeni = false;
};

// An amount in hundredths of a crown as the interface writes it: two decimals,
// no leading zeros, no "-0.00"; nothing beyond 99 999 999.99 either way.
std::optional<QString> amountText(qint64 hundredths);
// An instant as Czech local time with its offset ("2027-01-09T04:25:28+01:00").
QString timeText(const QDateTime &instant);
// A new message id (a random UUID, version 4).
QString newMessageId();

// What of a payment or header breaks the interface's masks (empty: nothing).
QStringList problems(const Payment &payment);
QStringList problems(const Header &header);

// The SOAP envelope with the signature's template (empty digest and signature
// values) and the taxpayer's certificate (DER).
QByteArray envelopeTemplate(const Header &header, const Payment &payment,
                            const QByteArray &certificateDer);

// The answer: a confirmation with POK, or an error with its code, or neither
// when the text is no answer of the service (a SOAP fault, something else).
struct Answer
{
    enum Kind { Confirmed, Error, Unreadable };
    Kind kind = Unreadable;
    QString uuidZpravy;
    QString datPrij; // of the confirmation, or the refusal's time
    QString pok;
    bool test = false;
    int kod = 0;
    QString text;         // the error's text, a fault's text, or why it is unreadable
    QStringList warnings; // "kód: text"
};
Answer parseAnswer(const QByteArray &body);

// A POK in the interface's form (36 + 3 characters).
bool isValidPok(const QString &pok);

} // namespace eet
