/*
 * Reads and writes the eet_trzby table of payments to register. One call builds the INSERT…SELECT
 * that queues a receipt, and others read the counts per branch and turn them into a status line.
 * The rest sum a range of receipts for closing, read or poll one receipt's registration, and
 * return a record to waiting. The states in use are 'C' waiting, 'K' refused, 'O' verified only
 * and 'P' registered. recordStatement depends on @CiUc and @SouUct, MySQL session variables set
 * earlier on the same connection.
 */
#include "fiscal/eet_outbox.h"

#include <QDateTime>

#include "fiscal/eet_message.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/text_utils.h"

#include <QElapsedTimer>
#include <QThread>

namespace eet {

QString recordStatement(const EetSettings &s, const QString &stredisko, const QString &cisloPC,
                        bool withStorno, const QDateTime &now)
{
    const QString branch = sql::quote(stredisko);
    // dat_trzby is the moment of recording, formatted as the interface's time text.
    const QString values =
        QStringLiteral("%1, %2, %3, %4, %5, %6")
            .arg(branch, sql::quote(cisloPC), sql::quote(s.eic), sql::quote(s.idJednotky),
                 sql::quote(s.idPokl), sql::quote(timeText(now)));
    const QString insert =
        QStringLiteral("INSERT INTO eet_trzby (stredisko, cislopc, eic_popl, id_jednotky, id_pokl, "
                       "dat_trzby, cisuctenky, porad_cis, celk_trzba) SELECT ");
    // The receipt's amount is the one just stored (soucetuzao = ROUND(@SouUct)); a
    // correction's storno has its own, read back.
    if (!withStorno) {
        // A single row from DUAL, written only when the rounded sum is non-zero, so a zero receipt
        // queues nothing. porad_cis is the receipt number as text.
        return insert + values +
               QStringLiteral(", @CiUc, CAST(@CiUc AS CHAR), ROUND(@SouUct) FROM DUAL WHERE "
                              "ROUND(@SouUct) <> 0");
    }
    // Covers receipts @CiUc and @CiUc+1, one row each with a non-zero MAX(soucetuzao): a
    // correction numbered 100 queues 100 and 101.
    return insert + values +
           QStringLiteral(", cisuctenky, CAST(cisuctenky AS CHAR), MAX(soucetuzao) FROM uctenky "
                          "WHERE stredisko = %1 AND cisuctenky IN (@CiUc, @CiUc+1) GROUP BY "
                          "cisuctenky HAVING MAX(soucetuzao) <> 0")
               .arg(branch);
}

Counts readCounts(DbSession &session, const QString &stredisko)
{
    Counts c;
    // One aggregate pass: SUM over a comparison counts matching rows. The age is minutes from the
    // oldest waiting record to now, and IFNULL gives 0 when no rows match.
    QSqlQuery q = session.query(
        QStringLiteral("SELECT IFNULL(SUM(stav = 'C'), 0), IFNULL(TIMESTAMPDIFF(MINUTE, "
                       "MIN(IF(stav = 'C', vznik, NULL)), NOW(6)), 0), IFNULL(SUM(stav = 'K'), 0), "
                       "IFNULL(SUM(stav = 'O'), 0) FROM eet_trzby WHERE stav IN ('C', 'K', 'O') "
                       "AND stredisko = %1")
            .arg(sql::quote(stredisko)));
    if (q.next()) {
        c.waiting = q.value(0).toInt();
        c.oldestMinutes = q.value(1).toLongLong();
        c.critical = q.value(2).toInt();
        c.verified = q.value(3).toInt();
    }
    if (c.critical > 0) {
        // Only the newest refusal's error text, by highest id, is shown.
        c.criticalText =
            session
                .scalar(QStringLiteral("SELECT chyba FROM eet_trzby WHERE stav = 'K' AND "
                                       "stredisko = %1 ORDER BY id DESC LIMIT 1")
                            .arg(sql::quote(stredisko)))
                .toString();
    }
    return c;
}

Status statusOf(const Counts &c, int deadlineHours, bool blocked)
{
    Status s;
    QStringList parts;
    if (blocked) {
        parts << QStringLiteral("neodesílá se (v nastavení chybí CertifikatFS)");
        s.level = Status::Red;
    }
    if (c.waiting > 0) {
        parts << QStringLiteral("%1 čeká, nejstarší %2")
                     .arg(c.waiting)
                     .arg(text::readableAge(c.oldestMinutes));
        // With a 48-hour deadline, 2880 minutes or more adds the note to the waiting part.
        if (c.oldestMinutes >= qint64(deadlineHours) * 60)
            parts.last() += QStringLiteral(" (po lhůtě %1 h)").arg(deadlineHours);
        // The age alone picks the colour: under 60 minutes Fine, 60 to 1439 Amber, 1440 or more
        // Red. std::max keeps a Red already set for a block.
        s.level = std::max(s.level, c.oldestMinutes >= 24 * 60 ? Status::Red
                                    : c.oldestMinutes >= 60    ? Status::Amber
                                                               : Status::Fine);
    }
    if (c.critical > 0) {
        parts << QStringLiteral("%1 odmítnuto: %2").arg(c.critical).arg(c.criticalText);
        s.level = Status::Red;
    }
    if (c.verified > 0) {
        parts << QStringLiteral("%1 jen ověřeno (ověřovací režim, neevidováno)").arg(c.verified);
        s.level = std::max(s.level, Status::Amber);
    }
    s.text = QStringLiteral("EET: ") +
             (parts.isEmpty() ? QStringLiteral("vše odesláno") : parts.join(QStringLiteral("; ")));
    return s;
}

CloseFigures closeFigures(DbSession &session, const QString &stredisko, qint64 fromNumber,
                          qint64 toNumber)
{
    CloseFigures f;
    // The receipt range is inclusive at both ends. Everything not 'P' counts as pending, refused
    // and verified-only included.
    QSqlQuery q = session.query(
        QStringLiteral("SELECT IFNULL(SUM(stav = 'P'), 0), IFNULL(SUM(IF(stav = 'P', celk_trzba, "
                       "0)), 0), IFNULL(SUM(stav <> 'P'), 0), IFNULL(SUM(IF(stav <> 'P', "
                       "celk_trzba, 0)), 0) FROM eet_trzby WHERE stredisko = %1 AND cisuctenky "
                       "BETWEEN %2 AND %3")
            .arg(sql::quote(stredisko), QString::number(fromNumber), QString::number(toNumber)));
    if (q.next()) {
        f.registered = q.value(0).toInt();
        f.registeredSum = q.value(1).toDouble();
        f.pending = q.value(2).toInt();
        f.pendingSum = q.value(3).toDouble();
    }
    return f;
}

ReceiptRegistration readRegistration(DbSession &session, const QString &stredisko,
                                     qint64 receiptNumber)
{
    ReceiptRegistration r;
    QSqlQuery q = session.query(
        QStringLiteral("SELECT pok, id_jednotky, id_pokl, porad_cis, dat_trzby, test, stav FROM "
                       "eet_trzby WHERE stredisko = %1 AND cisuctenky = %2")
            .arg(sql::quote(stredisko), QString::number(receiptNumber)));
    // No row leaves exists false and every field empty.
    if (!q.next())
        return r;
    r.exists = true;
    r.pok = q.value(0).toString();
    r.idJednotky = q.value(1).toString();
    r.idPokl = q.value(2).toString();
    r.poradCis = q.value(3).toString();
    r.datTrzby = q.value(4).toString();
    r.test = q.value(5).toInt() != 0;
    // Any state other than 'C' counts as an answer, even without a POK.
    r.settled = q.value(6).toString() != QLatin1String("C");
    return r;
}

ReceiptRegistration waitForPok(DbSession &session, const QString &stredisko, qint64 receiptNumber,
                               int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ReceiptRegistration r = readRegistration(session, stredisko, receiptNumber);
        // Nothing to wait for: no record, a POK, or an answer that is no POK.
        if (!r.exists || !r.pok.isEmpty() || r.settled || clock.elapsed() >= waitMs)
            return r;
        QThread::msleep(10);
    }
}

void requestResend(DbSession &session, qint64 id)
{
    // Back to waiting, with the retry time, settings and error counter cleared. Registered 'P'
    // records are left untouched.
    session.exec(QStringLiteral("UPDATE eet_trzby SET stav = 'C', dalsi_pokus = NULL, "
                                "nastaveni = '', technicke_chyby = 0 WHERE id = %1 AND stav <> "
                                "'P'")
                     .arg(id));
}

QString readableTime(const QString &datTrzby)
{
    const QDateTime at = QDateTime::fromString(datTrzby, Qt::ISODate);
    // Parsed as ISO, the time is shown as day, month and year; text that does not parse is
    // returned as it came.
    return at.isValid() ? at.toString(QStringLiteral("d. M. yyyy H:mm:ss")) : datTrzby;
}

} // namespace eet
