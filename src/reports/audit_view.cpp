/*
 * Builds the SQL text, captions and template names for a viewer of the audit trail and the closes
 * list. One choice string drives all of it: kCloses selects the closes table, kAllEvents (an empty
 * string) selects every event, and any other value is taken as one event kind from audit::kinds().
 * query() builds the branch and period filter that both tables share. For events it adds a CASE
 * that turns each stored kind into its caption and, with staff sign-in, two joins to the staff
 * table. columnCaption() and templateFile() then name the grid's columns and pick the printed list
 * for the same choice.
 */
#include "reports/audit_view.h"

#include "store/audit_trail.h"
#include "store/sql_text.h"

#include <QHash>

namespace auditview {

QStringList choices()
{
    // The viewer offers the choices in this order: the closes first, then every event, then the
    // kinds in whatever order audit::kinds() returns them.
    return QStringList{kCloses, kAllEvents} + audit::kinds();
}

QString choiceCaption(const QString &choice)
{
    if (choice == kCloses)
        return QStringLiteral("Uzávěrky");
    if (choice == kAllEvents)
        return QStringLiteral("Všechny události");
    // Any choice other than the two fixed ones goes to audit::caption, so an unknown kind gets
    // whatever that function returns for it.
    return audit::caption(choice);
}

QString query(const QString &choice, const QString &stredisko, const QDate &from, const QDate &to,
              bool staff, int person)
{
    // The end day is moved one day on and compared with `<`, so both days count whole. With from =
    // to = day D, the filter reads cas >= D and cas < D+1, which is all of D.
    const QString period = QStringLiteral(" WHERE stredisko = ") + sql::quote(stredisko) +
                           QStringLiteral(" AND cas >= ") + sql::quote(from.toString(Qt::ISODate)) +
                           QStringLiteral(" AND cas < ") +
                           sql::quote(to.addDays(1).toString(Qt::ISODate));
    // The closes ignore `staff` and `person`. Their own column list is why columnCaption() also
    // holds captions for the closes columns.
    if (choice == kCloses)
        return QStringLiteral("SELECT cislo, DATE_FORMAT(cas, '%e.%c.%Y %H:%i:%s') AS cas, "
                              "cislopc, pocet, cisuod, cisudo, celkem, hotove, ocekavano, "
                              "spocitano, rozdil FROM uzaverky") +
               period + QStringLiteral(" ORDER BY cislo");
    // The CASE turns each known kind into its caption inside the query. A stored kind missing from
    // audit::kinds() falls to ELSE and shows its raw value.
    QString kind = QStringLiteral("CASE druh");
    for (const QString &k : audit::kinds())
        kind += QStringLiteral(" WHEN ") + sql::quote(k) + QStringLiteral(" THEN ") +
                sql::quote(audit::caption(k));
    kind += QStringLiteral(" ELSE druh END AS udalost");
    // The person first: the question asked of the trail is mostly who.
    const QString who = staff ? QStringLiteral(", kdo.jmeno AS obsluha, schvalujici.jmeno AS "
                                               "schvalil")
                              : QString();
    // The staff table is joined twice under two aliases, once for the person of the event and once
    // for the approver. LEFT JOIN keeps events that have neither, with null names.
    const QString tables =
        staff ? QStringLiteral(" FROM udalosti LEFT JOIN obsluha kdo ON kdo.id = udalosti.obsluha "
                               "LEFT JOIN obsluha schvalujici ON schvalujici.id = "
                               "udalosti.schvalil")
              : QStringLiteral(" FROM udalosti");
    // The kind filter is added only for a single kind, and the person filter only with staff and a
    // person other than kEveryone (-1). The id is written as a number, so it needs no quoting.
    // Ordering by id after time gives events of the same time a fixed order.
    return QStringLiteral("SELECT DATE_FORMAT(cas, '%e.%c.%Y %H:%i:%s') AS cas, ") + kind + who +
           QStringLiteral(", cislopc, stul, jkpov, nazev, mnoz, castka, puvodnicena, novacena, "
                          "cisuctenky, cisstorna, cispuvodni, popis") +
           tables + period +
           (choice == kAllEvents ? QString()
                                 : QStringLiteral(" AND druh = ") + sql::quote(choice)) +
           (staff && person != kEveryone
                ? QStringLiteral(" AND udalosti.obsluha = ") + QString::number(person)
                : QString()) +
           QStringLiteral(" ORDER BY udalosti.cas, udalosti.id");
}

QString staffQuery()
{
    // Ordering by id after the name keeps two people of the same name in a fixed order.
    return QStringLiteral("SELECT id, jmeno FROM obsluha ORDER BY jmeno, id");
}

QString columnCaption(const QString &column)
{
    // Function-local static, so the table is built once, on the first call.
    static const QHash<QString, QString> captions{
        {QStringLiteral("cas"), QStringLiteral("Čas")},
        {QStringLiteral("udalost"), QStringLiteral("Událost")},
        {QStringLiteral("cislopc"), QStringLiteral("PC")},
        {QStringLiteral("stul"), QStringLiteral("Stůl")},
        {QStringLiteral("jkpov"), QStringLiteral("JKP")},
        {QStringLiteral("nazev"), QStringLiteral("Název")},
        {QStringLiteral("mnoz"), QStringLiteral("Množství")},
        {QStringLiteral("castka"), QStringLiteral("Částka")},
        {QStringLiteral("puvodnicena"), QStringLiteral("Cena před")},
        {QStringLiteral("novacena"), QStringLiteral("Cena po")},
        {QStringLiteral("cisuctenky"), QStringLiteral("Účtenka")},
        {QStringLiteral("cisstorna"), QStringLiteral("Storno")},
        {QStringLiteral("cispuvodni"), QStringLiteral("Z účtenky")},
        {QStringLiteral("popis"), QStringLiteral("Poznámka")},
        {QStringLiteral("obsluha"), QStringLiteral("Obsluha")},
        {QStringLiteral("schvalil"), QStringLiteral("Schválil")},
        {QStringLiteral("cislo"), QStringLiteral("Č.")},
        {QStringLiteral("pocet"), QStringLiteral("Účtenek")},
        {QStringLiteral("cisuod"), QStringLiteral("Od čísla")},
        {QStringLiteral("cisudo"), QStringLiteral("Do čísla")},
        {QStringLiteral("celkem"), QStringLiteral("Tržba")},
        {QStringLiteral("hotove"), QStringLiteral("Hotově")},
        {QStringLiteral("ocekavano"), QStringLiteral("Očekáváno")},
        {QStringLiteral("spocitano"), QStringLiteral("Spočítáno")},
        {QStringLiteral("rozdil"), QStringLiteral("Rozdíl")}};
    // A column missing from the table keeps its own name as its caption.
    return captions.value(column, column);
}

QString templateFile(const QString &choice)
{
    // Every choice other than kCloses, including the empty kAllEvents, gets the events template.
    return choice == kCloses ? QStringLiteral("uzaverky.fr3") : QStringLiteral("udalosti.fr3");
}

} // namespace auditview
