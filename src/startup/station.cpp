/*
 * Station holds the workstation number and branch code from the configuration and checks them
 * before they reach table names and receipt numbers. openSession runs the start in a fixed order:
 * close any old session, reload and check the values, refuse EET problems, register the
 * workstation lock for every connection, open the session and keep it alive, read the chain
 * server's role, then check the schema. Each refusal throws UserError with a Czech message for the
 * operator. readIco is separate and reads the branch's company identification from strediska.
 */
#include "startup/station.h"

#include "startup/config.h"
#include "store/db_session.h"
#include "store/schema_check.h"
#include "store/sql_text.h"
#include "store/workstation_lock.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlRecord>

#include <algorithm>

void Station::reload(const Config &config)
{
    cisloPC = config.cisloPC;
    stredisko = config.stredisko;
}

bool Station::isValidWorkstationNumber(const QString &value)
{
    if (value.isEmpty() || value.size() > 50)
        return false;
    for (const QChar c : value) {
        // Plain ASCII ranges are used, so accented letters such as "č" are refused even though
        // QChar counts them as letters; "PC_01" passes and "PC-01" fails.
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

QString Station::workstationNumberProblem() const
{
    if (isValidWorkstationNumber(cisloPC))
        return {};
    return QStringLiteral("Číslo pokladny CisloPC=\"%1\" v prodej.ini nelze použít.\n"
                          "Smí obsahovat jen písmena bez diakritiky, číslice a podtržítko "
                          "(nejvýše 50 znaků).")
        .arg(cisloPC);
}

bool Station::isValidBranchCode(const QString &value)
{
    if (value.isEmpty() || value.size() > 3)
        return false;
    // Leading zeros are allowed ("007" passes); "1000" fails on length before any digit is looked
    // at.
    return std::all_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString Station::branchCodeProblem() const
{
    if (isValidBranchCode(stredisko))
        return {};
    return QStringLiteral("Středisko=\"%1\" v prodej.ini nelze použít.\n"
                          "Kód střediska smí obsahovat jen číslice (nejvýše 3): je součástí "
                          "čísel účtenek.")
        .arg(stredisko);
}

void Station::readIco(DbSession &session)
{
    // The branch code is quoted with sql::quote before it is joined into the query text.
    QSqlQuery q = session.query(QStringLiteral("select * from strediska") +
                                QStringLiteral(" where stredisko = ") + sql::quote(stredisko));
    // Only the first row is used; with no row, ico becomes empty.
    ico = q.next() ? q.value(QStringLiteral("ico")).toString() : QString();
}

void Station::openSession(const Config &config, DbSession &session)
{
    // Closing first means that any refusal below leaves the session closed instead of still on the
    // previous server.
    session.close();
    reload(config);
    // Both checks run before connecting, so a refused value never reaches the server.
    for (const QString &problem : {workstationNumberProblem(), branchCodeProblem()}) {
        if (!problem.isEmpty())
            throw UserError(problem);
    }
    if (!config.eet.problems.isEmpty())
        throw UserError(config.eet.problems.join(QLatin1Char('\n')));
    // Every connection of the run holds the workstation's lock, also a new one
    // after the server was away.
    session.setAfterConnect([pc = cisloPC](DbSession &s) { workstation::takeLock(s, pc); });
    session.open(config.connection());
    // The keep-alive interval is a quarter of workstation::kIdleSeconds, so several fall within
    // one such period.
    session.keepAlive(workstation::kIdleSeconds / 4);
    chainServer = readChainServer(session);
    if (const QString problem = chainServerProblem(); !problem.isEmpty())
        throw UserError(problem);
    // The chain server's administersStaff decides whether the staff administration tables are
    // checked too.
    checkSchema(session, config, chainServer.administersStaff());
}

QString Station::chainServerProblem() const
{
    // A till of another branch would number and store its receipts on a server
    // that does not send them for that branch: they would never reach the centre.
    if (chainServer.role == ChainServer::Single || chainServer.branches.contains(stredisko))
        return {};
    // An empty branch list marks the chain's centre; otherwise the message names the branches the
    // server holds.
    return chainServer.branches.isEmpty()
               ? QStringLiteral("Server v IP= je centrála řetězce, která neprodává za žádné "
                                "středisko; pokladna střediska %1 patří k serveru své pobočky. "
                                "Pokladny centrály (správa obsluhy, sestavy) dostanou středisko "
                                "od technika (chain-setup.sh prepare centre --branch).")
                     .arg(stredisko)
               : QStringLiteral("Server v IP= patří pobočce %1; pokladna střediska %2 na něm "
                                "prodávat nemůže. Nastavte v prodej.ini IP= serveru své pobočky "
                                "nebo správné Stredisko=.")
                     .arg(chainServer.branches.join(QStringLiteral(", ")), stredisko);
}

void Station::checkSchema(DbSession &session, const Config &config, bool staffAdmin)
{
    const QList<SchemaFinding> findings =
        checkShopSchema(session, {.stockRecount = config.prepocitatStav,
                                  .eet = config.eet.enabled,
                                  .qr = config.qr.enabled,
                                  .staff = config.staffSignIn,
                                  .staffAdmin = staffAdmin});
    // Beside the program, or in the working folder where that cannot be written.
    const QString log = schemaLogText(findings);
    // The folder beside the program is tried first, and the loop ends at the first folder where
    // the log is written or removed.
    for (const QString &folder : {text::executableFolder(), QDir::currentPath()}) {
        QFile file(QDir(folder).filePath(kSchemaLogFile));
        // With no findings, the log in the first folder is removed and the loop ends.
        if (log.isEmpty()) {
            file.remove();
            break;
        }
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            file.write(QStringLiteral("Kontrola databáze %1\n%2\n")
                           .arg(QDateTime::currentDateTime().toString(Qt::ISODate), log)
                           .toUtf8());
            break;
        }
    }
    // The log is written before this check, so findings that stop the start are on disk as well.
    if (const QString stop = schemaStopMessage(findings); !stop.isEmpty())
        throw UserError(stop);
}
