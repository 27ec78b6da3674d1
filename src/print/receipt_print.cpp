/*
 * Chooses and fills the template for printing a receipt. The template name is a base chosen from
 * the receipt's payment fields plus a suffix chosen from the screen and receipt type, looked up in
 * the fr3 folder beside the program. ReceiptPrint::load runs the receipt query, loads that
 * template and derives the variables the columns do not give directly. setQrPayment reads the
 * loaded first row, so it belongs after load. Reprint numbers are built here too, and a branch
 * code that is not a whole number throws UserError.
 */
#include "print/receipt_print.h"

#include "print/qr_code.h"
#include "store/db_session.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QDir>

QString receiptTemplateBase(const QVariant &evidPlatby, const QVariant &platil,
                            const QVariant &cislokarty)
{
    const bool paymentRecorded =
        evidPlatby.toString() == QLatin1String("A") && platil.toDouble() != 0;
    if (!paymentRecorded)
        return QStringLiteral("uct1");
    // Only a null card number selects the paid-without-card base; an empty but non-null one still
    // gives uct3.
    return cislokarty.isNull() ? QStringLiteral("uct2") : QStringLiteral("uct3");
}

QString receiptFamilySuffix(ReceiptScreen screen, int typUctenky)
{
    // Counter sale: type 1 gives p, types 6 to 9 give p6 to p9, and any other type gives no
    // suffix. So type 7 paid by card loads uct3p7.fr3.
    if (screen == ReceiptScreen::CounterSale) {
        switch (typUctenky) {
        case 1:
            return QStringLiteral("p");
        case 6:
        case 7:
        case 8:
        case 9:
            return QStringLiteral("p") + QString::number(typUctenky);
        default:
            return {};
        }
    }
    switch (typUctenky) {
    case 1:
        return QStringLiteral("p_s");
    case 2:
        return QStringLiteral("sl_s");
    case 7:
    case 8:
        return QStringLiteral("p") + QString::number(typUctenky) + QStringLiteral("_s");
    default:
        return QStringLiteral("_s");
    }
}

QStringList receiptTemplateFiles(ReceiptScreen screen)
{
    QStringList suffixes;
    // Checked case by case, these types reach every suffix the switch can return. Duplicates are
    // dropped: counter sale gives 6 suffixes (18 files) and table service gives 5 (15 files).
    for (int typ : {0, 1, 2, 6, 7, 8, 9}) {
        const QString suffix = receiptFamilySuffix(screen, typ);
        if (!suffixes.contains(suffix))
            suffixes << suffix;
    }
    QStringList files;
    for (const QString &suffix : std::as_const(suffixes)) {
        for (const char *base : {"uct1", "uct2", "uct3"})
            files << QLatin1String(base) + suffix + QStringLiteral(".fr3");
    }
    return files;
}

QString receiptTemplateFolder()
{
    return text::executableFolder() + QStringLiteral("fr3");
}

QString receiptQuery(std::optional<qint64> number)
{
    // Without a number, the query reads the session variable @CiUc, so it must run on the
    // connection that set it.
    return QStringList{
        QStringLiteral("select * from uctenky"),
        QStringLiteral(" LEFT JOIN strediska"),
        QStringLiteral(" ON (uctenky.stredisko=strediska.stredisko)"),
        number ? QStringLiteral(" where uctenky.cisuctenky=") + QString::number(*number)
               : QStringLiteral(" where uctenky.cisuctenky=@CiUc"),
    }
        .join(QLatin1Char('\n'));
}

int branchFieldValue(const QString &stredisko)
{
    bool ok = false;
    const int value = stredisko.toInt(&ok);
    // 043 parses as 43, while an empty code or letters throw.
    if (!ok)
        throw UserError(QStringLiteral("„%1“ není platné celé číslo.").arg(stredisko));
    return value;
}

qint64 reprintReceiptNumber(int yearField, const QString &stredisko, int runningNumber)
{
    // Called only for its check, so a non-numeric code throws before it is joined into the number.
    branchFieldValue(stredisko);
    // The parts are joined as text, not added: year 24, branch 043 and running number 17 give
    // 24043 × 100000 + 17 = 2404300017.
    return (QString::number(yearField) + stredisko).toLongLong() * 100000 + runningNumber;
}

ReceiptPrint::ReceiptPrint(ReceiptScreen screen, int typUctenky, QString templateFolder)
    : m_screen(screen), m_typUctenky(typUctenky), m_folder(std::move(templateFolder))
{}

void ReceiptPrint::load(DbSession &session, std::optional<qint64> number)
{
    QSqlQuery q = session.query(receiptQuery(number));
    m_report.clear();
    m_report.setData(std::move(q));
    const QList<QSqlRecord> &rows = m_report.rows();
    // With no rows the record is empty and its values are null, so the base is uct1, the change is
    // 0, and kartou and vratka are false.
    const QSqlRecord first = rows.isEmpty() ? QSqlRecord() : rows.first();
    m_templateFile = receiptTemplateBase(first.value(QStringLiteral("evid_platby")),
                                         first.value(QStringLiteral("platil")),
                                         first.value(QStringLiteral("cislokarty"))) +
                     receiptFamilySuffix(m_screen, m_typUctenky) + QStringLiteral(".fr3");
    m_report.loadFromFile(QDir(m_folder).filePath(m_templateFile));
    // What the columns do not say directly: the change, card payment, refund.
    const double paid = first.value(QStringLiteral("platil")).toDouble();
    const double due = first.value(QStringLiteral("soucetuzao")).toDouble();
    // Change is paid minus due: paid 500 and due 437 give 63.
    m_report.setVariable(QStringLiteral("vraceno"), rows.isEmpty() ? 0.0 : paid - due);
    m_report.setVariable(QStringLiteral("kartou"),
                         first.value(QStringLiteral("typplatby")).toString() == QLatin1String("K"));
    m_report.setVariable(QStringLiteral("vratka"),
                         first.value(QStringLiteral("soucetu")).toDouble() < 0);
    // The VAT recap adds up to the sum; the rounding to the amount due is a line
    // of its own so that the paper adds up.
    m_report.setVariable(
        QStringLiteral("zaokrouhleni"),
        text::roundToDigits(2, due - first.value(QStringLiteral("soucetu")).toDouble()));
    // The rates come from setVatRates, so they reach the template only if set before load.
    setVatRateVariables(m_report, m_vatRates);
}

void ReceiptPrint::setRegistration(const eet::ReceiptRegistration &r)
{
    m_report.setVariable(QStringLiteral("eet"), r.exists);
    m_report.setVariable(QStringLiteral("eet_pok"), r.pok);
    // A registration that exists but has no POK yet is still waiting.
    m_report.setVariable(QStringLiteral("eet_ceka"), r.exists && r.pok.isEmpty());
    m_report.setVariable(QStringLiteral("eet_jednotka"), r.idJednotky);
    m_report.setVariable(QStringLiteral("eet_pokladna"), r.idPokl);
    m_report.setVariable(QStringLiteral("eet_cislo"), r.poradCis);
    // As the customer reads it: the shop's local time of the payment.
    m_report.setVariable(QStringLiteral("eet_cas"), eet::readableTime(r.datTrzby));
    m_report.setVariable(QStringLiteral("eet_test"), r.test);
}

void ReceiptPrint::setQrPayment(const QrSettings &settings)
{
    const QList<QSqlRecord> &rows = m_report.rows();
    const QSqlRecord first = rows.isEmpty() ? QSqlRecord() : rows.first();
    const bool paidByQr = first.value(QStringLiteral("typplatby")).toString() == QLatin1String("Q");
    m_report.setVariable(QStringLiteral("qr_zaplaceno"), paidByQr);
    // The amount in hundredths, rounded: 437.50 becomes 43750. Zero or a negative amount gives no
    // code.
    const qint64 hundredths = qRound64(first.value(QStringLiteral("soucetuzao")).toDouble() * 100);
    const qint64 number = first.value(QStringLiteral("cisuctenky")).toLongLong();
    // Never a second code on what was paid by one: the customer might pay twice.
    setQrCodeVariables(m_report,
                       settings.onReceipt && !paidByQr && hundredths > 0
                           ? settings.paymentText(hundredths, number)
                           : std::nullopt,
                       number, settings.iban);
}
