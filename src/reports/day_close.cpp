/*
 * Reads, stores and prints a branch's day close. previousClose finds where the last close ended:
 * its receipt-number boundary and its time. readFigures then totals the receipts above that
 * boundary and the events since that time into a CloseFigures, and setCashBook adds the cash book,
 * which is read outside any transaction. readCloseFigures does this for an interim view. closeDay
 * does it inside its own transaction, numbers the close one past the previous one, stores it
 * through a procedure with its figures as JSON, and retries on conflicts. storedClose reads that
 * JSON back, and closeLines and closeVariables turn figures into the rows and variables that
 * setCloseReport hands to the report.
 */
#include "reports/day_close.h"

#include "fiscal/eet_outbox.h"

#include "print/report.h"
#include "reports/day_totals.h"
#include "startup/config.h"
#include "store/audit_trail.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/replication_line.h"
#include "store/sql_text.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The same millisecond pattern writes SQL time literals and the JSON times, and fromJson parses
// with it. Changing it changes how stored closes read back.
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString timeLiteral(const QDateTime &t)
{
    return sql::quote(t.toString(kTime));
}

// The previous close of the branch: its number, time and boundary, the cash it
// left in the drawer and the cash book's balance then.
struct PreviousClose
{
    // Stays 0 when the branch has no close yet, so the first close gets number 1.
    int number = 0;
    QDateTime at;
    // The highest receipt number already closed. The next close takes only receipts strictly above
    // it.
    qint64 boundary = 0;
    double cashLeft = 0;
    double cashBook = 0;
};

// `branch` must already be quoted SQL text, since it is pasted into the query as is; callers pass
// sql::quote(stredisko). The latest close is chosen by number, not by time.
PreviousClose previousClose(DbSession &session, const QString &branch)
{
    PreviousClose prev;
    QSqlQuery q = session.query(
        QStringLiteral("SELECT cislo, cas, hranice, udaje FROM uzaverky WHERE stredisko = ") +
        branch + QStringLiteral(" ORDER BY cislo DESC LIMIT 1"));
    if (q.next()) {
        prev.number = q.value(0).toInt();
        prev.at = q.value(1).toDateTime();
        prev.boundary = q.value(2).toLongLong();
        // The keys "zustava" and "pokladniKniha" are the ones CloseFigures::toJson writes for
        // cashLeft and cashBook. A missing key or unparsable JSON gives 0.
        const QJsonObject figures =
            QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
        prev.cashLeft = figures.value(QLatin1String("zustava")).toDouble();
        prev.cashBook = figures.value(QLatin1String("pokladniKniha")).toDouble();
        return prev;
    }
    // The first close starts with today: a shop's earlier receipts are not closed.
    q = session.query(
        QStringLiteral("SELECT CURDATE(), IFNULL(MAX(cisuctenky), 0) FROM uctenky WHERE "
                       "stredisko = ") +
        branch + QStringLiteral(" AND datum < CURDATE()"));
    // An aggregate without GROUP BY always returns one row, so next() needs no check. With no
    // earlier receipts, IFNULL makes the boundary 0.
    q.next();
    prev.at = q.value(0).toDate().startOfDay();
    prev.boundary = q.value(1).toLongLong();
    return prev;
}

// Reads everything but the cash book and the cash counted, within one snapshot
// when the caller runs it in a transaction.
// Adds one receipt payment type's count and sum to a list of them.
void addPayment(QList<PaymentTotal> &payments, const PaymentTotal &payment)
{
    // Merges by payment type. A type seen for the first time is appended, so the list keeps the
    // order in which the query returns the types.
    for (PaymentTotal &p : payments)
        if (p.type == payment.type) {
            p.receipts += payment.receipts;
            p.amount += payment.amount;
            return;
        }
    payments << payment;
}

void addCounted(CountedAmount &to, const CountedAmount &c)
{
    to.count += c.count;
    to.amount += c.amount;
}

// Each person's receipts of the close: the person a receipt's commit recorded,
// 0 for receipts without one.
void readPeopleReceipts(DbSession &session, const QString &branch, const QString &range,
                        QMap<int, PersonFigures> &people)
{
    // A LEFT JOIN keeps receipts with no recorded person. IFNULL then files them under id 0.
    const QString person = QStringLiteral(" LEFT JOIN uctenky_obsluha o ON o.stredisko = ") +
                           branch + QStringLiteral(" AND o.cisuctenky = r.cisuctenky");
    // DISTINCT on number, type and sum collapses a receipt's lines to one row, the same reduction
    // readFigures uses. Ordering by typplatby = 'K' puts type 'K' last and the others
    // alphabetically, and addPayment keeps that order in each person's list.
    QSqlQuery q = session.query(
        QStringLiteral("SELECT IFNULL(o.obsluha, 0), r.typplatby, COUNT(*), SUM(r.soucetuzao) "
                       "FROM (SELECT DISTINCT cisuctenky, typplatby, soucetuzao FROM uctenky") +
        range + QStringLiteral(") r") + person +
        QStringLiteral(" GROUP BY 1, 2 ORDER BY r.typplatby = 'K', r.typplatby"));
    while (q.next()) {
        PersonFigures &p = people[q.value(0).toInt()];
        const PaymentTotal payment{q.value(1).toString(), q.value(2).toInt(),
                                   q.value(3).toDouble()};
        addPayment(p.payments, payment);
        p.receipts += payment.receipts;
        p.total += payment.amount;
    }
    // A receipt counts as negative when its MAX(soucetuzao) is below 0. The storno flag is 1 when
    // any of its lines has a nonzero vydejka; 1 goes to corrections and 0 to refunds.
    q = session.query(
        QStringLiteral("SELECT IFNULL(o.obsluha, 0), r.storno, COUNT(*), SUM(r.castka) FROM "
                       "(SELECT cisuctenky, MAX(vydejka <> 0) AS storno, MAX(soucetuzao) AS "
                       "castka FROM uctenky") +
        range + QStringLiteral(" GROUP BY cisuctenky HAVING castka < 0) r") + person +
        QStringLiteral(" GROUP BY 1, 2"));
    while (q.next()) {
        PersonFigures &p = people[q.value(0).toInt()];
        addCounted(q.value(1).toInt() ? p.corrections : p.refunds,
                   {q.value(2).toInt(), q.value(3).toDouble()});
    }
}

// The people in name order, those without a person last.
QList<PersonFigures> namedPeople(DbSession &session, QMap<int, PersonFigures> people)
{
    // Only ids already in the map get a name. An id with no staff row keeps an empty name, which
    // the fallback below fills.
    QSqlQuery q = session.query(QStringLiteral("SELECT id, jmeno FROM obsluha"));
    while (q.next())
        if (auto it = people.find(q.value(0).toInt()); it != people.end())
            it->name = q.value(1).toString();
    QList<PersonFigures> list;
    for (auto it = people.begin(); it != people.end(); ++it) {
        // The events loop in readFigures creates an entry for every person with any event, so
        // people with only other kinds of events are dropped here.
        if (it->receipts == 0 && it->linesDeleted.count == 0 && it->priceChanges.count == 0 &&
            it->drawerOpened == 0)
            continue; // only other events (a wrong PIN ...)
        it->id = it.key();
        if (it->name.isEmpty())
            it->name = it->id == 0 ? QStringLiteral("Bez obsluhy")
                                   : QStringLiteral("Obsluha č. %1").arg(it->id);
        list << *it;
    }
    // A person without an id sorts after everyone else, and the rest sort by localeAwareCompare on
    // the name. The stable sort keeps equal names in the map's ascending id order.
    std::stable_sort(list.begin(), list.end(), [](const PersonFigures &a, const PersonFigures &b) {
        if ((a.id == 0) != (b.id == 0))
            return b.id == 0;
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return list;
}

// Works only within the numbers and times previousClose returned. f.at is the server's NOW(6)
// rounded up to a whole millisecond: MICROSECOND 345001 gives (1000 - 1) % 1000 = 999 more, so
// .345001 becomes .346000, while .345000 gives (1000 - 0) % 1000 = 0 and stays.
CloseFigures readFigures(DbSession &session, const QString &stredisko, const PreviousClose &prev,
                         const Config &config)
{
    const QString branch = sql::quote(stredisko);
    CloseFigures f;
    f.stredisko = stredisko;
    f.since = prev.at;
    f.openingCash = prev.cashLeft;
    f.cashBookBefore = prev.cashBook;
    // The server's time rounded up to the millisecond (what a time here holds): an
    // event written in the millisecond before the close belongs to it, not to the
    // next close.
    f.at = session
               .scalar(QStringLiteral("SELECT NOW(6) + INTERVAL (1000 - MICROSECOND(NOW(6)) % "
                                      "1000) % 1000 MICROSECOND"))
               .toDateTime();
    // Receipts strictly above the previous boundary belong to this close.
    const QString above = QStringLiteral(" WHERE stredisko = ") + branch +
                          QStringLiteral(" AND cisuctenky > ") + QString::number(prev.boundary);
    // Fixing the upper end once means every query below sees the same receipts. For example, a
    // previous boundary of 1040 with receipts up to 1100 gives the range 1041..1100, and the next
    // close starts above 1100. With no new receipts, IFNULL keeps 1040 and the range is empty.
    f.boundary =
        session
            .scalar(QStringLiteral("SELECT IFNULL(MAX(cisuctenky), ") +
                    QString::number(prev.boundary) + QStringLiteral(") FROM uctenky") + above)
            .toLongLong();
    const QString range =
        above + QStringLiteral(" AND cisuctenky <= ") + QString::number(f.boundary);

    // One row per receipt, as the takings reports reduce them.
    QSqlQuery q = session.query(
        QStringLiteral("SELECT typplatby, COUNT(*), SUM(soucetuzao), SUM(soucetu), SUM(z0), "
                       "SUM(z1), SUM(d1), SUM(z5), SUM(d5), SUM(z23), SUM(d23), MIN(cisuctenky), "
                       "MAX(cisuctenky) FROM (SELECT DISTINCT cisuctenky, typplatby, soucetuzao, "
                       "soucetu, z0, z5, z23, d5, d23, z1, d1 FROM uctenky") +
        range + QStringLiteral(") r GROUP BY typplatby ORDER BY typplatby = 'K', typplatby"));
    // There is one row per payment type. Only type "H" adds to cash, while every type adds to the
    // receipt count, the total and the VAT columns.
    while (q.next()) {
        const PaymentTotal payment{q.value(0).toString(), q.value(1).toInt(),
                                   q.value(2).toDouble()};
        f.payments << payment;
        f.receipts += payment.receipts;
        f.total += payment.amount;
        if (payment.type == QLatin1String("H"))
            f.cash += payment.amount;
        f.exactTotal += q.value(3).toDouble();
        f.z0 += q.value(4).toDouble();
        f.z1 += q.value(5).toDouble();
        f.d1 += q.value(6).toDouble();
        f.z5 += q.value(7).toDouble();
        f.d5 += q.value(8).toDouble();
        f.z23 += q.value(9).toDouble();
        f.d23 += q.value(10).toDouble();
        const qint64 first = q.value(11).toLongLong();
        // A firstReceipt of 0 means not set yet. The minimum is then taken across the type groups.
        if (f.firstReceipt == 0 || first < f.firstReceipt)
            f.firstReceipt = first;
        f.lastReceipt = std::max(f.lastReceipt, q.value(12).toLongLong());
    }

    // Negative receipts: a correction's storno points back at the old receipt
    // (`vydejka`), a refund does not.
    q = session.query(QStringLiteral("SELECT storno, COUNT(*), SUM(castka) FROM (SELECT "
                                     "MAX(vydejka <> 0) AS storno, MAX(soucetuzao) AS castka "
                                     "FROM uctenky") +
                      range +
                      QStringLiteral(" GROUP BY cisuctenky HAVING castka < 0) r GROUP BY storno"));
    // At most two rows come back, one per storno flag, so plain assignment replaces the zero
    // defaults.
    while (q.next()) {
        CountedAmount &kind = q.value(0).toInt() ? f.corrections : f.refunds;
        kind = {q.value(1).toInt(), q.value(2).toDouble()};
    }
    // Sums sleva over every row in the range, without the per-receipt reduction. IFNULL gives 0
    // when there are no rows.
    f.cardDiscounts =
        session.scalar(QStringLiteral("SELECT IFNULL(SUM(sleva), 0) FROM uctenky") + range)
            .toDouble();
    QMap<int, PersonFigures> people;
    // The per-person map is filled only with staff sign-in. Without it, the events loop still
    // writes to people, but the map is never used.
    if (config.staffSignIn)
        readPeopleReceipts(session, branch, range, people);
    // EET gets the same receipt range as first and last numbers: one past the previous boundary up
    // to the new one.
    if (config.eet.enabled) {
        const eet::CloseFigures r =
            eet::closeFigures(session, stredisko, prev.boundary + 1, f.boundary);
        f.registration = true;
        f.registered = {r.registered, r.registeredSum};
        f.unregistered = {r.pending, r.pendingSum};
    }
    // The centre line's text is kept only when line::read reports a chain. closeLines shows its
    // section only when the text is not empty.
    if (const line::State centre = line::read(session); centre.chain)
        f.centreLine = centre.text;

    // The person column is there only with staff sign-in (a shop's older trail has none).
    q = session.query(QStringLiteral("SELECT druh, COUNT(*), SUM(castka), ") +
                      (config.staffSignIn ? QStringLiteral("obsluha") : QStringLiteral("0")) +
                      QStringLiteral(" FROM udalosti WHERE stredisko = ") + branch +
                      QStringLiteral(" AND cas > ") + timeLiteral(f.since) +
                      QStringLiteral(" AND cas <= ") + timeLiteral(f.at) +
                      // A locking read: it waits for an event written before `at` whose
                      // action has not committed yet, which the snapshot would miss and
                      // the next close leave out as older than its start.
                      QStringLiteral(" GROUP BY 1, 4 LOCK IN SHARE MODE"));
    // Events are taken by time, in (since, at], not by receipt number. Kinds other than the four
    // below are read but left out of every figure.
    while (q.next()) {
        const QString kind = q.value(0).toString();
        const CountedAmount counted{q.value(1).toInt(), q.value(2).toDouble()};
        // Indexing creates a person entry even for other kinds, which namedPeople filters out
        // later.
        PersonFigures &person = people[q.value(3).toInt()];
        if (kind == audit::kLineDeleted) {
            addCounted(f.linesDeleted, counted);
            addCounted(person.linesDeleted, counted);
        } else if (kind == audit::kPriceChanged) {
            addCounted(f.priceChanges, counted);
            addCounted(person.priceChanges, counted);
        } else if (kind == audit::kPaymentCancelled) {
            // Cancelled payments are totalled for the branch only, not per person.
            addCounted(f.paymentsCancelled, counted);
        } else if (kind == audit::kDrawerOpened) {
            f.drawerOpened += counted.count;
            person.drawerOpened += counted.count;
        }
    }
    if (config.staffSignIn)
        f.people = namedPeople(session, people);
    return f;
}

// Both callers run this outside the snapshot transaction. hasCashBook depends only on whether
// config.pokladnaStredisko is set.
void setCashBook(CloseFigures &f, DbSession &session, const Config &config, const QString &pc)
{
    f.cisloPC = pc;
    f.rates = config.vatRates;
    f.hasCashBook = !config.pokladnaStredisko.isEmpty();
    f.cashBook = readCashBook(session, config);
}

// Fixed two decimals. QString::number ignores the locale, so the decimal separator is always a
// point, as the SQL text needs.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// One report row. A missing amount becomes an empty string, so the report shows a blank cell
// instead of 0.
QSqlRecord lineRecord(const QString &heading, const QString &label, const QString &count,
                      std::optional<double> amount)
{
    QSqlRecord r;
    appendField(r, QStringLiteral("nadpis"), heading);
    appendField(r, QStringLiteral("popis"), label);
    appendField(r, QStringLiteral("pocet"), count);
    appendField(r, QStringLiteral("castka"), amount ? QVariant(*amount) : QVariant(QString()));
    return r;
}

QJsonObject toJson(const CountedAmount &c)
{
    return {{QStringLiteral("pocet"), c.count}, {QStringLiteral("castka"), c.amount}};
}

// Missing keys read as 0, so a close stored without a section reads back as zero counts.
CountedAmount countedFrom(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return {o.value(QStringLiteral("pocet")).toInt(), o.value(QStringLiteral("castka")).toDouble()};
}

QJsonArray toJson(const QList<PaymentTotal> &payments)
{
    QJsonArray pays;
    for (const PaymentTotal &p : payments)
        pays.append(QJsonObject{{QStringLiteral("typ"), p.type},
                                {QStringLiteral("pocet"), p.receipts},
                                {QStringLiteral("castka"), p.amount}});
    return pays;
}

// A missing or non-array value gives an empty list.
QList<PaymentTotal> paymentsFrom(const QJsonValue &v)
{
    QList<PaymentTotal> payments;
    for (const QJsonValue &item : v.toArray()) {
        const QJsonObject p = item.toObject();
        payments << PaymentTotal{p.value(QLatin1String("typ")).toString(),
                                 p.value(QLatin1String("pocet")).toInt(),
                                 p.value(QLatin1String("castka")).toDouble()};
    }
    return payments;
}

// The keys here must match peopleFrom's, or stored closes read back with empty per-person figures.
QJsonArray toJson(const QList<PersonFigures> &people)
{
    QJsonArray list;
    for (const PersonFigures &p : people)
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("jmeno"), p.name},
                                {QStringLiteral("uctenek"), p.receipts},
                                {QStringLiteral("celkem"), p.total},
                                {QStringLiteral("platby"), toJson(p.payments)},
                                {QStringLiteral("vratky"), toJson(p.refunds)},
                                {QStringLiteral("opravy"), toJson(p.corrections)},
                                {QStringLiteral("smazanePolozky"), toJson(p.linesDeleted)},
                                {QStringLiteral("zmenyCen"), toJson(p.priceChanges)},
                                {QStringLiteral("zasuvka"), p.drawerOpened}});
    return list;
}

QList<PersonFigures> peopleFrom(const QJsonValue &v)
{
    QList<PersonFigures> people;
    for (const QJsonValue &item : v.toArray()) {
        const QJsonObject o = item.toObject();
        PersonFigures p;
        p.id = o.value(QLatin1String("id")).toInt();
        p.name = o.value(QLatin1String("jmeno")).toString();
        p.receipts = o.value(QLatin1String("uctenek")).toInt();
        p.total = o.value(QLatin1String("celkem")).toDouble();
        p.payments = paymentsFrom(o.value(QLatin1String("platby")));
        p.refunds = countedFrom(o.value(QLatin1String("vratky")));
        p.corrections = countedFrom(o.value(QLatin1String("opravy")));
        p.linesDeleted = countedFrom(o.value(QLatin1String("smazanePolozky")));
        p.priceChanges = countedFrom(o.value(QLatin1String("zmenyCen")));
        p.drawerOpened = o.value(QLatin1String("zasuvka")).toInt();
        people << p;
    }
    return people;
}

} // namespace

// Types other than H, K and Q are shown with their code in quotes.
QString paymentCaption(const QString &type)
{
    if (type == QLatin1String("H"))
        return QStringLiteral("Hotově");
    if (type == QLatin1String("K"))
        return QStringLiteral("Kartou");
    if (type == QLatin1String("Q"))
        return QStringLiteral("QR platbou");
    return QStringLiteral("Platba „%1“").arg(type);
}

// Denomination keys become text because JSON object keys are strings, and fromJson turns them back
// with toInt.
QJsonObject CloseFigures::toJson() const
{
    QJsonObject pieces;
    for (auto it = denominations.cbegin(); it != denominations.cend(); ++it)
        pieces.insert(QString::number(it.key()), it.value());
    // Numbers of ten digits and more go as text: JSON readers take numbers as doubles.
    return {{QStringLiteral("stredisko"), stredisko},
            {QStringLiteral("cislopc"), cisloPC},
            {QStringLiteral("cislo"), number},
            {QStringLiteral("od"), since.toString(kTime)},
            {QStringLiteral("do"), at.toString(kTime)},
            {QStringLiteral("hranice"), QString::number(boundary)},
            {QStringLiteral("uctenek"), receipts},
            {QStringLiteral("prvni"), QString::number(firstReceipt)},
            {QStringLiteral("posledni"), QString::number(lastReceipt)},
            {QStringLiteral("celkem"), total},
            {QStringLiteral("celkemPresne"), exactTotal},
            {QStringLiteral("platby"), ::toJson(payments)},
            {QStringLiteral("vratky"), ::toJson(refunds)},
            {QStringLiteral("opravy"), ::toJson(corrections)},
            {QStringLiteral("slevyKarty"), cardDiscounts},
            {QStringLiteral("eet"), registration},
            {QStringLiteral("eetEvidovano"), ::toJson(registered)},
            {QStringLiteral("eetCeka"), ::toJson(unregistered)},
            {QStringLiteral("spojeni"), centreLine},
            {QStringLiteral("sazby"), QJsonArray{rates.z1, rates.z5, rates.z23}},
            {QStringLiteral("dph"), QJsonArray{z0, z1, d1, z5, d5, z23, d23}},
            {QStringLiteral("pocatek"), openingCash},
            {QStringLiteral("hotove"), cash},
            {QStringLiteral("maPokladniKnihu"), hasCashBook},
            {QStringLiteral("pokladniKniha"), cashBook},
            {QStringLiteral("knihaPredtim"), cashBookBefore},
            {QStringLiteral("zustava"), cashLeft},
            {QStringLiteral("spocitano"), counted},
            {QStringLiteral("hotovostSpocitana"), cashCounted},
            {QStringLiteral("platidla"), pieces},
            {QStringLiteral("smazanePolozky"), ::toJson(linesDeleted)},
            {QStringLiteral("zmenyCen"), ::toJson(priceChanges)},
            {QStringLiteral("zrusenePlatby"), ::toJson(paymentsCancelled)},
            {QStringLiteral("zasuvka"), drawerOpened},
            {QStringLiteral("obsluha"), ::toJson(people)}};
}

// Reads what toJson writes, key by key. Missing keys give 0, false or empty values.
CloseFigures CloseFigures::fromJson(const QJsonObject &o)
{
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    auto real = [&o](const char *key) { return o.value(QLatin1String(key)).toDouble(); };
    CloseFigures f;
    f.stredisko = text("stredisko");
    f.cisloPC = text("cislopc");
    f.number = o.value(QLatin1String("cislo")).toInt();
    f.since = QDateTime::fromString(text("od"), kTime);
    f.at = QDateTime::fromString(text("do"), kTime);
    f.boundary = text("hranice").toLongLong();
    f.receipts = o.value(QLatin1String("uctenek")).toInt();
    f.firstReceipt = text("prvni").toLongLong();
    f.lastReceipt = text("posledni").toLongLong();
    f.total = real("celkem");
    f.exactTotal = real("celkemPresne");
    f.payments = paymentsFrom(o.value(QLatin1String("platby")));
    f.refunds = countedFrom(o.value(QLatin1String("vratky")));
    f.corrections = countedFrom(o.value(QLatin1String("opravy")));
    f.cardDiscounts = real("slevyKarty");
    f.registration = o.value(QLatin1String("eet")).toBool();
    f.registered = countedFrom(o.value(QLatin1String("eetEvidovano")));
    f.unregistered = countedFrom(o.value(QLatin1String("eetCeka")));
    f.centreLine = text("spojeni");
    const QJsonArray rates = o.value(QLatin1String("sazby")).toArray();
    // Positional: z1, z5, z23, the order toJson writes them in.
    f.rates = {rates.at(0).toInt(), rates.at(1).toInt(), rates.at(2).toInt()};
    const QJsonArray vat = o.value(QLatin1String("dph")).toArray();
    // Positional as well; it must follow toJson's "dph" order z0, z1, d1, z5, d5, z23, d23.
    // Missing entries read as 0.
    double *columns[] = {&f.z0, &f.z1, &f.d1, &f.z5, &f.d5, &f.z23, &f.d23};
    for (int i = 0; i < 7; ++i)
        *columns[i] = vat.at(i).toDouble();
    f.openingCash = real("pocatek");
    f.cash = real("hotove");
    f.hasCashBook = o.value(QLatin1String("maPokladniKnihu")).toBool();
    f.cashBook = real("pokladniKniha");
    f.cashBookBefore = real("knihaPredtim");
    f.cashLeft = real("zustava");
    f.counted = o.value(QLatin1String("spocitano")).toBool();
    f.cashCounted = real("hotovostSpocitana");
    const QJsonObject pieces = o.value(QLatin1String("platidla")).toObject();
    for (auto it = pieces.begin(); it != pieces.end(); ++it)
        f.denominations.insert(it.key().toInt(), it.value().toInt());
    f.linesDeleted = countedFrom(o.value(QLatin1String("smazanePolozky")));
    f.priceChanges = countedFrom(o.value(QLatin1String("zmenyCen")));
    f.paymentsCancelled = countedFrom(o.value(QLatin1String("zrusenePlatby")));
    f.drawerOpened = o.value(QLatin1String("zasuvka")).toInt();
    f.people = peopleFrom(o.value(QLatin1String("obsluha")));
    return f;
}

// Highest first. closeLines lists counted pieces in this order, and only these values appear
// there.
QList<int> denominationValues()
{
    return {5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
}

// For example, {500: 2, 20: 3} gives 1000 + 60 = 1060.
double denominationsTotal(const QMap<int, int> &pieces)
{
    double sum = 0;
    for (auto it = pieces.cbegin(); it != pieces.cend(); ++it)
        sum += double(it.key()) * it.value();
    return sum;
}

// An interim view: number stays 0 and counted stays false, so the report treats it as a running
// total (X). The consistent snapshot makes all of readFigures' queries see one state. Nothing is
// written.
CloseFigures readCloseFigures(DbSession &session, const Config &config, const QString &cisloPC,
                              const QString &stredisko)
{
    const QString branch = sql::quote(stredisko);
    CloseFigures f;
    session.inTransaction(
        [&] { f = readFigures(session, stredisko, previousClose(session, branch), config); },
        QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
    setCashBook(f, session, config, cisloPC);
    return f;
}

CloseFigures closeDay(DbSession &session, const Config &config, const QString &cisloPC,
                      const QString &stredisko, double cashCounted, double cashLeft,
                      const QMap<int, int> &denominations,
                      const std::function<void()> &beforeCommit)
{
    // The cash book is read once here and reused on every attempt.
    const QString branch = sql::quote(stredisko);
    // Outside the transaction: the cash book is another database's table.
    CloseFigures cashBook;
    setCashBook(cashBook, session, config, cisloPC);
    constexpr int attempts = 8;
    // Gives up after the eighth attempt and rethrows.
    for (int attempt = 1;; ++attempt) {
        try {
            // previousClose is read again on every attempt. When a concurrent close wins, the
            // retry sees it, and this close moves on to the next number and the new boundary.
            session.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
            const PreviousClose prev = previousClose(session, branch);
            CloseFigures f = readFigures(session, stredisko, prev, config);
            f.cisloPC = cisloPC;
            f.rates = cashBook.rates;
            f.hasCashBook = cashBook.hasCashBook;
            f.cashBook = cashBook.cashBook;
            f.number = prev.number + 1;
            f.counted = true;
            f.cashCounted = cashCounted;
            f.cashLeft = cashLeft;
            f.denominations = denominations;
            // Two closes of the branch at once both take the next number: the
            // unique key (or the cluster's certification) lets one through.
            // Through the procedure, which checks the close against the receipts.
            session.exec(
                QStringLiteral("CALL uzaverka_uloz(") +
                QStringList{branch, QString::number(f.number), timeLiteral(f.at),
                            timeLiteral(f.since), sql::quote(cisloPC), QString::number(f.boundary),
                            QString::number(f.receipts), QString::number(f.firstReceipt),
                            QString::number(f.lastReceipt), money(f.total), money(f.cash),
                            money(f.cashExpected()), money(f.cashCounted), money(f.difference()),
                            sql::quote(QString::fromUtf8(
                                QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact)))}
                    .join(QLatin1Char(',')) +
                QLatin1Char(')'));
            // Runs inside the transaction, after the close is stored. A DbError it throws rolls
            // everything back and may be retried like any other.
            if (beforeCommit)
                beforeCommit();
            session.exec(QStringLiteral("COMMIT"));
            return f;
        } catch (const DbError &e) {
            // A failing rollback is ignored, so the error rethrown or retried is always the
            // original one.
            try {
                session.exec(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
            // Only retryable errors and a duplicate key (1062) lead to another attempt. `throw;`
            // rethrows the original exception.
            const bool again = e.isRetryable() || e.code() == 1062; // 1062: the number taken
            if (!again || attempt >= attempts)
                throw;
            DbSession::pauseBeforeRetry(attempt);
        }
    }
}

// Reads the JSON the close stored in udaje. A missing row gives a null value and a UserError.
CloseFigures storedClose(DbSession &session, const QString &stredisko, int number)
{
    const QVariant data = session.scalar(
        QStringLiteral("SELECT udaje FROM uzaverky WHERE stredisko = ") + sql::quote(stredisko) +
        QStringLiteral(" AND cislo = ") + QString::number(number));
    if (data.isNull())
        throw UserError(
            QStringLiteral("Uzávěrka č. %1 střediska %2 neexistuje.").arg(number).arg(stredisko));
    return CloseFigures::fromJson(QJsonDocument::fromJson(data.toString().toUtf8()).object());
}

// Every row has either a heading or a label, and the template lays them out in list order.
QList<QSqlRecord> closeLines(const CloseFigures &f)
{
    QList<QSqlRecord> rows;
    auto heading = [&rows](const QString &text) { rows << lineRecord(text, {}, {}, std::nullopt); };
    auto line = [&rows](const QString &label, const QString &count,
                        std::optional<double> amount = std::nullopt) {
        rows << lineRecord({}, label, count, amount);
    };
    auto countedLine = [&line](const QString &label, const CountedAmount &c) {
        line(label, QString::number(c.count), c.amount);
    };

    heading(QStringLiteral("Účtenky"));
    line(QStringLiteral("Počet účtenek"), QString::number(f.receipts));
    // First and last numbers would both be 0 without receipts, so they are left out.
    if (f.receipts > 0) {
        line(QStringLiteral("První"), QString::number(f.firstReceipt));
        line(QStringLiteral("Poslední"), QString::number(f.lastReceipt));
    }
    heading(QStringLiteral("Tržba podle plateb"));
    for (const PaymentTotal &p : f.payments)
        line(paymentCaption(p.type), QString::number(p.receipts), p.amount);
    line(QStringLiteral("Celkem"), QString::number(f.receipts), f.total);
    countedLine(QStringLiteral("z toho vratky"), f.refunds);
    countedLine(QStringLiteral("z toho storna oprav"), f.corrections);
    line(QStringLiteral("Slevy na zákaznické karty"), {}, f.cardDiscounts);

    heading(QStringLiteral("Rekapitulace DPH"));
    // Highest rate first. Rates with neither base nor tax are skipped, while the 0 % base is
    // always shown.
    const struct
    {
        int rate;
        double base, tax;
    } vat[] = {{f.rates.z23, f.z23, f.d23}, {f.rates.z5, f.z5, f.d5}, {f.rates.z1, f.z1, f.d1}};
    for (const auto &v : vat) {
        if (v.base == 0 && v.tax == 0)
            continue; // a rate nothing was sold at, as on the receipt
        line(QStringLiteral("Základ %1 %").arg(v.rate), {}, v.base);
        line(QStringLiteral("DPH %1 %").arg(v.rate), {}, v.tax);
    }
    line(QStringLiteral("Základ 0 %"), {}, f.z0);
    // The recap adds up to the exact total; the receipts' rounding makes the
    // difference to the takings above.
    if (const double rounding = text::roundToDigits(2, f.total - f.exactTotal); rounding != 0) {
        line(QStringLiteral("Součet před zaokrouhlením"), {}, f.exactTotal);
        line(QStringLiteral("Zaokrouhlení"), {}, rounding);
    }

    heading(QStringLiteral("Hotovost"));
    line(QStringLiteral("Počáteční stav"), {}, f.openingCash);
    line(QStringLiteral("Tržba hotově"), {}, f.cash);
    if (f.hasCashBook)
        line(QStringLiteral("Pokladní kniha od minulé uzávěrky"), {}, f.cashBookMovements());
    line(QStringLiteral("Očekáváno v pokladně"), {}, f.cashExpected());
    // The pieces, the counted cash and the difference appear only after a count, which an interim
    // view never has.
    if (f.counted) {
        const QList<int> values = denominationValues();
        for (int value : values)
            if (const int pieces = f.denominations.value(value); pieces > 0)
                line(QStringLiteral("  %1 Kč").arg(value), QString::number(pieces),
                     double(value) * pieces);
        line(QStringLiteral("Spočítáno"), {}, f.cashCounted);
        line(QStringLiteral("Rozdíl"), {}, f.difference());
        // Only a numbered close shows what is left in the drawer and what goes out. For example,
        // 5200 counted with 2000 left gives 3200 out.
        if (f.number > 0) {
            line(QStringLiteral("Zůstává v pokladně"), {}, f.cashLeft);
            line(QStringLiteral("Odvod"), {}, f.cashCounted - f.cashLeft);
        }
    }

    if (f.registration) {
        heading(QStringLiteral("Evidence tržeb EET"));
        countedLine(QStringLiteral("Evidováno (s POK)"), f.registered);
        countedLine(QStringLiteral("Čeká na evidenci"), f.unregistered);
    }

    if (!f.centreLine.isEmpty()) {
        heading(QStringLiteral("Řetězec poboček"));
        line(f.centreLine, {});
    }

    heading(QStringLiteral("Záznam událostí"));
    countedLine(QStringLiteral("Smazané položky"), f.linesDeleted);
    countedLine(QStringLiteral("Změny ceny (snížení)"), f.priceChanges);
    countedLine(QStringLiteral("Zrušené platby"), f.paymentsCancelled);
    line(QStringLiteral("Otevření zásuvky"), QString::number(f.drawerOpened));

    if (!f.people.isEmpty())
        heading(QStringLiteral("Podle obsluhy"));
    for (const PersonFigures &p : f.people) {
        line(p.name, QString::number(p.receipts), p.total);
        for (const PaymentTotal &pay : p.payments)
            line(QStringLiteral("  ") + paymentCaption(pay.type), QString::number(pay.receipts),
                 pay.amount);
        // Opening the drawer carries amount 0, so its row shows a count but no amount. Any entry
        // with a count of 0 is skipped.
        const struct
        {
            const char *label;
            CountedAmount counted;
        } events[] = {{"  vratky", p.refunds},
                      {"  storna oprav", p.corrections},
                      {"  smazané položky", p.linesDeleted},
                      {"  změny ceny", p.priceChanges},
                      {"  otevření zásuvky", {p.drawerOpened, 0}}};
        for (const auto &e : events)
            if (e.counted.count > 0)
                line(QString::fromUtf8(e.label), QString::number(e.counted.count),
                     e.counted.amount != 0 ? std::optional<double>(e.counted.amount)
                                           : std::nullopt);
    }
    return rows;
}

// A numbered close gets the Z title with its number. An interim one (number 0) gets X and the
// running-total title.
QMap<QString, QVariant> closeVariables(const CloseFigures &f)
{
    const QString time = QStringLiteral("d.M.yyyy H:mm:ss");
    return {{QStringLiteral("titulek"), f.number > 0
                                            ? QStringLiteral("DENNÍ UZÁVĚRKA č. %1").arg(f.number)
                                            : QStringLiteral("PRŮBĚŽNÁ TRŽBA")},
            {QStringLiteral("druh"), f.number > 0 ? QStringLiteral("Z") : QStringLiteral("X")},
            {QStringLiteral("cislo"), f.number},
            {QStringLiteral("stredisko"), f.stredisko},
            {QStringLiteral("pokladna"), f.cisloPC},
            {QStringLiteral("od"), f.since.toString(time)},
            {QStringLiteral("do"), f.at.toString(time)}};
}

// The template name is fixed inside the given folder. It is loaded before the data and variables
// are set.
void setCloseReport(Report &report, const CloseFigures &figures, const QString &templateFolder)
{
    report.loadFromFile(templateFolder + QStringLiteral("/uzaverka.fr3"));
    report.setData(closeLines(figures));
    const QMap<QString, QVariant> variables = closeVariables(figures);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        report.setVariable(it.key(), it.value());
}
