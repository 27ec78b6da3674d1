#pragma once

#include "store/vat_rates.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Payment modes of a receipt.
// How a receipt is paid. A QR payment ("QR Platba") is a bank transfer the cashier
// saw arrive; it is stored with its own `typplatby`.
enum class PaymentMode { Cash = 0, Card = 1, Qr = 2, Refund = 6 };

// `typplatby` of a payment: "H" cash (also a table's refund), "K" card, "Q" QR.
QString paymentType(PaymentMode mode);

// A line of the work receipt as the stock update needs it.
struct StockLine
{
    QString mnoz; // as the database gives it
    QString stredisko;
    QString jkpov;
};

// Everything the commit of a counter-sale receipt is built from.
struct CommitInput
{
    QString cisloPC;
    QString stredisko;
    // Year of the receipt number's prefix: that of the line the list points at.
    int receiptYear = 2000;
    PaymentMode paymentMode = PaymentMode::Cash;
    int paid = 0;
    int cardDiscount = 0;
    QString cardNumber;
    qint64 correctedReceipt = 0;
    QString deliveryCustomer;
    qint64 deliveryLastLine = 0; // its lines up to this id were taken over
    bool stockControl = false;
    VatRates vat;
    QList<StockLine> stockLines; // only read with stock control on
    // A correction's storno lines (the corrected receipt's lines with negative
    // quantities): they give their stock back. Only with stock control on.
    QList<StockLine> stornoLines;
    // Run last in the transaction, once the receipt is in `uctenky`: the audit
    // trail's events, the kitchen tickets forgetting a paid order.
    QStringList finalStatements;
};

// Receipt numbers: (year - 2000) followed by the branch code, read as a number,
// times 100000, plus the running number within branch and year. 64-bit.
qint64 receiptNumberPrefix(int year, const QString &stredisko);
qint64 firstReceiptNumber(int year, const QString &stredisko);
qint64 lastReceiptNumber(int year, const QString &stredisko);

// How a commit numbers its receipt (`@CiUc`): the highest number stored in the
// prefix's own range (an index range, and the same year as the prefix) plus one,
// read under the lock of the branch's row in `cislovani`, which the commit then
// writes (so that two cluster nodes giving one number conflict). The number is
// NULL when the range is used up, so that the receipt is refused instead of
// numbered twice; for a correction also when its storno's number (the next one)
// would be beyond the range.
QStringList receiptNumberingLines(const CommitInput &input);

// A receipt's total as an exact number, also where a shop keeps amounts as
// floating point: ROUND of a floating-point 22.5 gives 22 (half to even), while
// the amount due the cashier was shown is 23.
inline const QString kExactTotal = QStringLiteral("CAST(sum(cenar) AS DECIMAL(18,4))");

// The card discount on the lines of a work receipt: prices lowered by `discount`
// percent in the table's own columns (their precision decides the amounts), each
// line's discount in crowns in `sleva`.
QStringList cardDiscountLines(const QString &table, int discount, const QString &cardNumber);

// The commit script, line by line: numbering as above, the card discount, the VAT
// split and totals, the copy into `uctenky`, a correction's storno, the delivery
// notes taken over, then `finalStatements`.
QStringList counterSaleCommitScript(const CommitInput &input);
// How the statement of a correction's script begins that marks the corrected
// receipt's lines with its storno's number (only lines not marked yet).
inline const QString kMarkCorrectedStatement =
    QStringLiteral("UPDATE uctenky set vydejka=@CiUc+1 ");

// The commit of one open order of table service (lines of `stul`): numbering as
// above, the VAT split and totals of that order only; a refund keeps the payment
// type its lines carry (card back to the card, cash in cash), except that a QR
// payment is paid back in cash. No card discount, correction or delivery notes.
QStringList tableCommitScript(const CommitInput &input, const QString &stul);
