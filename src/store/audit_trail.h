#pragma once

#include <QString>
#include <QStringList>

// The audit trail: the table `udalosti`, to which the till only appends. Each
// event is one INSERT, run in the same transaction as the action it records, so
// that an action rolled back leaves no event and a failed event fails its action.
namespace audit {

// The kinds of event (`udalosti.druh`).
inline const QString kLineDeleted = QStringLiteral("smazana_polozka");
inline const QString kPriceChanged = QStringLiteral("zmena_ceny");
inline const QString kCorrection = QStringLiteral("oprava");
inline const QString kRefund = QStringLiteral("vratka");
inline const QString kPaymentCancelled = QStringLiteral("zrusena_platba");
inline const QString kDrawerOpened = QStringLiteral("zasuvka");
inline const QString kProgramStarted = QStringLiteral("start");
inline const QString kProgramEnded = QStringLiteral("konec");
inline const QString kWrongPin = QStringLiteral("spatny_pin");
inline const QString kStaffLocked = QStringLiteral("zamceni_obsluhy");
inline const QString kApproval = QStringLiteral("schvaleni");
inline const QString kStaffAdmin = QStringLiteral("sprava_obsluhy");
inline const QString kOrderTakenOver = QStringLiteral("prevzeti");
inline const QString kPinSet = QStringLiteral("zmena_pinu"); // written by obsluha_nastav_pin

// Every kind, in the order the viewer offers them.
QStringList kinds();
// The Czech name of a kind ("Smazaná položka" ...); the kind itself when unknown.
QString caption(const QString &kind);

// Who records: the workstation, its branch and, in table service, the order; with
// staff sign-in the person (`obsluha`) and who approved the action (`schvalil`).
struct Source
{
    QString cisloPC;
    QString stredisko;
    QString stul;
    int obsluha = 0; // 0: the shop works without staff sign-in
    int schvalil = 0;
};

// Values of an event that are not taken from a work receipt's line.
struct Event
{
    QString kind;
    double amount = 0;   // castka
    qint64 receipt = 0;  // cisuctenky
    QString description; // popis
};

// One event with these values.
QString eventStatement(const Source &source, const Event &event);
// One "line deleted" event for each line of the work table `table` that
// `condition` (" where id2=5") selects, with its product, quantity and amount;
// run before the lines go. `description` says how they went.
QString linesDeletedStatement(const Source &source, const QString &table, const QString &condition,
                              const QString &description = {});
// The description of lines replaced by loading receipt `number`.
QString replacedBy(qint64 number);
// A price change of line `id2`: its old unit price, the new one, the quantity,
// and by how much the line's amount goes down; run before the change.
QString priceChangedStatement(const Source &source, const QString &table, int id2, double newPrice,
                              int percent);
// Within a commit, after @CiUc is set: a correction of receipt `corrected`
// (the new receipt @CiUc, its storno @CiUc+1, the storno's amount) ...
QString correctionStatement(const Source &source, qint64 corrected);
// ... or a refund (@CiUc, its amount, and the receipt it was copied from, 0
// when none).
QString refundStatement(const Source &source, qint64 copiedFrom);

} // namespace audit
