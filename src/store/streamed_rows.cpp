/*
 * Runs one statement directly through the MariaDB client on the session's own connection and hands
 * back its rows one at a time, unbuffered (mysql_use_result), instead of loading them all. The
 * constructor takes the native handle out of Qt's driver and starts the query. next turns each row
 * into a QSqlRecord typed as Qt's driver would type it, but keeps decimals as exact text. finish
 * frees the result once the rows run out, and the destructor calls it too; restart frees it and
 * runs the statement again. Errors become DbError exceptions with the server's message and number.
 */
#include "store/streamed_rows.h"

#include "store/db_error.h"
#include "store/db_session.h"
#include "store/trace_file.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

#include <mysql.h>

namespace {

// The type Qt's MariaDB driver gives a column of this type.
QMetaType fieldType(const MYSQL_FIELD &f)
{
    // The unsigned flag picks the unsigned Qt type of the same width.
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return QMetaType(isUnsigned ? QMetaType::UInt : QMetaType::Int);
    case MYSQL_TYPE_LONGLONG:
        return QMetaType(isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong);
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // The field reports Double, yet value() hands back the server's text, so no digits are
        // lost to binary floating point.
        return QMetaType(QMetaType::Double);
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QMetaType(QMetaType::QDate);
    case MYSQL_TYPE_TIME: // may pass 24 hours: text
        return QMetaType(QMetaType::QString);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType(QMetaType::QDateTime);
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        // Only binary-flagged columns of character set 63 come back as bytes; every other string
        // or blob is decoded as UTF-8 text.
        return QMetaType((f.flags & BINARY_FLAG) && f.charsetnr == 63 ? QMetaType::QByteArray
                                                                      : QMetaType::QString);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A value as Qt's MariaDB driver gives it with exact decimals.
QVariant value(const QMetaType &type, const char *data, unsigned long length)
{
    // The server sends every value as text. Numbers are parsed from it, and text that does not
    // parse gives 0.
    if (type.id() == QMetaType::QByteArray)
        return QByteArray(data, qsizetype(length));
    QString text = QString::fromUtf8(data, qsizetype(length));
    switch (type.id()) {
    case QMetaType::Int:
        return text.toInt();
    case QMetaType::UInt:
        return text.toUInt();
    case QMetaType::LongLong:
        return text.toLongLong();
    case QMetaType::ULongLong:
        return text.toULongLong();
    case QMetaType::QDate:
        return text.isEmpty() ? QVariant(QDate()) : QVariant(QDate::fromString(text, Qt::ISODate));
    case QMetaType::QDateTime:
        if (text.isEmpty())
            return QDateTime();
        // The server separates date and time with a space; it is turned into 'T' so that
        // Qt::ISODate accepts it.
        if (text.size() > 10 && text.at(10).isSpace())
            text[10] = QLatin1Char('T');
        return QDateTime::fromString(text, Qt::ISODate);
    default: // strings, and decimals as their exact text
        return text;
    }
}

} // namespace

// Throws DbError at once if the driver's handle is not a MariaDB connection or is null, before
// anything is sent; start may throw as well.
StreamedRows::StreamedRows(DbSession &session, const QString &statement)
    : m_session(session), m_statement(statement)
{
    writeTrace(Trace::A, statement);
    const QVariant handle = session.database().driver()->handle();
    // The driver's handle names its type as the client library spells it.
    if (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0)
        m_mysql = *static_cast<MYSQL *const *>(handle.constData());
    if (!m_mysql)
        throw DbError(QStringLiteral("Spojení s databází není otevřené."), 2006, statement);
    start();
}

StreamedRows::~StreamedRows()
{
    finish();
}

// Only statements that return a result set get past this: for any other, mysql_use_result returns
// null and fail() throws. The field list is built once per run and is the template for every row.
void StreamedRows::start()
{
    const QByteArray text = m_statement.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        fail();
    m_result = mysql_use_result(m_mysql);
    if (!m_result)
        fail();
    m_fields = QSqlRecord();
    const unsigned count = mysql_num_fields(m_result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(m_result);
    for (unsigned i = 0; i < count; ++i) {
        QSqlField field(QString::fromUtf8(fields[i].name), fieldType(fields[i]),
                        QString::fromUtf8(fields[i].table));
        m_fields.append(field);
    }
}

void StreamedRows::finish()
{
    // What is left of the rows is read and dropped: the connection is free again.
    if (m_result)
        mysql_free_result(m_result);
    m_result = nullptr;
}

// The error is copied from the connection before finish() touches it, and thrown afterwards, so
// the result is already freed when the caller catches it.
void StreamedRows::fail()
{
    const DbError error(QString::fromUtf8(mysql_error(m_mysql)), int(mysql_errno(m_mysql)),
                        m_statement);
    finish();
    throw error;
}

// Returns false once the rows are exhausted, and on every later call until restart.
bool StreamedRows::next(QSqlRecord &row)
{
    if (!m_result)
        return false;
    const MYSQL_ROW data = mysql_fetch_row(m_result);
    if (!data) {
        // mysql_fetch_row returns null both at the end and on a failure; only a non-zero error
        // number tells them apart.
        if (mysql_errno(m_mysql) != 0)
            fail();
        finish();
        return false;
    }
    const unsigned long *lengths = mysql_fetch_lengths(m_result);
    // Starting from the empty template resets every value, so a NULL column (null data pointer)
    // stays null rather than keeping the previous row's value.
    row = m_fields;
    for (int i = 0; i < row.count(); ++i) {
        if (data[i])
            row.setValue(i, value(m_fields.field(i).metaType(), data[i], lengths[i]));
    }
    return true;
}

// Drops any unread rows first; the statement is traced again and sent anew.
void StreamedRows::restart()
{
    finish();
    writeTrace(Trace::A, m_statement);
    start();
}
