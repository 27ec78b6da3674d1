#pragma once

#include "fiscal/eet_answer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

class IniFile;
class EetSigner;

// Section [EET] of prodej.ini: registration of payments with the tax
// administration. Off unless `Zapnuto=A`.
struct EetSettings
{
    bool enabled = false;
    QString eic;            // EIC: the taxpayer's "CZ..." number
    QString idJednotky;     // IdJednotky: the premises' number from the portal (default: Stredisko)
    QString idPokl;         // IdPokladny: this till (default: CisloPC)
    QString certificate;    // Certifikat: the PKCS#12 file (beside the program unless absolute)
    QString password;       // from HesloSoubor (a file only the till's user reads) or Heslo
    QUrl url;               // Prostredi=produkce|playground, or Adresa
    bool overeni = false;   // Overovani=A: verification mode, nothing is registered
    int waitMs = 2000;      // CekaniNaPOK: how long a receipt waits for its POK (0-10 s)
    int replySeconds = 10;  // CekaniNaOdpoved: how long the service may take (2-60 s)
    int deadlineHours = 48; // LhutaHodin: how late a payment may be registered (1-720)
    QString caFile;         // CA: further trusted authorities (PEM), e.g. of a proxy
    // CertifikatFS: the authority (PEM) whose certificates sign the service's answers;
    // when set, a POK is stored only from an answer whose signature holds. A
    // production till does not send without it.
    QString answerAuthority;
    // IdentifikatorFS: the organisation identifier of the signing certificate's subject.
    QString answerOrganization = eet::kAdministrationId;
    bool production = false; // Prostredi=produkce: a test answer (POK "-ff") is refused
    QString stredisko;       // the till whose records these settings send again after a
    QString cisloPC;         // ... change (a refused or verified one), and identify anew
    // Bad values, one Czech sentence each naming its key: they stop the start.
    QStringList problems;

    static EetSettings read(const IniFile &ini, const QString &stredisko, const QString &cisloPC,
                            const QString &folder);
    // What a critical error was answered to: one sent again only after it changed.
    QString fingerprint(const QString &certificateSerial) const;
    eet::AnswerTrust answerTrust() const { return {answerAuthority, answerOrganization}; }
    // Why nothing may be sent with these settings (empty: it may): a production till
    // that cannot check the answers' signatures would take a forged POK for a true one.
    QString sendingBlockedReason() const;
};

inline const QUrl
    kEetProduction(QStringLiteral("https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"));
inline const QUrl
    kEetPlayground(QStringLiteral("https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"));

// Something the start tells the cashier. An error stops registration until it is
// mended; a warning only asks for something to be done in time.
struct StartNotice
{
    QString text;
    bool error = false;
};

// What the start says about the certificates (empty: nothing): a production till
// without the answers' authority, the taxpayer's certificate expired, not yet
// valid, issued to another EIČ than the configured one (errors); expiring within
// 30 days (a warning).
QList<StartNotice> certificateWarnings(const EetSigner &signer, const EetSettings &settings,
                                       const QDateTime &now);
