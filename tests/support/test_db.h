#pragma once

#include "startup/config.h"
#include "store/db_session.h"

#include <QString>
#include <QStringList>

// The throwaway MariaDB that the test run starts (see tests/CMakeLists.txt).
namespace testdb {

// Login of the program's user on the test server (or on the nodes of a cluster
// named by PRODEJ_DB_HOSTS).
ConnectionSettings settings();
// The settings of a workstation of the branch, logging in as settings() does.
Config config(const QString &cisloPC, const QString &stredisko = QStringLiteral("777"));
// Drops and recreates the shop's databases from db/schema.sql, empty.
void reset();
// Runs SQL as the server's root on its socket, outside any session under test.
void rootSql(const QString &sql);
// scripts/cluster.sh with `args` (kill N, join N ...) on the cluster under test.
void cluster(const QStringList &args);
// scripts/chain.sh with `args` (cut 777, join 777, client centre ...) on the chain
// under test, `input` on its standard input; what it printed.
QString chain(const QStringList &args, const QByteArray &input = {});

} // namespace testdb
