/*
 * Checks how a receipt's print template is chosen from the branch's payment recording, the paid
 * amount, a card number and the screen's receipt type, and how reprint numbers and the receipt
 * query are built. It then exercises Report directly: a missing or broken template, field
 * formatting with HTML escaping, and PDF export. Two tests commit a real receipt through UlozUcte
 * into the reset test database and load it with ReceiptPrint on the same session. They then read
 * the exported PDF back through pdftotext to check the printed totals, payment and rounding lines,
 * and VAT rates.
 */
#include "print/receipt_print.h"
#include "print/report.h"
#include "sale/receipt_commit.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "store/work_tables.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QImage>
#include <QProcess>
#include <QSqlField>
#include <QTemporaryDir>
#include <QtTest>

// Choosing, filling and rendering receipt templates.
class TestReceiptPrint : public QObject
{
    Q_OBJECT
private slots:
    void templateChoice_data();
    void templateChoice();
    void everyTemplateIsShipped();
    void reprintNumber();
    void queryText();
    void missingTemplateIsAnEmptyReport();
    void brokenTemplateDoesNotPrepare();
    void templateFields();
    void committedReceiptAsPdf_data();
    void committedReceiptAsPdf();
    void configuredVatRatesAreShown();

private:
    QString pdfText(Report &report);
    TemporaryWorkingFolder m_dir; // trace files land here
};

// Each row pairs the inputs of receiptTemplateBase and receiptFamilySuffix with the file name they
// must join to; the first six rows vary only the base, the rest mainly the family part.
void TestReceiptPrint::templateChoice_data()
{
    QTest::addColumn<bool>("tableService");
    QTest::addColumn<int>("typ");
    QTest::addColumn<QVariant>("evid");
    QTest::addColumn<QVariant>("platil");
    QTest::addColumn<QVariant>("card");
    QTest::addColumn<QString>("file");
    // none is a null QVariant, used both for a missing branch row and for a card column without a
    // number.
    const QVariant a(QStringLiteral("A")), n(QStringLiteral("N")), none,
        card(QStringLiteral("2001"));
    const QVariant paid(300), zero(0);
    // Base: payment recorded or not, card or not.
    QTest::newRow("cash, branch records") << false << 0 << a << paid << none << "uct2.fr3";
    QTest::newRow("cash with card") << false << 0 << a << paid << card << "uct3.fr3";
    // A zero payment gives uct1 even with evid A and a card number present, so the paid amount is
    // weighed before the card.
    QTest::newRow("paid 0 (card payment, refund)") << false << 0 << a << zero << card << "uct1.fr3";
    QTest::newRow("branch does not record") << false << 0 << n << paid << none << "uct1.fr3";
    // Only an upper-case A turns on payment recording in these rows; a lower-case a falls back to
    // uct1 just like N.
    QTest::newRow("small a does not record")
        << false << 0 << QVariant(QStringLiteral("a")) << paid << none << "uct1.fr3";
    QTest::newRow("no branch row") << false << 0 << none << paid << none << "uct1.fr3";
    // Families, counter sale.
    QTest::newRow("counter 1") << false << 1 << a << paid << none << "uct2p.fr3";
    QTest::newRow("counter 2") << false << 2 << a << paid << none << "uct2.fr3";
    QTest::newRow("counter 6") << false << 6 << a << paid << none << "uct2p6.fr3";
    QTest::newRow("counter 7") << false << 7 << a << paid << card << "uct3p7.fr3";
    QTest::newRow("counter 8") << false << 8 << n << paid << none << "uct1p8.fr3";
    QTest::newRow("counter 9") << false << 9 << a << paid << none << "uct2p9.fr3";
    QTest::newRow("counter 5") << false << 5 << a << paid << none << "uct2.fr3";
    // Families, table service.
    QTest::newRow("table 0") << true << 0 << a << paid << none << "uct2_s.fr3";
    QTest::newRow("table 1") << true << 1 << a << paid << none << "uct2p_s.fr3";
    QTest::newRow("table 2") << true << 2 << a << paid << card << "uct3sl_s.fr3";
    QTest::newRow("table 6") << true << 6 << a << paid << none << "uct2_s.fr3";
    QTest::newRow("table 7") << true << 7 << n << paid << none << "uct1p7_s.fr3";
    QTest::newRow("table 8") << true << 8 << a << paid << none << "uct2p8_s.fr3";
    QTest::newRow("table 9") << true << 9 << a << paid << none << "uct2_s.fr3";
    QTest::newRow("table -3") << true << -3 << a << zero << none << "uct1_s.fr3";
}

void TestReceiptPrint::templateChoice()
{
    QFETCH(bool, tableService);
    QFETCH(int, typ);
    QFETCH(QVariant, evid);
    QFETCH(QVariant, platil);
    QFETCH(QVariant, card);
    QFETCH(QString, file);
    const ReceiptScreen screen =
        tableService ? ReceiptScreen::TableService : ReceiptScreen::CounterSale;
    // Base and suffix are joined with the extension here, so both functions are checked together
    // against one whole name; table 2 with a card gives uct3 + sl_s + .fr3 = uct3sl_s.fr3.
    QCOMPARE(receiptTemplateBase(evid, platil, card) + receiptFamilySuffix(screen, typ) +
                 QStringLiteral(".fr3"),
             file);
}

void TestReceiptPrint::everyTemplateIsShipped()
{
    const QStringList counter = receiptTemplateFiles(ReceiptScreen::CounterSale);
    const QStringList tables = receiptTemplateFiles(ReceiptScreen::TableService);
    // The counts pin the length of each list, so adding or removing a template name changes these
    // numbers.
    QCOMPARE(counter.size(), 18);
    QCOMPARE(tables.size(), 15);
    // PRODEJ_TEMPLATE_DIR is a string literal joined to the slash at compile time; a missing file
    // is reported by its name.
    for (const QString &name : counter + tables)
        QVERIFY2(QFile::exists(QStringLiteral(PRODEJ_TEMPLATE_DIR "/") + name), qPrintable(name));
}

void TestReceiptPrint::reprintNumber()
{
    // The result reads as the first argument, then the three-character branch, then the last
    // number padded to five digits: 15, 643 and 12 give 15 643 00012.
    QCOMPARE(reprintReceiptNumber(15, QStringLiteral("643"), 12), 1564300012LL);
    // The branch's leading zero survives inside the number (15 043 00007), even though
    // branchFieldValue turns 043 into the integer 43.
    QCOMPARE(reprintReceiptNumber(15, QStringLiteral("043"), 7), 1504300007LL);
    QCOMPARE(branchFieldValue(QStringLiteral("043")), 43);
    QCOMPARE(reprintReceiptNumber(26, QStringLiteral("777"), 1), 2677700001LL);
    // A branch that is not all digits raises UserError instead of producing a number.
    QVERIFY_THROWS_EXCEPTION(UserError, reprintReceiptNumber(15, QStringLiteral("A1"), 1));
}

void TestReceiptPrint::queryText()
{
    // Without an argument the query keeps the @CiUc placeholder and joins the branch row, so
    // branch fields come with the receipt; the exact line breaks and spaces are compared.
    QCOMPARE(receiptQuery(), QStringLiteral("select * from uctenky\n LEFT JOIN strediska\n"
                                            " ON (uctenky.stredisko=strediska.stredisko)\n"
                                            " where uctenky.cisuctenky=@CiUc"));
    // With a receipt number the placeholder is replaced by the number written out as a literal.
    QVERIFY(receiptQuery(2677700001LL)
                .endsWith(QStringLiteral(" where uctenky.cisuctenky=2677700001")));
}

void TestReceiptPrint::missingTemplateIsAnEmptyReport()
{
    // loadFromFile returns false on a file that does not exist, yet the empty report still
    // prepares, gives empty HTML and exports a PDF.
    Report report;
    QVERIFY(!report.loadFromFile(m_dir.filePath(QStringLiteral("fr3/neni.fr3"))));
    QVERIFY(report.isEmpty());
    QVERIFY(report.prepare());
    QCOMPARE(report.html(), QString());
    QVERIFY(exportPdf(report, m_dir.filePath(QStringLiteral("empty.pdf"))));
}

void TestReceiptPrint::brokenTemplateDoesNotPrepare()
{
    Report report;
    // An unclosed {{#rows}} section makes prepare fail, set a non-empty error and leave isPrepared
    // false.
    report.setTemplateText(QStringLiteral("<p>{{#rows}}neuzavřená sekce</p>"));
    QVERIFY(!report.prepare());
    QVERIFY(!report.error().isEmpty());
    QVERIFY(!report.isPrepared());
}

void TestReceiptPrint::templateFields()
{
    // Two fields share the name nazev and differ only by table: plain first.nazev picks the
    // uctenky one and first.strediska.nazev the branch one.
    QSqlRecord r;
    QSqlField name(QStringLiteral("nazev"), QMetaType(QMetaType::QString),
                   QStringLiteral("uctenky"));
    name.setValue(QStringLiteral("Rohlík <velký> & co"));
    QSqlField branchName(QStringLiteral("nazev"), QMetaType(QMetaType::QString),
                         QStringLiteral("strediska"));
    branchName.setValue(QStringLiteral("Prodejna"));
    QSqlField amount(QStringLiteral("cenar"), QMetaType(QMetaType::Double));
    // The double fields are given string values, so the report must turn text such as 1234.5 into
    // a number before formatting it.
    amount.setValue(QStringLiteral("1234.5"));
    QSqlField zero(QStringLiteral("sleva"), QMetaType(QMetaType::Double));
    zero.setValue(QStringLiteral("0.00"));
    // cislokarty gets no value, so has_cislokarty is false, just as has_sleva is for 0.00, and
    // both sections print nothing.
    QSqlField card(QStringLiteral("cislokarty"), QMetaType(QMetaType::QString));
    r.append(name);
    r.append(branchName);
    r.append(amount);
    r.append(zero);
    r.append(card);
    Report report;
    // The same record twice makes count 2 and the cenar sum 2469.
    report.setData(QList<QSqlRecord>{r, r});
    report.setVariable(QStringLiteral("oddata"), QStringLiteral("1. 1. 2015"));
    report.setTemplateText(
        QStringLiteral("{{first.nazev}}|{{first.strediska.nazev}}|{{first.cenar_kc}}|"
                       "{{first.cenar_cele}}|{{#first.has_sleva}}S{{/first.has_sleva}}|"
                       "{{#first.has_cislokarty}}K{{/first.has_cislokarty}}|{{sum.cenar_kc}}|"
                       "{{count}}|{{oddata}}"));
    QVERIFY(report.prepare());
    // Taking the separator from kDecimalComma keeps the expected text tied to the one the
    // formatter uses.
    const QString sep = text::kDecimalComma;
    // Traced: the name is HTML-escaped, 1234.5 prints as 1 234, separator, 50 for _kc and rounds
    // to 1 235 for _cele, the two empty sections leave ||, and the sum 2469 prints as 2 469,
    // separator, 00.
    QCOMPARE(report.html(), QStringLiteral("Rohlík &lt;velký&gt; &amp; co|Prodejna|1 234") + sep +
                                QStringLiteral("50|1 235|||2 469") + sep +
                                QStringLiteral("00|2|1. 1. 2015"));
}

QString TestReceiptPrint::pdfText(Report &report)
{
    // One fixed file is reused for every call; removing it first means the text read below can
    // only come from this export.
    const QString pdf = m_dir.filePath(QStringLiteral("uctenka.pdf"));
    QFile::remove(pdf);
    QString error;
    // A failed export stops the whole run with its error message, as there would be no text to
    // check.
    if (!exportPdf(report, pdf, &error))
        qFatal("%s", qPrintable(error));
    QProcess p;
    // With -layout the printed columns stay on their lines and the trailing - sends the text to
    // standard output; if the tool is missing or runs past 30 seconds, the text is empty or cut
    // short and the contains checks fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestReceiptPrint::committedReceiptAsPdf_data()
{
    // Two fixed lines total 231: A at 121 with 21 % and two B at 55 with 10 %; 300 paid leaves 69
    // to return.
    QTest::addColumn<int>("paid");
    QTest::addColumn<QString>("evid");
    QTest::addColumn<double>("extraPrice"); // a third line at 0 % VAT, 0 = none
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    const QStringList payment{QStringLiteral("Přijato"), QStringLiteral("Vráceno"),
                              QStringLiteral("69,00")};
    const QString rounding = QStringLiteral("Zaokrouhlení");
    // evid A chooses uct2, which prints the received and returned amounts; a whole total needs no
    // rounding line.
    QTest::newRow("cash, paid 300")
        << 300 << QStringLiteral("A") << 0.0 << QStringLiteral("uct2.fr3")
        << payment + QStringList{QStringLiteral("231,00")} << QStringList{rounding};
    // evid N chooses uct1, so the total still prints but the payment lines and the 69,00 change do
    // not.
    QTest::newRow("branch without payments")
        << 300 << "N" << 0.0 << "uct1.fr3" << QStringList{QStringLiteral("231,00")}
        << payment + QStringList{rounding};
    // Součet 231,75, CELKEM 232,00: the paper adds up with the rounding line.
    QTest::newRow("rounded up") << 300 << "A" << 0.75 << "uct2.fr3"
                                << QStringList{QStringLiteral("231,75"), rounding,
                                               QStringLiteral("0,25"),   QStringLiteral("232,00"),
                                               QStringLiteral("68,00"),  QStringLiteral("0,75")}
                                << QStringList();
    // With 0.25 the sum 231,25 rounds down by -0,25 to 231,00 and the change stays 69,00.
    QTest::newRow("rounded down") << 300 << "A" << 0.25 << "uct2.fr3"
                                  << QStringList{QStringLiteral("231,25"), rounding,
                                                 QStringLiteral("-0,25"), QStringLiteral("231,00"),
                                                 QStringLiteral("69,00")}
                                  << QStringList();
}

void TestReceiptPrint::committedReceiptAsPdf()
{
    QFETCH(int, paid);
    QFETCH(QString, evid);
    QFETCH(double, extraPrice);
    QFETCH(QString, file);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    // Each row starts from a reset database, so the branch row and the committed receipt are the
    // only ones present.
    testdb::reset();
    DbSession db;
    db.open(testdb::settings());
    // evid comes from the row through sql::quote and decides which template the committed receipt
    // prints with.
    testdb::rootSql(
        QStringLiteral(
            "insert into strediska set stredisko='777', nazev='Smíšené zboží U Lípy', "
            "ulice='Nádražní 12', mesto='Kolín', psc='280 02', ico='12345678', evid_platby=") +
        sql::quote(evid));
    WorkTables(QStringLiteral("01")).createForCounterSale(db);
    // The brace lists are name, VAT rate, price and quantity, as the 231 total shows; the optional
    // third line at 0 % makes the sum fractional.
    fixture::addWorkLine(db, QStringLiteral("01"), {QStringLiteral("A"), 21, 121.00, 1});
    fixture::addWorkLine(db, QStringLiteral("01"), {QStringLiteral("B"), 10, 55.00, 2});
    if (extraPrice != 0)
        fixture::addWorkLine(db, QStringLiteral("01"), {QStringLiteral("C"), 0, extraPrice, 1});
    CommitInput in;
    in.cisloPC = QStringLiteral("01");
    in.stredisko = QStringLiteral("777");
    in.paid = paid;
    // UlozUcte returns the new receipt number, which is expected on the paper.
    const qint64 number = UlozUcte(db, in);

    // Right after the commit, on its connection, as the till prints.
    ReceiptPrint print(ReceiptScreen::CounterSale, 0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    // load without a number picks the receipt just committed on this session and chooses the
    // template from its branch and payment.
    print.load(db);
    QCOMPARE(print.templateFile(), file);
    // One report row per receipt line: 2, or 3 with the extra line.
    QCOMPARE(print.report().rows().size(), extraPrice != 0 ? 3 : 2);
    QVERIFY(print.report().prepare());
    const QString text = pdfText(print.report());
    // Besides the branch address the VAT breakdown is checked: 121 at 21 % splits into base 100
    // and VAT 21, and 110 at 10 % gives VAT 10; the formatted amounts are compared trimmed.
    for (const QString &expected :
         QStringList{QStringLiteral("Smíšené zboží U Lípy"), QStringLiteral("Nádražní 12"),
                     QStringLiteral("280 02 Kolín"), QString::number(number),
                     QStringLiteral("Zboží A"), QStringLiteral("Zboží B"), QStringLiteral("21 %"),
                     text::formatAmount(100).trimmed(), text::formatAmount(21).trimmed(),
                     QStringLiteral("10 %"), text::formatAmount(10).trimmed()} +
             shown)
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    for (const QString &unexpected : notShown)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));

    // The roll is 80 mm wide and as long as the receipt.
    const QImage image = renderImage(print.report(), 203);
    QCOMPARE(image.width(), qRound(80 / 25.4 * 203));
    QVERIFY(image.height() > image.width());
    QVERIFY(image.height() < 4 * image.width());

    // A number that matches no receipt: empty data set, uct1, nothing to print.
    print.load(db, 1577799999LL);
    QCOMPARE(print.templateFile(), QStringLiteral("uct1.fr3"));
    QVERIFY(print.report().rows().isEmpty());
    QVERIFY(print.report().prepare());
}

void TestReceiptPrint::configuredVatRatesAreShown()
{
    testdb::reset();
    DbSession db;
    db.open(testdb::settings());
    testdb::rootSql(QStringLiteral("insert into strediska set stredisko='777', nazev='U Lípy', "
                                   "evid_platby='A'"));
    WorkTables(QStringLiteral("01")).createForCounterSale(db);
    // Lines at 12 % and 21 %, priced 112 and 121, total 233 against 250 paid.
    fixture::addWorkLine(db, QStringLiteral("01"), {QStringLiteral("A"), 12, 112.00, 1});
    fixture::addWorkLine(db, QStringLiteral("01"), {QStringLiteral("B"), 21, 121.00, 1});
    CommitInput in;
    in.cisloPC = QStringLiteral("01");
    in.stredisko = QStringLiteral("777");
    in.paid = 250;
    // z1 sets one configured VAT rate to 12; setVatRates is handed these rates before load.
    in.vat.z1 = 12;
    UlozUcte(db, in);
    ReceiptPrint print(ReceiptScreen::CounterSale, 0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    print.setVatRates(in.vat);
    print.load(db);
    QVERIFY(print.report().prepare());
    const QString text = pdfText(print.report());
    // Only the rates on the receipt, each with its configured value.
    for (const char *shown : {"12 %", "21 %"})
        QVERIFY2(text.contains(QLatin1String(shown)), qPrintable(text));
    // No line on this receipt uses 10 % or 15 %, so neither rate may appear.
    for (const char *absent : {"10 %", "15 %"})
        QVERIFY2(!text.contains(QLatin1String(absent)), qPrintable(text));
}

QTEST_MAIN(TestReceiptPrint)
#include "test_receipt_print.moc"
