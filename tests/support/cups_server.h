#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// A CUPS server of the test's own: its configuration, spool and logs in a
// temporary folder, listening on a loopback port; the system's queues are never
// touched. CUPS_SERVER points the test process (and its libcups) at it.
class CupsServer
{
public:
    explicit CupsServer(int port) : m_port(port)
    {
        const QString d = m_dir.path();
        for (const char *sub : {"spool", "cache", "state", "tmp", "log"})
            QDir(d).mkpath(QLatin1String(sub));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nLogLevel info\nWebInterface No\nBrowsing Off\n"
                             "DefaultAuthType None\nJobRetryInterval 1\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                             "    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(port));
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                             "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
                  .arg(d));
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port).toUtf8());
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(QStringLiteral("cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"),
                       d + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                       d + QStringLiteral("/cups-files.conf")});
        QElapsedTimer clock;
        clock.start();
        while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, false)
                    .contains(QLatin1String("is running"))) {
            if (clock.elapsed() > 20000 || m_cupsd.state() == QProcess::NotRunning)
                qFatal("cupsd did not start: %s", m_cupsd.readAll().constData());
            QThread::msleep(100);
        }
        // A server left by a test that crashed would answer instead.
        QThread::msleep(200);
        if (m_cupsd.state() == QProcess::NotRunning)
            qFatal("cupsd ended: %s", m_cupsd.readAll().constData());
    }
    ~CupsServer()
    {
        m_cupsd.terminate();
        m_cupsd.waitForFinished(10000);
    }

    // A raw queue to a printer on a loopback port.
    void addQueue(const QString &name, int printerPort)
    {
        run(QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("socket://127.0.0.1:%1").arg(printerPort), QStringLiteral("-m"),
             QStringLiteral("raw")});
    }
    // A CUPS command (cupsreject, cupsenable, lpstat ...) on this server.
    QString run(const QString &program, const QStringList &args, bool mustSucceed = true)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(30000);
        const QString out = QString::fromUtf8(p.readAll());
        if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            qFatal("%s failed: %s", qPrintable(program), qPrintable(out));
        return out;
    }
    // Jobs not yet completed, cancelled or aborted.
    QString openJobs() { return run(QStringLiteral("lpstat"), {QStringLiteral("-o")}, false); }

private:
    void write(const QString &name, const QString &text)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(name));
    }

    QTemporaryDir m_dir;
    int m_port;
    QProcess m_cupsd;
};

// A network printer on a loopback port that keeps every job it receives as a
// file; what a PDF job said is read back with pdftotext.
class PrinterListener
{
public:
    explicit PrinterListener(int port) : m_port(port) {}
    ~PrinterListener() { stop(); }

    // Takes every byte, then keeps the connection `holdSeconds` before it closes it,
    // as a printer that ends a job only once it has printed it.
    void start(int holdSeconds = 0)
    {
        m_socat = std::make_unique<QProcess>();
        m_socat->setProcessChannelMode(QProcess::MergedChannels);
        m_socat->start(QStringLiteral("socat"),
                       {QStringLiteral("-t"), QString::number(holdSeconds + 1),
                        QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,fork,reuseaddr").arg(m_port),
                        QStringLiteral("SYSTEM:cat > %1/$(date +%s%N).prn; sleep %2")
                            .arg(m_jobs.path())
                            .arg(holdSeconds)});
        m_socat->waitForStarted();
        // Listening once a connection is taken.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QProcess probe;
            probe.start(QStringLiteral("bash"),
                        {QStringLiteral("-c"),
                         QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1").arg(m_port)});
            probe.waitForFinished();
            // Another listener (left by a test that crashed) would take the jobs.
            if (m_socat->state() == QProcess::NotRunning)
                qFatal("the printer listener on port %d ended: %s", m_port,
                       m_socat->readAll().constData());
            if (probe.exitCode() == 0)
                break;
            if (clock.elapsed() > 10000)
                qFatal("the printer listener did not start");
            QThread::msleep(50);
        }
    }
    void stop()
    {
        if (!m_socat)
            return;
        m_socat->terminate();
        m_socat->waitForFinished(5000);
        m_socat.reset();
    }
    // The text of every job received so far, one entry per job (the start's probe
    // left an empty file).
    QStringList jobs() const
    {
        QStringList texts;
        for (const QString &file : QDir(m_jobs.path()).entryList(QDir::Files, QDir::Name)) {
            if (QFileInfo(m_jobs.filePath(file)).size() == 0)
                continue;
            QProcess p;
            p.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), m_jobs.filePath(file), QStringLiteral("-")});
            p.waitForFinished(30000);
            texts << QString::fromUtf8(p.readAllStandardOutput());
        }
        return texts;
    }

private:
    int m_port;
    QTemporaryDir m_jobs;
    std::unique_ptr<QProcess> m_socat;
};
