#pragma once

#include <QList>
#include <QString>

class DbSession;

// What the till finds in a shop's database at start, compared with the tables it
// works with. A Blocking finding would make a sale fail or lose data: the start
// stops. A Slow one (a missing index, a nullable column) only goes to the log.
// The till never changes a shared table itself: each finding names the command
// that mends it.
struct SchemaFinding
{
    enum Severity { Blocking, Slow };
    Severity severity = Blocking;
    QString table;
    QString column; // empty for the table as a whole
    QString problem;
    QString fix; // an SQL statement, or what to do
};

struct SchemaCheckOptions
{
    bool stockRecount = false; // the product list recounts the stock (seznam_stav)
    bool eet = false;          // every commit writes the payment's registration (eet_trzby)
    bool qr = false;           // QR payments are recorded (qr_platby, qr_objednavky)
    bool staff = false;        // staff sign in (obsluha, ...; the trail's person columns)
    bool staffAdmin = true;    // and are administered here (not at a chain branch's server)
};

QList<SchemaFinding> checkShopSchema(DbSession &session, const SchemaCheckOptions &options = {});

// The message that stops the start, for the Blocking findings; empty when none.
QString schemaStopMessage(const QList<SchemaFinding> &findings);
// One line per finding, for the log.
QString schemaLogText(const QList<SchemaFinding> &findings);
