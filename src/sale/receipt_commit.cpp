#include "sale/receipt_commit.h"

#include "store/db_error.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "store/trace_file.h"
#include "text/user_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// What the work receipt held before its commit: enough to tell, when the
// commit's answer is lost with the connection, whether it was stored.
struct WorkReceipt
{
    QString orderCondition; // " where stul=..." in table service
    int lines = 0;
    int lastId2 = 0;
    QString lastJkpov;
    QVariant lastDatum;
};

// The lines' stock data and the year of the line written last (of one order).
WorkReceipt readWorkReceipt(DbSession &session, CommitInput &input,
                            const QString &orderCondition = QString())
{
    WorkReceipt work{orderCondition, 0, 0, {}, {}};
    input.stockLines.clear();
    input.receiptYear = QDate::currentDate().year();
    QSqlQuery q = session.query(
        QStringLiteral("select mnoz, stredisko, jkpov, datum, id2 from tmp") + input.cisloPC +
        QStringLiteral("uct") + orderCondition + QStringLiteral(" order by id2"));
    while (q.next()) {
        input.stockLines.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        const QDateTime datum = q.value(3).toDateTime();
        if (datum.isValid())
            input.receiptYear = datum.date().year();
        ++work.lines;
        work.lastJkpov = q.value(2).toString();
        work.lastDatum = q.value(3);
        work.lastId2 = q.value(4).toInt();
    }
    input.stornoLines.clear();
    if (input.correctedReceipt > 0 && input.stockControl) {
        QSqlQuery storno = session.query(QStringLiteral("select mnoz, stredisko, jkpov from tmp") +
                                         input.cisloPC + QStringLiteral("uct4 order by id2"));
        while (storno.next()) {
            input.stornoLines.append({storno.value(0).toString(), storno.value(1).toString(),
                                      storno.value(2).toString()});
        }
    }
    return work;
}

const UserError kOutcomeUnknown(QStringLiteral(
    "Spojení s databází se přerušilo při ukládání účtenky a nelze zjistit, zda se uložila.\n"
    "Nezadávejte zboží znovu. Až bude databáze opět v provozu, účtenka na obrazovce ukáže, "
    "jak to dopadlo: zůstane-li zboží na účtence, uložena nebyla a lze ji zaplatit znovu; "
    "je-li prázdná, uložena byla (je v seznamu dnešních účtenek)."));

// After a commit whose answer was lost with the connection: the receipt's number
// when it was stored (its work lines went, and a stored receipt carries its last
// line), nothing when it was not (the work lines are all there: it may be tried
// again). UserError when the database cannot tell within a few seconds.
std::optional<qint64> storedDespiteLostAnswer(DbSession &session, const CommitInput &input,
                                              const WorkReceipt &work)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            const int left =
                session
                    .scalar(QStringLiteral("select count(*) from tmp") + input.cisloPC +
                            QStringLiteral("uct") + work.orderCondition)
                    .toInt();
            if (work.lines == 0 || left == work.lines)
                return std::nullopt;
            const QVariant number = session.scalar(
                QStringLiteral("select max(cisuctenky) from uctenky where stredisko=%1 and "
                               "cisuctenky between %2 and %3 and id2=%4 and jkpov=%5 and "
                               "datum=%6")
                    .arg(sql::quote(input.stredisko),
                         QString::number(firstReceiptNumber(input.receiptYear, input.stredisko)),
                         QString::number(lastReceiptNumber(input.receiptYear, input.stredisko)),
                         QString::number(work.lastId2), sql::quote(work.lastJkpov),
                         sql::quote(work.lastDatum.toDateTime().toString(
                             QStringLiteral("yyyy-MM-dd HH:mm:ss")))));
            if (number.isNull())
                throw kOutcomeUnknown;
            // The print after the commit reads the number from the connection.
            session.exec(QStringLiteral("SET @CiUc = %1").arg(number.toLongLong()));
            return number.toLongLong();
        } catch (const DbError &e) {
            if (!e.isConnectionLost() || clock.elapsed() > 8000)
                throw kOutcomeUnknown;
            QThread::msleep(500);
        }
    }
}

// After a failed commit: was no number left for the receipt?
bool numberIsUnset(DbSession &session)
{
    try {
        return session.scalar(QStringLiteral("select @CiUc")).isNull();
    } catch (const DbError &) {
        return false;
    }
}

qint64 runCommit(DbSession &session, const CommitInput &input, const WorkReceipt &work,
                 const QStringList &script, int attempts)
{
    const UserError usedUp(QStringLiteral("Čísla účtenek střediska %1 pro rok %2 jsou vyčerpána "
                                          "(nejvýše 99999 účtenek za rok).")
                               .arg(input.stredisko, QString::number(input.receiptYear)));
    // The number itself is checked once it is set: a shop's receipt number column
    // may take NULL, and the receipt must not be stored without a number. The
    // check's own failure stops the script: on a cluster the transaction may have
    // been aborted meanwhile (to make way for another node's commit), and the rest
    // of the script would then run outside it.
    // A correction marks the corrected receipt's lines with its storno's number
    // where they carry none yet: no line marked, and the receipt was corrected
    // (by another till, or by an earlier correction) since it was loaded.
    const auto checks = [&](const QString &statement) {
        const QString s = statement.trimmed();
        if (s.startsWith(QLatin1String("SET @CiUc")) &&
            session.scalar(QStringLiteral("select @CiUc")).isNull())
            throw usedUp;
        if (input.correctedReceipt > 0 && s.startsWith(kMarkCorrectedStatement) &&
            session.scalar(QStringLiteral("select ROW_COUNT()")).toLongLong() == 0) {
            const QVariant storno = session.scalar(
                QStringLiteral("select max(cisuctenky) from uctenky where vydejka=%1")
                    .arg(input.correctedReceipt));
            throw UserError(
                kReceiptAlreadyCorrected.arg(input.correctedReceipt).arg(storno.toLongLong()));
        }
    };
    for (int attempt = 1;; ++attempt) {
        try {
            session.runScript(script, Trace::Au, checks);
            return session.scalar(QStringLiteral("select @CiUc")).toLongLong();
        } catch (const DbError &e) {
            if (e.isConnectionLost()) {
                // The commit may have been stored before its answer was lost: never
                // twice. Not stored, it is tried again on the new connection.
                if (const auto number = storedDespiteLostAnswer(session, input, work))
                    return *number;
                if (attempt < attempts)
                    continue;
                throw;
            }
            // A lock-wait timeout has waited long already: three tries at most.
            const int limit = e.code() == 1205 ? std::min(attempts, 3) : attempts;
            if (e.isRetryable() && attempt < limit) {
                // Tills of one branch on the nodes of a cluster meet on its counter row.
                DbSession::pauseBeforeRetry(attempt);
                continue;
            }
            if (e.code() == 1048 && numberIsUnset(session))
                throw usedUp;
            throw;
        }
    }
}

} // namespace

qint64 UlozUcte(DbSession &session, CommitInput input, int attempts)
{
    const WorkReceipt work = readWorkReceipt(session, input);
    return runCommit(session, input, work, counterSaleCommitScript(input), attempts);
}

qint64 commitTableOrder(DbSession &session, CommitInput input, const QString &stul, int attempts)
{
    const WorkReceipt work =
        readWorkReceipt(session, input, QStringLiteral(" where stul=") + sql::quote(stul));
    return runCommit(session, input, work, tableCommitScript(input, stul), attempts);
}
