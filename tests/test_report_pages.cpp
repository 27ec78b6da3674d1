#include "print/report.h"
#include "print/report_pages.h"
#include "text/text_utils.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// Reports laid out page by page: every row once, the heading on every page, the
// sums at the end, templates that cannot be cut kept whole.
class TestReportPages : public QObject
{
    Q_OBJECT
private slots:
    void manyRowsToPdf();
    void stoppedHalfWay();
    void templates_data();
    void templates();

private:
    QTemporaryDir m_dir;
};

namespace {

// Receipt lines as the "receipts with lines" kind reads them; line n costs n crowns.
QList<QSqlRecord> lines(int count)
{
    QList<QSqlRecord> rows;
    rows.reserve(count);
    for (int n = 1; n <= count; ++n) {
        QSqlRecord r;
        auto add = [&r](const char *name, QMetaType::Type type, const QVariant &value) {
            QSqlField f(QString::fromLatin1(name), QMetaType(type));
            f.setValue(value);
            r.append(f);
        };
        add("stredisko", QMetaType::QString, QStringLiteral("777"));
        add("cisuctenky", QMetaType::QString,
            QStringLiteral("R%1").arg(n, 6, 10, QLatin1Char('0')));
        add("datum", QMetaType::QDateTime, QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
        add("jkpov", QMetaType::QString, QStringLiteral("J%1").arg(n));
        add("nazev", QMetaType::QString,
            n % 97 == 0 ? QStringLiteral("Dlouhý název ").repeated(12) : QStringLiteral("Rohlík"));
        add("mnoz", QMetaType::Double, 1.0);
        add("mj", QMetaType::QString, QStringLiteral("ks"));
        add("pcsd", QMetaType::Double, double(n));
        add("dph", QMetaType::Double, 12.0);
        add("cenar", QMetaType::Double, double(n));
        rows.append(r);
    }
    return rows;
}

Report receiptsWithLines(int count)
{
    Report report;
    report.loadFromFile(QStringLiteral(PRODEJ_TEMPLATE_DIR "/trz3.fr3"));
    report.setData(lines(count));
    report.setVariable(QStringLiteral("oddata"), QStringLiteral("1. 1. 2026"));
    report.setVariable(QStringLiteral("dodata"), QStringLiteral("31. 12. 2026"));
    return report;
}

QString money(double value)
{
    return text::formatAmount(value).trimmed();
}

} // namespace

void TestReportPages::manyRowsToPdf()
{
    const int count = 20000;
    Report report = receiptsWithLines(count);
    QVERIFY(report.prepare());
    const QString pdf = m_dir.filePath(QStringLiteral("lines.pdf"));
    QString error;
    int pageCount = 0;
    qint64 rowsRead = 0;
    QVERIFY2(exportPdf(report, pdf, &error,
                       [&](int pages, qint64 rows) {
                           pageCount = pages;
                           rowsRead = rows;
                           return true;
                       }),
             qPrintable(error));
    QCOMPARE(rowsRead, qint64(count));
    QVERIFY2(pageCount > count / 40 && pageCount < count / 10,
             qPrintable(QString::number(pageCount)));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(120000));
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QCOMPARE(pages.size(), pageCount);
    // Each row on exactly one page, in order; the heading and the number on each page.
    static const QRegularExpression rowNumber(QStringLiteral("\\bR(\\d{6})\\b"));
    int expectedNext = 1;
    for (int p = 0; p < pages.size(); ++p) {
        const QString &page = pages.at(p);
        QVERIFY2(page.contains(QStringLiteral("Středisko")) &&
                     page.contains(QStringLiteral("Strana %1").arg(p + 1)),
                 qPrintable(page));
        for (auto it = rowNumber.globalMatch(page); it.hasNext();) {
            const int n = it.next().captured(1).toInt();
            QCOMPARE(n, expectedNext);
            ++expectedNext;
        }
    }
    QCOMPARE(expectedNext, count + 1);
    // The sum row and the count close the last page.
    const QString &last = pages.last();
    QVERIFY2(last.contains(money(double(count) * (count + 1) / 2)), qPrintable(last));
    QVERIFY(last.contains(QStringLiteral("Řádků: %1").arg(count)));
}

void TestReportPages::stoppedHalfWay()
{
    Report report = receiptsWithLines(2000);
    QVERIFY(report.prepare());
    const QString pdf = m_dir.filePath(QStringLiteral("stopped.pdf"));
    int seen = 0;
    QVERIFY(!exportPdf(report, pdf, nullptr, [&seen](int pages, qint64) {
        seen = pages;
        return pages < 3;
    }));
    QCOMPARE(seen, 3);
    QVERIFY(!QFile::exists(pdf)); // no half file left behind
}

void TestReportPages::templates_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("<html><head><meta name=\"page-height\" content=\"297\">"
                                        "</head><body>");
    QTest::newRow("sums before the rows")
        << head +
               QStringLiteral("<p>{{count}} / "
                              "{{sum.cenar_kc}}</p><table>{{#rows}}<tr><td>{{cisuctenky}}</td></tr>"
                              "{{/rows}}</table><p>{{sum.cenar_kc}}</p></body></html>")
        << QStringLiteral("3 / %1\nR000001\nR000002\nR000003\n%1\n").arg(money(6));
    QTest::newRow("rows inside another section")
        << head + QStringLiteral("{{#first.has_cenar}}<table>{{#rows}}<tr><td>{{cisuctenky}}</td></"
                                 "tr>{{/rows}}</table>"
                                 "{{/first.has_cenar}}<p>{{count}}</p></body></html>")
        << QStringLiteral("R000001\nR000002\nR000003\n3\n");
    QTest::newRow("rows as paragraphs")
        << head + QStringLiteral("<h1>{{first.stredisko}}</h1>{{#rows}}<p>{{cisuctenky}}</p>{{/"
                                 "rows}}<p>{{count}}</p>")
        << QStringLiteral("777\nR000001\nR000002\nR000003\n3\n");
    QTest::newRow("no rows section")
        << head + QStringLiteral("<p>{{first.cisuctenky}} {{count}}</p>")
        << QStringLiteral("R000001 3\n");
}

void TestReportPages::templates()
{
    QFETCH(QString, templateText);
    QFETCH(QString, expected);
    Report report;
    report.setData(lines(3));
    report.setTemplateText(templateText);
    QVERIFY(report.prepare());
    QImage device(1, 1, QImage::Format_RGB32);
    ReportPages pages(report, device);
    QString shown;
    while (pages.next())
        shown += pages.pageText();
    // Empty lines are the blocks around a table.
    QCOMPARE(shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')) +
                 QLatin1Char('\n'),
             expected);
}

QTEST_MAIN(TestReportPages)
#include "test_report_pages.moc"
