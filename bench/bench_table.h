#pragma once

// What the benchmark programs share: their command line, the workstation they log
// in as, timing and the table they print.

#include "startup/config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

struct Settings
{
    int port = 3327;
    QString hosts = QStringLiteral("127.0.0.1"); // several: the nodes of a cluster
    QString label;
    int repeat = 0;
};

// --port, --label and --repeat (at least `minRepeat`); `parser` may carry more options.
inline Settings parseSettings(QCommandLineParser &parser, const QCoreApplication &app,
                              int defaultRepeat, int minRepeat)
{
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Database port."), QStringLiteral("n"),
                      QStringLiteral("3327")});
    parser.addOption({QStringLiteral("hosts"),
                      QStringLiteral("Database servers, comma-separated (a cluster's nodes)."),
                      QStringLiteral("list"), QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("label"), QStringLiteral("Size label."),
                      QStringLiteral("text"), QStringLiteral("db")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("Runs per figure."),
                      QStringLiteral("n"), QString::number(defaultRepeat)});
    parser.process(app);
    Settings s;
    s.port = parser.value(QStringLiteral("port")).toInt();
    s.hosts = parser.value(QStringLiteral("hosts"));
    s.label = parser.value(QStringLiteral("label"));
    s.repeat = std::max(minRepeat, parser.value(QStringLiteral("repeat")).toInt());
    return s;
}

// The benchmark server's program user at a workstation of a branch. On a cluster
// workstation `node` begins on that node (counted round the list).
inline Config configFor(const Settings &s, const QString &cisloPC, const QString &stredisko,
                        int node = 0)
{
    Config c;
    QStringList hosts = s.hosts.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::rotate(hosts.begin(), hosts.begin() + node % std::max<qsizetype>(1, hosts.size()),
                hosts.end());
    c.ip = hosts.join(QLatin1Char(','));
    c.sqlPort = s.port;
    c.user = QStringLiteral("kasa");
    c.password = QStringLiteral("kasa");
    c.cisloPC = cisloPC;
    c.stredisko = stredisko;
    return c;
}

inline double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Milliseconds of each of `n` runs of `run`.
inline std::vector<double> times(int n, const std::function<void()> &run)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        out.push_back(msSince(t));
    }
    return out;
}

// The process's peak resident memory so far.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One line of the table: the median of the runs, the fastest beside it.
inline void row(const Settings &s, const QString &figure, const std::vector<double> &ms,
                const QString &note = QString())
{
    std::printf("%-8s %-52s %10.2f ms  (floor of the run %8.2f ms)  %s\n", qPrintable(s.label),
                qPrintable(figure), median(ms),
                ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()), qPrintable(note));
    std::fflush(stdout);
}

} // namespace bench
