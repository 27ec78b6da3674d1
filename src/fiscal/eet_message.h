#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The data message of one registered payment, as the tax administration's
// interface (version 4) describes it.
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

} // namespace eet
