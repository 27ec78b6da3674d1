#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The registration service's answer to a message, read as the tax administration's
// interface (version 4) describes it, and whether its signature may be trusted.
namespace eet {

// The organisation identifier of the Financial Administration's general directorate,
// in the subject of the certificate that signs the service's confirmations.
inline const QString kAdministrationId = QStringLiteral("NTRCZ-72080043");
// An answer is a few kB: anything over this is no answer of the service.
constexpr qint64 kAnswerLimit = 64 * 1024;

// Who signs a confirmation that is taken: a certificate issued by an authority of
// `authorityFile` (PEM; the issuing authority, with its root or without), valid
// now, made for signing (not an authority itself, its key usage naming signatures),
// whose subject's organisation identifier is `organizationId`. No file: confirmations are
// taken unverified (a playground till; production refuses to send without one).
struct AnswerTrust
{
    QString authorityFile;
    QString organizationId = kAdministrationId;
};

// A confirmation with POK, or an error with its code, or neither (a SOAP fault,
// something else, or a confirmation whose signature does not hold).
struct Answer
{
    enum Kind { Confirmed, Error, Unreadable };
    Kind kind = Unreadable;
    QString uuidZpravy; // empty when the answer names no message
    QString datPrij;    // of the confirmation, or the refusal's time
    QString pok;
    bool test = false;
    int kod = 0;
    QString text;                // the error's text, a fault's text, or why it is unreadable
    QStringList warnings;        // "kód: text"
    bool signatureHolds = false; // a confirmation whose signature was checked and held
    QString signer;              // the common name of its certificate
};

// The answer read once, from the one envelope body it may have: no DTD, one body
// holding one Odpoved, nothing of the answer's namespace outside it, nothing twice.
// A confirmation, when `trust` names an authority, counts only with a signature of
// exactly the interface's algorithms (exclusive C14N, SHA-256, RSA-SHA256) over that
// body by a certificate `trust` accepts; the algorithms are checked before any of
// them runs. Else it is Unreadable, and its text (Czech) says why.
Answer readAnswer(const QByteArray &body, const AnswerTrust &trust = {});

// A POK in the interface's form (36 + 3 characters).
bool isValidPok(const QString &pok);

} // namespace eet
