/*
 * Reads the [EET] section into EetSettings and checks each value as it goes. A bad value does not
 * throw: it adds one Czech sentence to `problems`, so every fault is reported in one pass. The
 * identifier checks reuse eet::problems on a probe payment. Paths are resolved against `folder`,
 * and the URL comes from Adresa or from Prostredi. fingerprint condenses the sending identity into
 * a short hash, and sendingBlockedReason refuses a production till without CertifikatFS.
 * certificateWarnings combines that refusal with the loaded signer's validity dates and common
 * name into start notices.
 */
#include "fiscal/eet_settings.h"

#include "fiscal/eet_message.h"
#include "fiscal/eet_signer.h"
#include "text/ini_file.h"
#include "text/text_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSection = QStringLiteral("EET");

// Builds the problem sentence from the key, the raw value as written and the reason, so the
// cashier can find the line to mend.
QString bad(const char *key, const QString &value, const QString &why)
{
    return QStringLiteral("V prodej.ini [EET] nelze použít %1=\"%2\": %3")
        .arg(QLatin1String(key), value, why);
}

// A whole number of seconds (or, where `decimals`, with a fraction) within limits.
double readNumber(const IniFile &ini, const char *key, double fallback, double low, double high,
                  QStringList &problems)
{
    const QString text = ini.value(kSection, QLatin1String(key));
    // An absent or empty key gives `fallback` silently and adds no problem.
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // Accepts a decimal comma, so "1,5" parses as 1.5; the copy is needed because `text` is const.
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // An unparsable value or one outside [low, high] is reported and replaced by `fallback`, so
    // the field always holds a usable number.
    if (!ok || value < low || value > high) {
        problems << bad(key, text, QStringLiteral("musí být číslo od %1 do %2").arg(low).arg(high));
        return fallback;
    }
    return value;
}

} // namespace

EetSettings EetSettings::read(const IniFile &ini, const QString &stredisko, const QString &cisloPC,
                              const QString &folder)
{
    EetSettings s;
    const auto text = [&ini](const char *key, const QString &fallback = {}) {
        return ini.value(kSection, QLatin1String(key), fallback);
    };
    // Only an exact "A" switches registration on; "a" or "ano" leave it off.
    s.enabled = text("Zapnuto", QStringLiteral("N")) == QLatin1String("A");
    // Disabled settings return with every other field at its default and `problems` empty, so
    // nothing in the section is checked.
    if (!s.enabled)
        return s;
    // Upper-cased so that a lower-case "cz" prefix still passes the mask.
    s.eic = text("EIC").toUpper();
    // Without IdJednotky or IdPokladny, the values passed in as stredisko and cisloPC are used.
    s.idJednotky = text("IdJednotky", stredisko);
    s.idPokl = text("IdPokladny", cisloPC);
    s.stredisko = stredisko;
    s.cisloPC = cisloPC;
    // The masks of the message itself decide.
    eet::Payment probe{s.eic,
                       s.idJednotky,
                       s.idPokl,
                       QStringLiteral("1"),
                       QStringLiteral("2027-01-01T00:00:00+01:00"),
                       QStringLiteral("0.00")};
    // The probe carries fixed values in its other fields, so only the three configured identifiers
    // are judged. The returned texts are searched for each element's name.
    const QStringList masks = eet::problems(probe);
    // Matching a substring of the joined texts adds each key's sentence at most once, however many
    // problems mention it.
    if (masks.join(QString()).contains(QLatin1String("eic_popl")))
        s.problems << bad("EIC", s.eic, QStringLiteral("EIČ má tvar CZ a 8 až 10 číslic"));
    if (masks.join(QString()).contains(QLatin1String("id_jednotky")))
        s.problems << bad("IdJednotky", s.idJednotky,
                          QStringLiteral("označení evidenční jednotky je číslo 1 až 999999999 "
                                         "bez úvodních nul, jak je přidělil portál"));
    if (masks.join(QString()).contains(QLatin1String("id_pokl")))
        s.problems << bad("IdPokladny", s.idPokl,
                          QStringLiteral("nejvýše 20 znaků: písmena bez diakritiky, číslice, "
                                         "mezera a . , : ; / # - _"));

    const auto inFolder = [&folder](const QString &path) {
        // An empty path stays empty, so "not set" survives, and an absolute path is kept. A
        // relative one such as "cert.p12" becomes `folder`/cert.p12.
        return path.isEmpty() || QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
    };
    s.certificate = inFolder(text("Certifikat"));
    if (s.certificate.isEmpty())
        s.problems << bad("Certifikat", QString(),
                          QStringLiteral("chybí soubor certifikátu (.p12)"));
    const QString passwordFile = inFolder(text("HesloSoubor"));
    // contains() counts even an empty "Heslo=" line as given. The value is shown as an ellipsis,
    // so no password reaches the problem text.
    if (!passwordFile.isEmpty() && ini.contains(kSection, QStringLiteral("Heslo"))) {
        s.problems << bad("Heslo", QStringLiteral("…"),
                          QStringLiteral("heslo je zadáno i souborem HesloSoubor, platit může jen "
                                         "jedno"));
    } else if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        // Trimmed so that a trailing newline in the file is not part of the password; if the file
        // cannot be opened, the password stays empty.
        if (file.open(QIODevice::ReadOnly))
            s.password = QString::fromUtf8(file.readAll()).trimmed();
        else
            s.problems << bad("HesloSoubor", passwordFile, text::fileProblem(passwordFile));
    } else {
        // With no HesloSoubor, Heslo is used, and it is empty when absent.
        s.password = text("Heslo");
    }

    const QString address = text("Adresa");
    // Lower-cased, so "Produkce" is accepted.
    const QString environment = text("Prostredi", QStringLiteral("produkce")).toLower();
    // Checked with an address too: a misspelt one must not pass for a playground,
    // which takes unverified answers.
    if (environment != QLatin1String("produkce") && environment != QLatin1String("playground"))
        s.problems << bad("Prostredi", environment,
                          QStringLiteral("prostředí je produkce nebo playground"));
    // Adresa overrides Prostredi. StrictMode, the https scheme and a non-empty host are all
    // required, and a rejected address is still stored in `url` alongside its problem.
    if (!address.isEmpty()) {
        s.url = QUrl(address, QUrl::StrictMode);
        if (!s.url.isValid() || s.url.scheme() != QLatin1String("https") || s.url.host().isEmpty())
            s.problems << bad("Adresa", address,
                              QStringLiteral("adresa služby musí začínat https://"));
    } else if (environment == QLatin1String("produkce")) {
        s.url = kEetProduction;
    } else {
        // Reached for "playground" and for any misspelt environment; the misspelling has already
        // been recorded as a problem.
        s.url = kEetPlayground;
    }
    s.overeni = text("Overovani", QStringLiteral("N")) == QLatin1String("A");
    // The seconds are scaled to milliseconds: "1,5" gives 1500 and the default 2 gives 2000.
    s.waitMs = qRound(readNumber(ini, "CekaniNaPOK", 2, 0, 10, s.problems) * 1000);
    // qRound turns fractions into whole units, so 2.4 gives 2 and 2.5 gives 3.
    s.replySeconds = qRound(readNumber(ini, "CekaniNaOdpoved", 10, 2, 60, s.problems));
    s.deadlineHours = qRound(readNumber(ini, "LhutaHodin", 48, 1, 720, s.problems));
    s.caFile = inFolder(text("CA"));
    // Only existence is checked here, and an unset CA adds no problem.
    if (!s.caFile.isEmpty() && !QFile::exists(s.caFile))
        s.problems << bad("CA", s.caFile, QStringLiteral("soubor neexistuje"));
    s.answerAuthority = inFolder(text("CertifikatFS"));
    if (!s.answerAuthority.isEmpty() && !QFile::exists(s.answerAuthority))
        s.problems << bad("CertifikatFS", s.answerAuthority, QStringLiteral("soubor neexistuje"));
    s.answerOrganization = text("IdentifikatorFS", eet::kAdministrationId);
    // Compiled once. "NTRCZ-12345678" passes, while a lower-case prefix or a missing dash fails.
    static const QRegularExpression organizationId(QStringLiteral("^NTR[A-Z]{2}-[0-9A-Za-z]+$"));
    if (!organizationId.match(s.answerOrganization).hasMatch())
        s.problems << bad("IdentifikatorFS", s.answerOrganization,
                          QStringLiteral("označení organizace má tvar NTRCZ- a IČO, výchozí %1")
                              .arg(eet::kAdministrationId));
    // Follows Prostredi even when Adresa is set, so a custom address still counts as production
    // unless Prostredi says playground.
    s.production = environment == QLatin1String("produkce");
    return s;
}

QString EetSettings::fingerprint(const QString &certificateSerial) const
{
    // Joins the values that decide what is sent and to whom; the password, waits and deadline are
    // left out, so changing them keeps the fingerprint.
    const QString all = QStringList{eic,
                                    idJednotky,
                                    idPokl,
                                    url.toString(),
                                    overeni ? QStringLiteral("A") : QStringLiteral("N"),
                                    certificateSerial}
                            .join(QLatin1Char('|'));
    // The first 16 hex digits of the SHA-1, for example "3f2a…" sixteen characters long, compared
    // only for equality.
    return QString::fromLatin1(
        QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString EetSettings::sendingBlockedReason() const
{
    // Empty means sending is allowed: either the till is not on production, or the answers'
    // authority is set.
    if (!production || !answerAuthority.isEmpty())
        return {};
    return QStringLiteral("Na pokladně nastavené na produkci chybí v prodej.ini [EET] "
                          "CertifikatFS (autorita, která vydává podpisový certifikát Finanční "
                          "správy): bez něj nelze poznat pravý POK od podvrženého. Tržby se "
                          "neodešlou, dokud ho nedoplníte; účtenky se ukládají dál.");
}

QList<StartNotice> certificateWarnings(const EetSigner &signer, const EetSettings &settings,
                                       const QDateTime &now)
{
    // The notices come in this order: the blocking refusal, then at most one validity notice, then
    // the EIČ mismatch, which is checked independently.
    QList<StartNotice> out;
    if (const QString refusal = settings.sendingBlockedReason(); !refusal.isEmpty())
        out << StartNotice{refusal, true};
    // Formatted once, because both the expired and the expiring messages use it.
    const QString until = signer.notAfter().toLocalTime().toString(QStringLiteral("d. M. yyyy"));
    if (signer.notAfter() < now) {
        out << StartNotice{QStringLiteral("Certifikát EET %1 platil jen do %2. Tržby se "
                                          "neodešlou, dokud nebude v prodej.ini nový "
                                          "certifikát; účtenky se ukládají dál.")
                               .arg(settings.certificate, until),
                           true};
    } else if (signer.notBefore() > now) {
        out << StartNotice{QStringLiteral("Certifikát EET %1 platí až od %2.")
                               .arg(settings.certificate, signer.notBefore().toLocalTime().toString(
                                                              QStringLiteral("d. M. yyyy"))),
                           true};
    } else if (signer.notAfter() < now.addDays(30)) {
        out << StartNotice{
            QStringLiteral("Certifikát EET %1 platí jen do %2 (zbývá %3 dní). "
                           "Vyžádejte si nový na portálu MOJE daně.")
                .arg(settings.certificate, until, QString::number(now.daysTo(signer.notAfter()))),
            false};
    }
    // An exact comparison with the upper-cased EIC; the signer has already trimmed the common
    // name.
    if (signer.commonName() != settings.eic) {
        out << StartNotice{
            QStringLiteral("Certifikát EET %1 je vydán pro EIČ %2, v prodej.ini je EIC=%3.")
                .arg(settings.certificate, signer.commonName(), settings.eic),
            true};
    }
    return out;
}
