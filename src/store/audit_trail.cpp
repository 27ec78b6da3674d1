/*
 * Builds the SQL text of the INSERT statements that append events to `udalosti`; the caller runs
 * them. `whoColumns` and `whoValues` give the recording source's columns and values in the same
 * order, and both depend on whether `obsluha` is set. Screen events use `insertEvent` with
 * `screenValues`. Events about work-receipt lines use INSERT ... SELECT from the work table, which
 * gives one event per selected line. Text goes through `sql::quote`, and amounts go through
 * `sql::number`.
 */
#include "store/audit_trail.h"

#include "store/sql_text.h"

#include <QHash>

namespace audit {

namespace {

// Who records: branch, workstation, the event's kind and, with staff sign-in, the
// person and whoever approved the action (columns a shop without staff may lack).
QString whoColumns(const Source &source)
{
    // `whoValues` tests the same condition, so column and value counts always match.
    return source.obsluha > 0 ? QStringLiteral("stredisko, cislopc, druh, obsluha, schvalil")
                              : QStringLiteral("stredisko, cislopc, druh");
}

QString whoValues(const Source &source, const QString &kind)
{
    QString out = sql::quote(source.stredisko) + QLatin1Char(',') + sql::quote(source.cisloPC) +
                  QLatin1Char(',') + sql::quote(kind);
    // Example: obsluha 3, schvalil 0 appends ",3,0".
    if (source.obsluha > 0)
        out += QStringLiteral(",%1,%2").arg(source.obsluha).arg(source.schvalil);
    return out;
}

// The columns and values of an event with the screen's order (`stul`).
QString insertEvent(const Source &source, const QString &columns)
{
    // Ends with ") " so the caller continues with VALUES (...) or SELECT.
    return QStringLiteral("INSERT INTO udalosti (") + whoColumns(source) +
           QStringLiteral(", stul, ") + columns + QStringLiteral(") ");
}

QString screenValues(const Source &source, const QString &kind)
{
    return whoValues(source, kind) + QLatin1Char(',') + sql::quote(source.stul);
}

// A line's own values: a shop's receipt columns may hold NULL, the trail's not.
const QString kLineValues =
    QStringLiteral("IFNULL(stul, ''), IFNULL(jkpov, ''), IFNULL(nazev, ''), IFNULL(mnoz, 0)");

} // namespace

QStringList kinds()
{
    return {kLineDeleted,  kPriceChanged,   kCorrection,   kRefund,        kPaymentCancelled,
            kDrawerOpened, kProgramStarted, kProgramEnded, kWrongPin,      kStaffLocked,
            kApproval,     kStaffAdmin,     kPinSet,       kOrderTakenOver};
}

QString caption(const QString &kind)
{
    static const QHash<QString, QString> captions{
        {kWrongPin, QStringLiteral("Chybný PIN")},
        {kStaffLocked, QStringLiteral("Obsluha zamčena")},
        {kApproval, QStringLiteral("Schválení")},
        {kStaffAdmin, QStringLiteral("Správa obsluhy")},
        {kOrderTakenOver, QStringLiteral("Převzetí objednávky")},
        {kPinSet, QStringLiteral("Nastavení PINu")},
        {kLineDeleted, QStringLiteral("Smazaná položka")},
        {kPriceChanged, QStringLiteral("Změna ceny")},
        {kCorrection, QStringLiteral("Oprava účtenky")},
        {kRefund, QStringLiteral("Vratka")},
        {kPaymentCancelled, QStringLiteral("Zrušená platba")},
        {kDrawerOpened, QStringLiteral("Otevřená zásuvka")},
        {kProgramStarted, QStringLiteral("Spuštění programu")},
        {kProgramEnded, QStringLiteral("Ukončení programu")}};
    // Unknown kinds fall back to the kind text itself.
    return captions.value(kind, kind);
}

QString eventStatement(const Source &source, const Event &event)
{
    // Only the first 100 characters of the description are stored.
    return insertEvent(source, QStringLiteral("castka, cisuctenky, popis")) +
           QStringLiteral("VALUES (") + screenValues(source, event.kind) + QLatin1Char(',') +
           sql::number(event.amount) + QLatin1Char(',') + QString::number(event.receipt) +
           QLatin1Char(',') + sql::quote(event.description.left(100)) + QLatin1Char(')');
}

// `condition` is appended right after the table name, so it must start with a space. When it
// selects no line, no event is inserted.
QString linesDeletedStatement(const Source &source, const QString &table, const QString &condition,
                              const QString &description)
{
    // The order a line belongs to is the line's own (`stul`), not the screen's.
    return QStringLiteral("INSERT INTO udalosti (") + whoColumns(source) +
           QStringLiteral(", stul, jkpov, nazev, mnoz, castka, puvodnicena, popis) SELECT ") +
           whoValues(source, kLineDeleted) + QStringLiteral(", ") + kLineValues +
           QStringLiteral(", IFNULL(cenar, 0), IFNULL(pcsd, 0), ") +
           sql::quote(description.left(100)) + QStringLiteral(" FROM ") + table + condition;
}

QString replacedBy(qint64 number)
{
    return QStringLiteral("nahrazeno účtenkou %1").arg(number);
}

QString priceChangedStatement(const Source &source, const QString &table, int id2, double newPrice,
                              int percent)
{
    // Formatted once, because it appears both in the amount and in `novacena`.
    const QString price = sql::number(newPrice);
    // `castka` is the old line amount minus the new price times the quantity, rounded to 2 places.
    // For example, cenar 100, mnoz 2 and new price 40 give 100 - 80 = 20.
    return QStringLiteral("INSERT INTO udalosti (") + whoColumns(source) +
           QStringLiteral(", stul, jkpov, nazev, mnoz, castka, puvodnicena, novacena, slevaproc) "
                          "SELECT ") +
           whoValues(source, kPriceChanged) + QStringLiteral(", ") + kLineValues +
           QStringLiteral(", IFNULL(cenar, 0) - ROUND(") + price +
           QStringLiteral(" * IFNULL(mnoz, 0), 2), IFNULL(pcsd, 0), ") + price + QLatin1Char(',') +
           QString::number(percent) + QStringLiteral(" FROM ") + table +
           QStringLiteral(" WHERE id2=") + QString::number(id2);
}

QString correctionStatement(const Source &source, qint64 corrected)
{
    // Reads the storno receipt @CiUc+1 that the script has already stored. The aggregate without
    // GROUP BY always yields one row, so the event is written with amount 0 even when no storno
    // line was found.
    return insertEvent(source, QStringLiteral("castka, cisuctenky, cisstorna, cispuvodni")) +
           QStringLiteral("SELECT ") + screenValues(source, kCorrection) +
           QStringLiteral(", IFNULL(MAX(soucetuzao), 0), @CiUc, @CiUc+1, ") +
           QString::number(corrected) + QStringLiteral(" FROM uctenky WHERE cisuctenky=@CiUc+1");
}

QString refundStatement(const Source &source, qint64 copiedFrom)
{
    // @SouUct and @CiUc are session variables set earlier in the same commit script; the amount is
    // 0 when @SouUct is NULL.
    return insertEvent(source, QStringLiteral("castka, cisuctenky, cispuvodni")) +
           QStringLiteral("VALUES (") + screenValues(source, kRefund) +
           QStringLiteral(", IFNULL(ROUND(@SouUct), 0), @CiUc, ") + QString::number(copiedFrom) +
           QLatin1Char(')');
}

} // namespace audit
