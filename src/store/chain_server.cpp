#include "store/chain_server.h"

#include "store/db_error.h"
#include "store/db_session.h"
#include "store/sql_text.h"

#include <QSqlQuery>

QString ChainServer::ownRows(const QString &column) const
{
    if (role == Single)
        return QStringLiteral("1 = 1");
    QStringList codes;
    for (const QString &code : branches)
        codes << sql::quote(code);
    // A centre that sells as no branch of its own owns no branch's rows.
    return codes.isEmpty()
               ? QStringLiteral("1 = 0")
               : QStringLiteral("%1 IN (%2)").arg(column, codes.join(QLatin1String(", ")));
}

ChainServer readChainServer(DbSession &session)
{
    ChainServer server;
    try {
        QSqlQuery q = session.query(QStringLiteral("SELECT stredisko, role FROM retezec_server"));
        while (q.next()) {
            server.role = q.value(1).toString() == QLatin1String("C") ? ChainServer::Centre
                                                                      : ChainServer::Branch;
            if (!q.value(0).toString().isEmpty())
                server.branches << q.value(0).toString();
        }
    } catch (const DbError &e) {
        // A database from before chains: a single server. Any other error is the
        // server's trouble, told by the statement that needs it.
        if (!e.isMissingTableOrColumn())
            throw;
    }
    return server;
}

QString staffAtCentreText()
{
    return QStringLiteral("Obsluhu a role spravuje centrála řetězce; na serveru pobočky je nelze "
                          "měnit. Změny z centrály sem přijdou samy.");
}
