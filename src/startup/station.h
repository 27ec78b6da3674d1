#pragma once

#include "store/chain_server.h"

#include <QString>

class DbSession;
struct Config;

// The schema check's findings, written at start beside the program.
inline const QString kSchemaLogFile = QStringLiteral("databaze.log");

// The station values every window reads: workstation number, branch and the
// branch's company identification.
class Station
{
public:
    QString cisloPC = QStringLiteral("00");
    QString stredisko = QStringLiteral("777");
    QString ico;
    ChainServer chainServer; // the server's place in a chain, read at start

    // Takes `CisloPC` and `Stredisko` from the configuration.
    void reload(const Config &config);

    // `CisloPC` becomes part of table names, unquoted: only ASCII letters, digits
    // and the underscore, at most 50 of them.
    static bool isValidWorkstationNumber(const QString &cisloPC);
    // The Czech message shown when `CisloPC` is refused, or empty when it is fine.
    QString workstationNumberProblem() const;
    // `Stredisko` becomes part of the receipt numbers, read as a number: one to
    // three digits (the branch column's width).
    static bool isValidBranchCode(const QString &stredisko);
    // The Czech message shown when `Stredisko` is refused, or empty when it is fine.
    QString branchCodeProblem() const;

    // Sets `Ico` from the branch's row of `strediska` (empty when there is none).
    void readIco(DbSession &session);

    // The first steps of a receipt screen's start: takes the station values from
    // the configuration, refuses an unusable `CisloPC` or `Stredisko` (UserError),
    // opens the session on the configured server (DbError), takes the
    // workstation's lock and checks the shop's tables (UserError: another till
    // with this `CisloPC` runs; the tables would fail a sale; the server of a
    // chain holds another branch's data).
    void openSession(const Config &config, DbSession &session);

private:
    static void checkSchema(DbSession &session, const Config &config, bool staffAdmin);
    // Why this till may not sell on the chain's server it reached, or empty.
    QString chainServerProblem() const;
};
