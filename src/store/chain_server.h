#pragma once

#include <QString>
#include <QStringList>

class DbSession;

// This server's place in a chain of servers (the table retezec_server, written by
// the chain's set-up and never replicated): the branches whose tills sell on it.
// Their stock and their payments' registration are this server's to write; every
// other branch's rows came from another server and stay as that server wrote them.
// A shop's single server (an empty table, or a database without it) owns all.
struct ChainServer
{
    enum Role { Single, Centre, Branch };
    Role role = Single;
    QStringList branches; // the own branches' codes; none for a single server

    // SQL: the row's branch code in `column` is one of this server's.
    QString ownRows(const QString &column) const;
    // Staff, roles and badges are the centre's: a branch's server gets them.
    bool administersStaff() const { return role != Branch; }
};

ChainServer readChainServer(DbSession &session);

// Why the till cannot change staff or roles here, for the cashier.
QString staffAtCentreText();
