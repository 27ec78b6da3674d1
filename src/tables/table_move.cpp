#include "tables/table_move.h"

#include "store/db_session.h"
#include "store/sql_text.h"
#include "tables/kitchen_tickets.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <cmath>

TableMove::TableMove(DbSession &session, QString cisloPC, QString source, QString target)
    : m_session(session), m_cisloPC(std::move(cisloPC)), m_source(std::move(source)),
      m_target(std::move(target))
{}

QString TableMove::table(const char *suffix) const
{
    return QStringLiteral("tmp") + m_cisloPC + QLatin1String(suffix);
}

QStringList TableMove::openScript() const
{
    return {
        QStringLiteral("DROP table IF EXISTS ") + table("uct1") + QLatin1Char(';'),
        QStringLiteral("CREATE table ") + table("uct1") + QStringLiteral(" ENGINE=MyISAM"),
        QStringLiteral(" SELECT * from ") + table("uct"),
        QStringLiteral("  where stul=") + sql::quote(m_source) + QLatin1Char(';'),
        QStringLiteral("UPDATE ") + table("uct1") + QStringLiteral(" SET id=0;"),
        QStringLiteral("DROP table IF EXISTS ") + table("uctx") + QLatin1Char(';'),
        QStringLiteral("CREATE table ") + table("uctx") + QStringLiteral(" ENGINE=MyISAM"),
        QStringLiteral(" SELECT * from uctenky LIMIT 0;"),
        QStringLiteral("ALTER TABLE ") + table("uctx") + QLatin1Char(' '),
        QStringLiteral(
            " CHANGE COLUMN `id` `id` INT(11) NOT NULL AUTO_INCREMENT,  ADD INDEX `id` (`id`);")};
}

void TableMove::open()
{
    m_session.runScript(openScript(), Trace::Ax);
}

QString TableMove::sourceLinesQuery() const
{
    return QStringLiteral("select * from ") + table("uct1") +
           QStringLiteral("\n  where mnoz <> 0;");
}

void TableMove::moveLine(int id2, double quantity)
{
    Q_ASSERT(canMoveLines());
    const QString line = QStringLiteral(" where id2=") + QString::number(id2);
    // At most what the line holds, and of its sign: more would leave the source
    // negative, money paid out at its payment.
    const double held =
        m_session.scalar(QStringLiteral("select mnoz from ") + table("uct1") + line).toDouble();
    if (quantity != 0 && (quantity * held < 0 || std::abs(quantity) > std::abs(held) + 1e-9))
        throw UserError(QStringLiteral("Přesunout lze nejvýše %1, tolik položka má.")
                            .arg(text::formatNumber(held)));
    const QString q = sql::quote(sql::number(quantity));
    // The part comes from the source copy, whose id is 0: the new id is its own.
    m_session.exec(QStringLiteral("insert into ") + table("uctx") +
                   QStringLiteral("\n select * from ") + table("uct1") + line);
    m_session.exec(QStringLiteral("UPDATE ") + table("uctx") + QStringLiteral(" \n SET mnoz=") + q +
                   QStringLiteral("\n ,cenar=pcsd*mnoz\n where id = LAST_INSERT_ID()"));
    m_session.exec(QStringLiteral("UPDATE ") + table("uct1") +
                   QStringLiteral(" \n SET mnoz=mnoz-") + q +
                   QStringLiteral("\n ,cenar=pcsd*mnoz\n") + line);
}

double TableMove::movedTotal()
{
    return m_session.scalar(QStringLiteral("select sum(cenar) from ") + table("uctx")).toDouble();
}

QStringList TableMove::doneScript() const
{
    return scratchAlterScript() + transactionScript();
}

QStringList TableMove::scratchAlterScript() const
{
    // The scratch table's ALTER comes first: inside the transaction it would commit
    // half of the move.
    return {QStringLiteral("ALTER TABLE ") + table("uctx") + QLatin1Char(' '),
            QStringLiteral(" CHANGE COLUMN `id` `id` INT(11) NOT NULL FIRST,  DROP INDEX `id`;")};
}

QStringList TableMove::transactionScript() const
{
    // Every statement on the scratch tables gives the same result when run again.
    QStringList s{QStringLiteral("START TRANSACTION;"),
                  QStringLiteral("DELETE from ") + table("uct"),
                  QStringLiteral("  where stul=") + sql::quote(m_source) + QLatin1Char(';'),
                  QStringLiteral("UPDATE ") + table("uct1") + QStringLiteral(" SET id2=0;"),
                  QStringLiteral("insert into ") + table("uct"),
                  QStringLiteral(" select * from ") + table("uct1"),
                  QStringLiteral("  where mnoz != 0;"),
                  QStringLiteral("UPDATE ") + table("uctx") + QLatin1Char(' '),
                  QStringLiteral(" SET id=0, id2=0, stul=") + sql::quote(m_target) +
                      QLatin1Char(';'),
                  QStringLiteral("insert into ") + table("uct"),
                  QStringLiteral(" select * from ") + table("uctx"),
                  QStringLiteral("  where mnoz != 0;")};
    return s + ticketLines() + QStringList{QStringLiteral("commit;")};
}

QStringList TableMove::ticketLines() const
{
    QStringList lines;
    for (const QString &statement : m_ticketStatements)
        lines << statement + QLatin1Char(';');
    return lines;
}

int TableMove::targetLines()
{
    return m_session
        .scalar(QStringLiteral("select count(*) from ") + table("uct") +
                QStringLiteral(" where stul=") + sql::quote(m_target))
        .toInt();
}

void TableMove::done()
{
    m_finishing = true;
    // HOTOVO again after the answer of the last one was lost with the connection:
    // that one may have moved the lines already (the work receipt is this
    // workstation's alone, so the target's lines tell).
    const int lines = targetLines();
    if (m_targetLinesBefore < 0)
        m_targetLinesBefore = lines;
    else if (lines != m_targetLinesBefore)
        return;
    // What the kitchen and the bar have of the moved parts goes with them.
    QList<TicketItem> moved;
    QSqlQuery q = m_session.query(QStringLiteral("select jkpov, nazev, sum(mnoz) from ") +
                                  table("uctx") + QStringLiteral(" group by jkpov, nazev"));
    while (q.next())
        moved.append(TicketItem{
            q.value(0).toString(), q.value(1).toString(), {}, q.value(2).toDouble(), false, 0});
    m_ticketStatements =
        KitchenTickets::moveStatements(m_session, m_cisloPC, m_source, m_target, moved);
    // A retry after a failed transaction must not alter the scratch table again:
    // its index is gone and the ALTER would fail every time.
    if (m_scratchAltered) {
        m_session.runScript(transactionScript(), Trace::Ax);
        return;
    }
    m_session.runScript(doneScript(), Trace::Ax, [this](const QString &statement) {
        if (statement.startsWith(QLatin1String("ALTER TABLE")))
            m_scratchAltered = true;
    });
}

double TableMove::sourceTotalAfterMove()
{
    return m_session
        .scalar(QStringLiteral("select sum(cenar) as sumas from ") + table("uct1") +
                QStringLiteral(" where stul=") + sql::quote(m_source))
        .toDouble();
}
