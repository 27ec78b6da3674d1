#include "store/workstation_lock.h"

#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/user_error.h"

#include <QCryptographicHash>

namespace workstation {

QString lockName(const QString &database, const QString &cisloPC)
{
    const QString name = database + QStringLiteral(".CisloPC.") + cisloPC;
    // The server refuses lock names longer than 64 characters.
    if (name.size() <= 64)
        return name;
    return QStringLiteral("CisloPC.") +
           QString::fromLatin1(
               QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void takeLock(DbSession &session, const QString &cisloPC, int idleSeconds)
{
    // A connection nobody uses any more (a crashed till, a cut cable) ends on the
    // server after this long, and with it its lock.
    session.exec(QStringLiteral("SET SESSION wait_timeout = %1").arg(idleSeconds));
    const QString name = sql::quote(lockName(session.database().databaseName(), cisloPC));
    // A moment's wait: a till that has just ended (or crashed) and is started
    // again finds its old connection still being closed on the server.
    if (session
            .scalar(
                QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(name, QString::number(kWaitSeconds)))
            .toInt() == 1)
        return;
    // Who holds it, for the technician: the same user sees its own connections.
    const QString host =
        session
            .scalar(QStringLiteral("SELECT SUBSTRING_INDEX(host, ':', 1) FROM "
                                   "information_schema.processlist WHERE id = IS_USED_LOCK(%1)")
                        .arg(name))
            .toString();
    throw UserError(
        QStringLiteral("Pracoviště CisloPC=%1 už pracuje%2. Dvě pokladny se stejným CisloPC by "
                       "si navzájem přepisovaly rozpracované účtenky.\n\nKaždá pokladna musí mít "
                       "v prodej.ini své vlastní CisloPC. Pokud druhá pokladna neběží (spadla nebo "
                       "je odpojená od sítě), server číslo uvolní nejpozději za %3 minuty.")
            .arg(cisloPC, host.isEmpty() ? QString() : QStringLiteral(" na počítači %1").arg(host),
                 QString::number((idleSeconds + 59) / 60)));
}

} // namespace workstation
