#pragma once

#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "fiscal/eet_signer.h"
#include "sale/item_entry.h"

#include "sale/receipt_commit.h"
#include "staff/gate.h"
#include "startup/config.h"
#include "store/audit_trail.h"
#include "store/commit_script.h"
#include "store/work_tables.h"

#include <QSqlRecord>
#include <QString>

#include <memory>
#include <optional>

class DbSession;
class Station;

// The labels of the quantity prompt.
struct QuantityPrompt
{
    QString name;
    QString price;
    QString stock;
    QString unit;
};

// What an entry step asks of the window.
struct EntryOutcome
{
    enum class Result {
        Nothing,      // nothing written, no message (e.g. quantity "0")
        Written,      // a line is in the work receipt
        Abandoned,    // nothing written; `message` says why
        Prompt,       // open the quantity prompt with `prompt`
        StayInPrompt, // the prompt stays open; `message` says why
    };
    Result result = Result::Nothing;
    QString message;
    QuantityPrompt prompt;
};

// The receipt-level values the commit consumes.
struct ReceiptState
{
    PaymentMode paymentMode = PaymentMode::Cash;
    int paid = 0;
    int cardDiscount = 0;
    QString cardNumber;
    qint64 correctedReceipt = 0;
    int correctionApprover = 0; // who approved loading it: the correction's commit names them
    int correctionBy = 0;       // who loaded it: their approval is not another person's
    qint64 refundSource = 0;    // the receipt copied for a refund (Ctrl+F5)
    QString deliveryCustomer;
    qint64 deliveryLastLine = 0; // the highest terminal line taken over
    qint64 qrSymbol = 0;         // the variable symbol a QR payment was paid with
};

// The counter sale's logic, apart from its window: start-up, item entry, the
// receipt's lines and total, and the commit.
class CounterSale
{
public:
    static inline const QString kNotFound = QStringLiteral("Položka nenalezena");
    static inline const QString kNotPositive = QStringLiteral("Množství nesmí být záporné");
    static inline const QString kNotInStock = QStringLiteral("Nelze! Není na skladě.");
    static inline const QString kWholePieces = QStringLiteral("Položka je na KS");
    static inline const QString kAlreadyCorrected = kReceiptAlreadyCorrected;
    static inline const QString kRefundDuringCorrection =
        QStringLiteral("Účtenka je načtena k opravě (Ctrl+F4). Opravu dokončete tlačítkem PLATBA,\n"
                       "nebo ji zrušte načtením účtenky k vratce (Ctrl+F5).");

    CounterSale(Station &station, DbSession &session);
    virtual ~CounterSale() = default;

    // Start-up as far as the work receipt: settings, connection, `Ico`, and a
    // fresh work receipt table. Throws UserError or DbError; nothing is prepared then.
    virtual void start(const Config &config);
    // Drops the workstation's work tables, when the start got that far.
    virtual void close();

    bool isReady() const { return m_tables.has_value(); }
    const Config &config() const { return m_config; }
    const WorkTables &tables() const { return *m_tables; }
    const Station &station() const { return m_station; }

    // Item entry from the code field's text (already repaired by the window).
    // Database errors throw DbError.
    EntryOutcome enterCode(const QString &code);
    // Item entry of exactly this product (chosen in the product list): its code is
    // not read as a quick number or an EAN.
    EntryOutcome enterProduct(const QString &jkpov);
    // The quantity prompt's exit with the text of its field.
    EntryOutcome leaveQuantityPrompt(const QString &quantity);

    // The next line may exceed the stock, once.
    void allowBelowStockOnce() { m_allowBelowStock = true; }
    bool allowBelowStock() const { return m_allowBelowStock; }

    // Writes a line of the product into the work receipt.
    virtual void ZapisFofr(const QSqlRecord &product, int pocet, double unitQuantity);
    // The product of the line written last (the customer display shows it).
    const QSqlRecord &lastProduct() const { return m_lastProduct; }
    // Re-reads the receipt's total from the work receipt.
    virtual double SpoctiSoucet();
    double total() const { return m_total; }
    // The amount due in whole crowns: the total rounded, after a customer card's
    // discount exactly as the commit will store it (the commit's own statements
    // run on the work receipt and are undone). The payment dialog, the QR code and
    // the customer display all show this amount.
    int amountDue(int cardDiscount = 0);
    // Deletes the line with this id2; returns its amount `cenar`.
    double deleteLine(int id2);

    virtual bool hasLines();

    // Correction: loads a committed receipt into the work receipt and its negated
    // copy into the storno table; the next commit writes both.
    void loadForCorrection(qint64 number);
    // Copy for refund: loads a committed receipt; a pending correction is dropped.
    virtual void copyForRefund(qint64 number);
    // Whether a receipt loaded now (a copy, a correction, a terminal note) would
    // replace lines: the open receipt's, or at the tables the copy's own order's.
    virtual bool loadReplacesLines() { return hasLines(); }
    // "VRATKA": commits the work receipt as a refund. Refused (UserError) while a
    // correction is pending: the old receipt would be reversed twice.
    qint64 refund();
    // Terminal delivery notes: the receipt becomes the note of `odberatel`; the
    // commit then deletes the note.
    void takeOverNote(const QString &odberatel);
    // Deletes all lines; nothing (and no trace) when there are none.
    virtual void deleteAllLines();
    // Whether deleting line `id2` takes away something the kitchen already has
    // (table service).
    virtual bool lineWasSent(int /*id2*/) { return false; }
    // A line's list price and purchase price, for the price change.
    struct LinePrices
    {
        double listPrice = 0;
        double purchasePrice = 0;
    };
    LinePrices linePrices(int id2);
    void changePrice(int id2, double newPrice, int percent, double discountKc);

    // The audit trail: the payment dialog left without paying while the receipt
    // has lines; the cash drawer opened after commit `receipt` (0: without a sale).
    void recordPaymentCancelled();
    void recordDrawerOpened(qint64 receipt);
    // An action approved by someone else (the approval in force): both persons.
    void recordApproval(const QString &action);

    ReceiptState &receipt() { return m_receipt; }
    // Commits the work receipt with the receipt state; afterwards the corrected
    // receipt and the delivery-note customer are cleared. Returns the number.
    virtual qint64 UlozUcte();

    // What the start found worth saying but not worth stopping for (the
    // registration certificate's validity).
    QList<StartNotice> startWarnings() const { return m_startWarnings; }
    // How this run's sender of registrations works; none: the run only writes them
    // (another till or prodej-eet sends). Takes effect at start().
    void setRegistrationSender(std::optional<EetSenderOptions> options)
    {
        m_senderOptions = options;
    }
    // The sender of payment registrations of this run; null when they are off.
    EetSenderThread *registrationSender() const { return m_eetSender.get(); }
    // A receipt's registration for its print: right after its commit it waits up
    // to `CekaniNaPOK` for the POK; `exists` is false when registration is off.
    eet::ReceiptRegistration registrationForPrint(qint64 number, bool justCommitted);

    // Staff sign-in: who works at the till now (none: the shop works without it)
    // and what they may do. The person and the approver of the action in progress
    // go to the audit trail and, for a receipt, to `uctenky_obsluha` in its commit.
    staff::Gate &gate() { return m_gate; }
    const std::optional<staff::Person> &person() const { return m_gate.person(); }
    // Who records events: workstation, branch, the order (table service) and the person.
    audit::Source auditSource() const;

    // The variable symbol of a QR payment of what is being paid: the number the
    // receipt is about to get (an open order's own symbol in table service).
    virtual qint64 qrSymbol();

    // Queries of the window's lists.
    virtual QString receiptLinesQuery() const;
    QString todayReceiptsQuery() const;

protected:
    // Whether the quantity prompt takes a decimal quantity of a product sold by the piece.
    virtual bool decimalPiecesAllowed() const { return false; }
    CommitInput commitInput() const;
    // After a commit: the sender registers the new payment at once.
    void wakeRegistration();
    virtual QString auditOrder() const { return {}; }
    void recordEvent(const QString &kind, double amount = 0, qint64 receipt = 0,
                     const QString &description = {});
    // The program started or ended at this workstation.
    void recordProgramEvent(const QString &kind);
    // The lines of work receipt `table` about to be dropped, as deleted.
    void recordLinesDropped(const QString &table, const QString &why);

    Station &m_station;
    DbSession &m_session;
    Config m_config;
    staff::Gate m_gate;
    std::optional<WorkTables> m_tables;
    double m_total = 0;
    ReceiptState m_receipt;
    QSqlRecord m_lastProduct;

    // The registration of payments, when on: the certificate, the sender.
    void startRegistration(const Config &config);

private:
    std::shared_ptr<const EetSigner> m_eetSigner;
    std::unique_ptr<EetSenderThread> m_eetSender;
    std::optional<EetSenderOptions> m_senderOptions = EetSenderOptions{};
    QList<StartNotice> m_startWarnings;

    struct Entry
    {
        QSqlRecord product;
        int pocet = 1;
        double unitQuantity = 1;
        qint64 onReceipt = 0; // in thousandths, as the stock column holds them
    };
    std::optional<QSqlRecord> findProduct(QString code);
    std::optional<QSqlRecord> productByJkpov(const QString &jkpov);
    EntryOutcome enterFound(const std::optional<QSqlRecord> &product, const TypedCode &typed);
    // The product's quantity on the work receipt, in thousandths.
    qint64 quantityOnReceipt(const QString &jkpov);
    bool passesStockCheck(const Entry &entry) const;
    EntryOutcome writeChecked(const Entry &entry, const QString &refusal);

    std::optional<Entry> m_entry; // between the code field and the quantity prompt
    bool m_allowBelowStock = false;
};
