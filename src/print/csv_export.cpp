/*
 * Turns SQL records into semicolon-separated CSV text with CRLF line ends, encoded as
 * Windows-1250, UTF-8, or UTF-8 with a byte order mark. csvText builds the whole text in memory.
 * writeCsv streams ReportRows into a QSaveFile in chunks of 1000 rows, reporting progress and
 * allowing cancellation. The target file is replaced only on a successful commit.
 */
#include "print/csv_export.h"

#include "print/report.h"
#include "text/cp1250.h"

#include <QDateTime>
#include <QSaveFile>
#include <QSqlField>

namespace {

QString field(const QVariant &value)
{
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::Double:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is written as 0.3.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("d.M.yyyy H:mm:ss"));
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("d.M.yyyy"));
        break;
    default:
        text = value.toString();
    }
    return text;
}

QString quoted(QString text)
{
    // Only cells holding a semicolon, quote, CR or LF are quoted, with inner quotes doubled: a"b
    // becomes "a""b".
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

bool isNumber(const QSqlField &f)
{
    const int id = f.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong ||
           id == QMetaType::UInt || id == QMetaType::ULongLong;
}

QString headerLine(const QSqlRecord &r)
{
    QStringList header;
    for (int i = 0; i < r.count(); ++i)
        header << quoted(r.fieldName(i));
    return header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

QString line(const QSqlRecord &r)
{
    QStringList cells;
    for (int i = 0; i < r.count(); ++i) {
        QString text = field(r.value(i));
        // Only numeric field types get a decimal comma, so a text column holding "1.5" keeps its
        // dot.
        if (isNumber(r.field(i)))
            text.replace(QLatin1Char('.'), QLatin1Char(','));
        cells << quoted(text);
    }
    return cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

QByteArray encoded(const QString &text, CsvEncoding encoding)
{
    return encoding == CsvEncoding::Windows1250 ? cp1250::encode(text) : text.toUtf8();
}

QByteArray start(CsvEncoding encoding)
{
    return encoding == CsvEncoding::Utf8WithBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
}

} // namespace

QByteArray csvText(const QList<QSqlRecord> &rows, CsvEncoding encoding)
{
    QString text;
    if (!rows.isEmpty())
        text = headerLine(rows.first());
    for (const QSqlRecord &r : rows)
        text += line(r);
    // With no rows, the output is a single empty line with no header.
    if (rows.isEmpty())
        text = QStringLiteral("\r\n");
    return start(encoding) + encoded(text, encoding);
}

bool writeCsv(ReportRows &rows, const QString &path, CsvEncoding encoding, QString *error,
              const std::function<bool(qint64)> &progress)
{
    QSaveFile file(path);
    // The byte order mark is written first; if the open or this write fails, `written` is false
    // and the loop never runs.
    bool written = file.open(QIODevice::WriteOnly) && file.write(start(encoding)) >= 0;
    QSqlRecord row;
    QString chunk;
    qint64 count = 0;
    auto flush = [&] {
        written = written && file.write(encoded(chunk, encoding)) >= 0;
        chunk.clear();
    };
    while (written && rows.next(row)) {
        // The header uses the first row's field names.
        if (count == 0)
            chunk += headerLine(row);
        chunk += line(row);
        // Every 1000 rows, the chunk is encoded and written, and `progress` receives the count so
        // far.
        if (++count % 1000 == 0) {
            flush();
            if (progress && !progress(count)) {
                // A false from `progress` discards the file, leaves the target untouched and
                // returns without setting `error`.
                file.cancelWriting();
                return false;
            }
        }
    }
    if (count == 0)
        chunk = QStringLiteral("\r\n");
    flush();
    // The file is committed only when every write succeeded; otherwise it is not, and `error`
    // names the path.
    if (written && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Soubor %1 nelze zapsat.").arg(path);
    return false;
}
