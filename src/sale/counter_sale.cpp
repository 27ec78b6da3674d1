/*
 * Runs a counter sale at one till. start opens the station's session, sets up EET registration and
 * builds the work tables, and close records the end and drops them. Items come in by typed code
 * (quick number, then EAN, then JKPOV) or directly by JKPOV and pass through enterFound. That may
 * stop at a quantity prompt, which leaveQuantityPrompt finishes, and ZapisFofr then writes the
 * line if the optional stock check passes. Every change to the receipt table ends in SpoctiSoucet,
 * which refreshes m_total. The correction, refund, delivery-note and QR state gathered in
 * m_receipt becomes extra statements in commitInput and is reset after UlozUcte.
 */
#include "sale/counter_sale.h"

#include "reports/terminal_notes.h"
#include "sale/item_entry.h"
#include "sale/payment.h"
#include "sale/qr_payment.h"
#include "sale/receipt_commit.h"
#include "sale/receipt_lines.h"
#include "sale/receipt_scripts.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/cp1250.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <cmath>

namespace {

// %1 is the quantity text exactly as typed or entered.
const QString kNotANumber = QStringLiteral("„%1“ není platné číslo.");

} // namespace

CounterSale::CounterSale(Station &station, DbSession &session)
    : m_station(station), m_session(session)
{}

void CounterSale::start(const Config &config)
{
    // Table and pending entry are cleared first; m_tables is set again only after the tables are
    // created, so if anything on the way throws, close() finds no tables and does nothing.
    m_tables.reset();
    m_entry.reset();
    m_config = config;
    m_gate.setEnabled(config.staffSignIn);
    m_eetSender.reset();
    m_station.openSession(config, m_session);
    m_station.readIco(m_session);
    startRegistration(config);
    const WorkTables tables(m_station.cisloPC);
    // A receipt left open by a run that ended without closing it goes now: its
    // lines into the trail first.
    if (m_session.query(tables.showReceiptTableStatement()).next())
        recordLinesDropped(tables.receipt(), QStringLiteral("otevřená účtenka při spuštění"));
    tables.createForCounterSale(m_session);
    // Assigned only after createForCounterSale succeeded; the leftover-receipt record above still
    // read the old table under the same name.
    m_tables = tables;
    m_allowBelowStock = false;
    m_receipt = ReceiptState{};
    SpoctiSoucet();
    recordProgramEvent(audit::kProgramStarted);
}

// Clears warnings, sender and signer first, so with EET off none of them is left from an earlier
// start. Certificate warnings are checked against the current UTC time. The sender thread starts
// only when m_senderOptions is set.
void CounterSale::startRegistration(const Config &config)
{
    m_startWarnings.clear();
    m_eetSender.reset();
    m_eetSigner.reset();
    if (!config.eet.enabled)
        return;
    m_eetSigner = EetSigner::load(config.eet.certificate, config.eet.password);
    m_startWarnings =
        certificateWarnings(*m_eetSigner, config.eet, QDateTime::currentDateTimeUtc());
    if (m_senderOptions) {
        // The station says which records are this till's own.
        EetSettings eet = config.eet;
        eet.stredisko = m_station.stredisko;
        eet.cisloPC = m_station.cisloPC;
        m_eetSender = std::make_unique<EetSenderThread>(eet, m_eetSigner, config.connection(),
                                                        *m_senderOptions);
    }
}

void CounterSale::wakeRegistration()
{
    if (m_eetSender)
        m_eetSender->wake();
}

// An empty registration when EET is off. Right after a commit with sending not blocked, it waits
// up to waitMs for the POK. Otherwise it reads what is already stored for the receipt number.
eet::ReceiptRegistration CounterSale::registrationForPrint(qint64 number, bool justCommitted)
{
    if (!m_config.eet.enabled)
        return {};
    // Nothing is sent while sending is blocked: no POK to wait for.
    return justCommitted && m_config.eet.sendingBlockedReason().isEmpty()
               ? eet::waitForPok(m_session, m_station.stredisko, number, m_config.eet.waitMs)
               : eet::readRegistration(m_session, m_station.stredisko, number);
}

// The sender is stopped even when no tables exist. The program-ended event and the dropped lines
// are recorded before the tables are dropped, and the reset makes a second close do nothing.
void CounterSale::close()
{
    m_eetSender.reset();
    if (!m_tables)
        return;
    recordProgramEvent(audit::kProgramEnded);
    recordLinesDropped(m_tables->receipt(), QStringLiteral("otevřená účtenka při ukončení"));
    m_tables->dropAtClose(m_session, false);
    m_tables.reset();
}

// code is taken by value because it is rewritten as it resolves. A quick number becomes its JKPOV,
// that result still goes through the EAN check, and whatever comes out is looked up as a JKPOV. An
// invalid quick number returns nothing without a query.
std::optional<QSqlRecord> CounterSale::findProduct(QString code)
{
    // No stored code holds a character of another script; comparing with one
    // would only make the server refuse the statement.
    if (!cp1250::canEncode(code))
        return std::nullopt;
    const QString branch = sql::quote(m_station.stredisko);
    if (isQuickNumberCode(code)) {
        if (!isValidQuickNumber(code))
            return std::nullopt;
        // Only active products of this branch answer to a quick number.
        QSqlQuery q = m_session.query(
            QStringLiteral("select FOFRCISLO,JKPOV from seznam\n where STREDISKO=") + branch +
            QStringLiteral("\n and FOFRCISLO=") + sql::quote(code) +
            QStringLiteral("\n and AKTIVNI=\"A\";"));
        if (!q.next())
            return std::nullopt;
        code = q.value(1).toString();
    }
    if (isEanCode(code)) {
        // EAN codes are searched in seznamean, with no AKTIVNI condition, and among the active
        // products of seznam. The first row's JKPOV is used.
        QSqlQuery q = m_session.query(
            QStringLiteral("select EAN,JKPOV from seznamean\n where STREDISKO=") + branch +
            QStringLiteral("\n and EAN=") + sql::quote(code) +
            QStringLiteral("\nUNION \nselect EAN,JKPOV from seznam\n where STREDISKO=") + branch +
            QStringLiteral("\n and EAN=") + sql::quote(code) +
            QStringLiteral("\n and AKTIVNI=\"A\""));
        if (!q.next())
            return std::nullopt;
        code = q.value(1).toString();
    }
    return productByJkpov(code);
}

// Looks up the JKPOV in this branch's seznam with no AKTIVNI condition and returns the first row,
// or nothing when there is no row.
std::optional<QSqlRecord> CounterSale::productByJkpov(const QString &jkpov)
{
    if (!cp1250::canEncode(jkpov))
        return std::nullopt;
    QSqlQuery q = m_session.query(QStringLiteral("select * from seznam\n where STREDISKO=") +
                                  sql::quote(m_station.stredisko) +
                                  QStringLiteral("\n and JKPOV=") + sql::quote(jkpov));
    if (!q.next())
        return std::nullopt;
    return q.record();
}

namespace {

// Quantities and stock in thousandths of a unit, the stock column's scale: compared
// exactly, not as binary fractions (5.1 - 2.1 is not 3 in doubles).
qint64 thousandths(double quantity)
{
    // Rounds to the nearest thousandth: 5.1 gives 5100 and 2.1 gives 2100, so their difference is
    // exactly 3000.
    return std::llround(quantity * 1000);
}

} // namespace

// Sums the quantity of every receipt line holding this product, in thousandths; 0 when there are
// none.
qint64 CounterSale::quantityOnReceipt(const QString &jkpov)
{
    QSqlQuery q = m_session.query(QStringLiteral("select jkpov, mnoz from ") + m_tables->receipt() +
                                  QStringLiteral(" where jkpov=") + sql::quote(jkpov));
    qint64 sum = 0;
    while (q.next()) {
        if (q.value(0).toString() == jkpov) // exactly, as the cashier's code
            sum += thousandths(q.value(1).toDouble());
    }
    return sum;
}

// Always passes without stock control, or once the one-line allowance is set. Example: stav 10 is
// 10000; with 7 units already on the receipt (7000), 2 pieces of 1.5 (3000) pass, and a 3000 limit
// means 4 pieces would fail.
bool CounterSale::passesStockCheck(const Entry &e) const
{
    if (!m_config.nepovolitDoMinusu || m_allowBelowStock)
        return true;
    const qint64 stav = thousandths(e.product.value(QStringLiteral("stav")).toDouble());
    return thousandths(e.pocet * e.unitQuantity) <= stav - e.onReceipt;
}

// A refused entry writes nothing and returns Abandoned with the caller's refusal text.
EntryOutcome CounterSale::writeChecked(const Entry &e, const QString &refusal)
{
    EntryOutcome out;
    if (!passesStockCheck(e)) {
        out.result = EntryOutcome::Result::Abandoned;
        out.message = refusal;
        return out;
    }
    ZapisFofr(e.product, e.pocet, e.unitQuantity);
    out.result = EntryOutcome::Result::Written;
    return out;
}

// Any pending prompt entry is dropped first. A till that is not ready, or empty text, gives a
// default-constructed outcome.
EntryOutcome CounterSale::enterCode(const QString &text)
{
    m_entry.reset();
    if (!isReady() || text.isEmpty())
        return {};
    const TypedCode typed = splitTypedCode(text);
    return enterFound(findProduct(typed.code), typed);
}

EntryOutcome CounterSale::enterProduct(const QString &jkpov)
{
    m_entry.reset();
    if (!isReady() || jkpov.isEmpty())
        return {};
    TypedCode typed;
    typed.code = jkpov;
    return enterFound(productByJkpov(jkpov), typed);
}

// Not found, an unreadable quantity or a quantity not above zero ends as Abandoned with a message.
// Otherwise the line is written, or a Prompt is returned.
EntryOutcome CounterSale::enterFound(const std::optional<QSqlRecord> &product,
                                     const TypedCode &typed)
{
    EntryOutcome out;
    out.result = EntryOutcome::Result::Abandoned;
    if (!product) {
        out.message = kNotFound;
        return out;
    }
    Entry e;
    e.product = *product;
    const QString jkpov = product->value(QStringLiteral("jkpov")).toString();
    // Only the stock check needs it: no query on every scan without stock control.
    e.onReceipt = m_config.nepovolitDoMinusu ? quantityOnReceipt(jkpov) : 0;

    const std::optional<double> quantity = parseQuantity(typed.quantityText);
    if (!quantity) {
        out.message = kNotANumber.arg(typed.quantityText);
        return out;
    }
    const bool wholePieces =
        product->value(QStringLiteral("povaha")).toString() == QLatin1String("K");
    if (wholePieces && typed.hasSeparator) {
        // For whole pieces typed with a separator the number is a piece count rounded half to
        // even: 2.5 gives 2, 3.5 gives 4, 0.4 gives 0, and 0 is refused below.
        e.pocet = static_cast<int>(std::nearbyint(*quantity)); // ties to even
    } else {
        e.unitQuantity = *quantity;
        // Exactly 1 asks for the quantity. The prompt shows name, price and stock (stav with stock
        // control, zustatek without) in the product's unit, and the entry waits in m_entry for
        // leaveQuantityPrompt.
        if (e.unitQuantity == 1) {
            const QString mj = product->value(QStringLiteral("mj")).toString();
            const double stock =
                product
                    ->value(m_config.nepovolitDoMinusu ? QStringLiteral("stav")
                                                       : QStringLiteral("zustatek"))
                    .toDouble();
            out.result = EntryOutcome::Result::Prompt;
            out.prompt = {product->value(QStringLiteral("nazev")).toString(),
                          text::formatAmount(product->value(QStringLiteral("pcsd")).toDouble()) +
                              QStringLiteral(" Kč"),
                          text::formatNumber(stock) + QLatin1Char(' ') + mj, mj};
            m_entry = e;
            return out;
        }
    }
    if (e.pocet <= 0 || e.unitQuantity <= 0) {
        out.message = kNotPositive;
        return out;
    }
    return writeChecked(e, kNotInStock);
}

// Does nothing without a pending entry. A dot becomes a comma, so both separators parse alike.
EntryOutcome CounterSale::leaveQuantityPrompt(const QString &quantity)
{
    EntryOutcome out;
    if (!m_entry)
        return out;
    QString text = quantity;
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    const bool wholePieces =
        m_entry->product.value(QStringLiteral("povaha")).toString() == QLatin1String("K");
    // A decimal for whole pieces keeps the prompt open, and m_entry is still set because the
    // return comes before the reset.
    if (wholePieces && !decimalPiecesAllowed() && text.contains(QLatin1Char(','))) {
        out.result = EntryOutcome::Result::StayInPrompt;
        out.message = kWholePieces;
        return out;
    }
    Entry e = *m_entry;
    m_entry.reset();
    // The entry is already cleared, so empty text or "0" cancels silently, and any later failure
    // also drops the entry.
    if (text.isEmpty() || text == QLatin1String("0"))
        return out;
    const std::optional<double> value = parseQuantity(text);
    out.result = EntryOutcome::Result::Abandoned;
    if (!value) {
        out.message = kNotANumber.arg(text);
        return out;
    }
    if (*value <= 0) {
        out.message = kNotPositive;
        return out;
    }
    // Only the unit quantity is replaced; the piece count stays as it was on the prompted entry.
    e.unitQuantity = *value;
    return writeChecked(e, kNotInStock);
}

// Remembers the product, inserts the line with the current time, and clears the below-stock
// allowance, so the allowance covers one written line only.
void CounterSale::ZapisFofr(const QSqlRecord &product, int pocet, double unitQuantity)
{
    m_lastProduct = product;
    m_session.exec(lineInsertStatement(m_station.cisloPC, product, pocet, unitQuantity,
                                       m_station.ico, m_station.stredisko,
                                       QDateTime::currentDateTime()),
                   Trace::Au);
    m_allowBelowStock = false;
    SpoctiSoucet();
}

// Sum of cenar over the receipt table, or 0 when not ready. An empty table's NULL sum also reads
// as 0.
double CounterSale::SpoctiSoucet()
{
    m_total =
        isReady()
            ? m_session.scalar(QStringLiteral("select sum(cenar) from ") + m_tables->receipt())
                  .toDouble()
            : 0.0;
    return m_total;
}

// Without a card discount it rounds m_total. With one, the discount lines are applied inside
// m_session.undoneAfter and the exact total is read from the same block before ::amountDue rounds
// it.
int CounterSale::amountDue(int cardDiscount)
{
    if (cardDiscount <= 0 || !isReady())
        return ::amountDue(m_total);
    double discounted = 0;
    m_session.undoneAfter([&] {
        m_session.runScript(cardDiscountLines(m_tables->receipt(), cardDiscount, QString()));
        discounted = m_session
                         .scalar(QStringLiteral("select ") + kExactTotal +
                                 QStringLiteral(" from ") + m_tables->receipt())
                         .toDouble();
    });
    return ::amountDue(discounted);
}

// The line's amount is read before the delete and returned, 0 when id2 matches no line. The delete
// and its audit record go through one withinTransaction script.
double CounterSale::deleteLine(int id2)
{
    const QString where = QStringLiteral(" where id2=") + QString::number(id2);
    const double amount =
        m_session.scalar(QStringLiteral("select cenar from ") + m_tables->receipt() + where)
            .toDouble();
    m_session.runScript(withinTransaction(
        {QStringLiteral("START TRANSACTION;"),
         QStringLiteral("delete from ") + m_tables->receipt() + where + QLatin1Char(';'),
         QStringLiteral("commit;")},
        audit::linesDeletedStatement(auditSource(), m_tables->receipt(), where)));
    SpoctiSoucet();
    return amount;
}

// Copies the station and receipt state. Each case that needs it (correction, refund, staff, paid
// order, QR, EET) adds a statement to finalStatements, to run with the commit.
CommitInput CounterSale::commitInput() const
{
    CommitInput in;
    in.cisloPC = m_station.cisloPC;
    in.stredisko = m_station.stredisko;
    in.paymentMode = m_receipt.paymentMode;
    in.paid = m_receipt.paid;
    in.cardDiscount = m_receipt.cardDiscount;
    in.cardNumber = m_receipt.cardNumber;
    in.correctedReceipt = m_receipt.correctedReceipt;
    in.deliveryCustomer = m_receipt.deliveryCustomer;
    in.deliveryLastLine = m_receipt.deliveryLastLine;
    in.stockControl = m_config.nepovolitDoMinusu;
    in.vat = m_config.vatRates;
    // A correction is approved when its receipt is loaded and done when it is paid.
    audit::Source source = auditSource();
    // An approver taken when the correction was loaded is used only when someone is signed in and
    // the gate has no approver now.
    if (m_receipt.correctedReceipt > 0 && source.obsluha > 0 && source.schvalil == 0)
        source.schvalil = m_receipt.correctionApprover;
    if (m_receipt.correctedReceipt > 0)
        in.finalStatements << audit::correctionStatement(source, m_receipt.correctedReceipt);
    if (m_receipt.paymentMode == PaymentMode::Refund)
        in.finalStatements << audit::refundStatement(source, m_receipt.refundSource);
    if (const auto &person = m_gate.person()) {
        // Who took the money (and who approved it); a correction's storno too. Only
        // for a number with lines stored: an empty receipt uses a number that the
        // next receipt gets again.
        QStringList numbers{QStringLiteral("@CiUc")};
        if (m_receipt.correctedReceipt > 0)
            numbers << QStringLiteral("@CiUc+1");
        for (const QString &number : std::as_const(numbers)) {
            in.finalStatements << QStringLiteral("INSERT INTO uctenky_obsluha (stredisko, "
                                                 "cisuctenky, obsluha, schvalil) SELECT %1, %2, "
                                                 "%3, %4 FROM uctenky WHERE stredisko = %1 AND "
                                                 "cisuctenky = %2 LIMIT 1")
                                      .arg(sql::quote(m_station.stredisko), number,
                                           QString::number(person->id),
                                           QString::number(source.schvalil));
        }
    }
    // A paid order is nobody's any more.
    if (m_gate.person() && !auditOrder().isEmpty())
        in.finalStatements << QStringLiteral("DELETE FROM objednavky_obsluha WHERE cislopc = %1 "
                                             "AND stul = %2")
                                  .arg(sql::quote(m_station.cisloPC), sql::quote(auditOrder()));
    // Recorded only for a QR payment whose symbol was set.
    if (m_receipt.paymentMode == PaymentMode::Qr && m_receipt.qrSymbol > 0)
        in.finalStatements << qr::recordStatement(m_station.stredisko, m_receipt.qrSymbol);
    if (m_config.eet.enabled) {
        in.finalStatements << eet::recordStatement(m_config.eet, m_station.stredisko,
                                                   m_station.cisloPC, in.correctedReceipt > 0,
                                                   QDateTime::currentDateTime());
    }
    return in;
}

// The receipt number expected for this branch in the current year.
qint64 CounterSale::qrSymbol()
{
    return qr::expectedReceiptNumber(m_session, m_station.stredisko, QDate::currentDate().year());
}

// After the commit the sender is woken for the new record, and correction, refund, delivery-note
// and QR state is cleared. Payment mode, paid amount and card data stay as they were.
qint64 CounterSale::UlozUcte()
{
    const qint64 number = ::UlozUcte(m_session, commitInput());
    wakeRegistration();
    m_receipt.correctedReceipt = 0;
    m_receipt.correctionApprover = 0;
    m_receipt.correctionBy = 0;
    m_receipt.refundSource = 0;
    m_receipt.deliveryCustomer.clear();
    m_receipt.deliveryLastLine = 0;
    m_receipt.qrSymbol = 0;
    SpoctiSoucet();
    return number;
}

bool CounterSale::hasLines()
{
    return isReady() && m_tables->receiptHasLines(m_session);
}

// Another receipt whose vydejka holds this number means it was already corrected, and the error
// names both numbers. The approver and the signed-in person are kept now for commitInput, and
// refundSource is cleared, so correction and refund never both hold.
void CounterSale::loadForCorrection(qint64 number)
{
    // A corrected receipt's storno lines point back at it: a second correction
    // would cancel it twice.
    const QVariant storno = m_session.scalar(
        QStringLiteral("select cisuctenky from uctenky where vydejka=%1 limit 1").arg(number));
    if (!storno.isNull())
        throw UserError(kAlreadyCorrected.arg(number).arg(storno.toLongLong()));
    m_session.runScript(
        withinTransaction(correctionScript(m_station.cisloPC, number),
                          audit::linesDeletedStatement(auditSource(), m_tables->receipt(), {},
                                                       audit::replacedBy(number))),
        Trace::A4);
    m_receipt.correctedReceipt = number;
    m_receipt.correctionApprover = m_gate.approver();
    m_receipt.correctionBy = m_gate.person() ? m_gate.person()->id : 0;
    m_receipt.refundSource = 0;
    SpoctiSoucet();
}

// The correction fields are cleared, so a refund copy and a correction never hold together.
void CounterSale::copyForRefund(qint64 number)
{
    m_session.runScript(
        withinTransaction(copyForRefundScript(m_station.cisloPC, number),
                          audit::linesDeletedStatement(auditSource(), m_tables->receipt(), {},
                                                       audit::replacedBy(number))),
        Trace::A4);
    m_receipt.correctedReceipt = 0;
    m_receipt.correctionApprover = 0;
    m_receipt.correctionBy = 0;
    m_receipt.refundSource = number;
    SpoctiSoucet();
}

// Refused during a correction. Sets the refund mode with nothing paid and commits at once,
// returning the new number.
qint64 CounterSale::refund()
{
    if (m_receipt.correctedReceipt > 0)
        throw UserError(kRefundDuringCorrection);
    m_receipt.paymentMode = PaymentMode::Refund;
    m_receipt.paid = 0;
    return UlozUcte();
}

void CounterSale::takeOverNote(const QString &odberatel)
{
    // Only once the lines are in: a failed take-over must not let the next
    // commit delete a note whose lines it does not carry.
    m_receipt.deliveryCustomer.clear();
    m_session.runScript(
        withinTransaction(
            terminal::takeOverScript(m_station.cisloPC, m_station.stredisko, odberatel),
            audit::linesDeletedStatement(
                auditSource(), m_tables->receipt(), {},
                QStringLiteral("nahrazeno dodacím listem %1").arg(odberatel))),
        Trace::A4);
    // @DlTermMax is a session variable set by the take-over script, read right after it on the
    // same session.
    m_receipt.deliveryLastLine = m_session.scalar(QStringLiteral("select @DlTermMax")).toLongLong();
    m_receipt.deliveryCustomer = odberatel;
    SpoctiSoucet();
}

// An empty receipt runs no script and records no audit event.
void CounterSale::deleteAllLines()
{
    if (!hasLines())
        return;
    m_session.runScript(
        withinTransaction(deleteAllScript(m_station.cisloPC),
                          audit::linesDeletedStatement(auditSource(), m_tables->receipt(), {},
                                                       QStringLiteral("všechny řádky"))),
        Trace::Au);
    SpoctiSoucet();
}

// Default prices when id2 matches no line.
CounterSale::LinePrices CounterSale::linePrices(int id2)
{
    QSqlQuery q =
        m_session.query(QStringLiteral("select pcsd0, soucetuzao from ") + m_tables->receipt() +
                        QStringLiteral(" where id2=") + QString::number(id2));
    LinePrices prices;
    if (q.next())
        prices = {q.value(0).toDouble(), q.value(1).toDouble()};
    return prices;
}

// The price change and its audit record go through one withinTransaction script, then the total is
// refreshed.
void CounterSale::changePrice(int id2, double newPrice, int percent, double discountKc)
{
    m_session.runScript(
        withinTransaction(
            {QStringLiteral("START TRANSACTION;"),
             priceChangeStatement(m_station.cisloPC, id2, newPrice, percent, discountKc) +
                 QLatin1Char(';'),
             QStringLiteral("commit;")},
            audit::priceChangedStatement(auditSource(), m_tables->receipt(), id2, newPrice,
                                         percent)),
        Trace::Au);
    SpoctiSoucet();
}

// Without a signed-in person both the person and the approver are 0.
audit::Source CounterSale::auditSource() const
{
    const auto &person = m_gate.person();
    return {m_station.cisloPC, m_station.stredisko, auditOrder(), person ? person->id : 0,
            person ? m_gate.approver() : 0};
}

void CounterSale::recordApproval(const QString &action)
{
    recordEvent(audit::kApproval, 0, 0, action);
}

void CounterSale::recordEvent(const QString &kind, double amount, qint64 receipt,
                              const QString &description)
{
    m_session.exec(audit::eventStatement(auditSource(), {kind, amount, receipt, description}));
}

void CounterSale::recordProgramEvent(const QString &kind)
{
    // Not tied to an order: the current one may be a name never stored.
    m_session.exec(
        audit::eventStatement({m_station.cisloPC, m_station.stredisko, {}}, {kind, 0, 0, {}}));
}

void CounterSale::recordLinesDropped(const QString &table, const QString &why)
{
    // The table is dropped next, outside any transaction: the event goes first,
    // so that no line leaves unrecorded.
    m_session.exec(audit::linesDeletedStatement(auditSource(), table, {}, why));
}

// Recorded only when lines exist, with the total just recomputed.
void CounterSale::recordPaymentCancelled()
{
    if (hasLines())
        recordEvent(audit::kPaymentCancelled, SpoctiSoucet());
}

// Receipt 0 means the drawer opened without a sale. Otherwise the payment mode still held from the
// last commit tells a refund from a payment, because UlozUcte does not reset it.
void CounterSale::recordDrawerOpened(qint64 receipt)
{
    recordEvent(audit::kDrawerOpened, 0, receipt,
                receipt == 0                                   ? QStringLiteral("bez prodeje")
                : m_receipt.paymentMode == PaymentMode::Refund ? QStringLiteral("vratka")
                                                               : QStringLiteral("platba"));
}

QString CounterSale::receiptLinesQuery() const
{
    return ::receiptLinesQuery(m_station.cisloPC);
}

QString CounterSale::todayReceiptsQuery() const
{
    return ::todayReceiptsQuery(m_station.stredisko);
}
