#pragma once

#include <QSqlRecord>
#include <QString>

class DbSession;
struct st_mysql;
struct st_mysql_res;

// A query's rows fetched from the server one at a time as they are read, not
// stored by the client first: a data set of any size takes the memory of a row.
// The rows come as the session's queries give them: the same field names, types
// and tables, decimals as their exact text. Until the last row is read (or the
// reader is gone) the connection serves nothing else: for a connection of its own.
class StreamedRows
{
public:
    // Runs the statement (written to the trace file "a.txt" first). Throws DbError.
    StreamedRows(DbSession &session, const QString &statement);
    ~StreamedRows();
    StreamedRows(const StreamedRows &) = delete;
    StreamedRows &operator=(const StreamedRows &) = delete;

    // The next row; false after the last. Throws DbError when reading fails (the
    // statement killed, the connection lost).
    bool next(QSqlRecord &row);
    // Runs the statement again, from its first row.
    void restart();

private:
    void start();
    void finish();
    [[noreturn]] void fail();

    DbSession &m_session;
    QString m_statement;
    st_mysql *m_mysql = nullptr;
    st_mysql_res *m_result = nullptr;
    QSqlRecord m_fields; // names, types and tables; no values
};
