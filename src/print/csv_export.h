#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>

#include <functional>

class ReportRows;

// A report's data set as a CSV file a Czech spreadsheet opens as it is:
// semicolons between fields, decimal comma, a header line of column names.
enum class CsvEncoding { Utf8WithBom, Windows1250 };

QByteArray csvText(const QList<QSqlRecord> &rows, CsvEncoding encoding);
// Writes the rows to a file as they are read, so that a data set of any size
// takes little memory. The file appears only when complete: nothing is left when
// writing fails (false, `error`) or `progress`, told the rows so far, stops it.
bool writeCsv(ReportRows &rows, const QString &path, CsvEncoding encoding, QString *error = nullptr,
              const std::function<bool(qint64 rows)> &progress = {});
