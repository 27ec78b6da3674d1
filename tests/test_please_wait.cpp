/*
 * Checks the scoped wait indicator: constructing PleaseWait shows a frameless, always-on-top
 * window of fixed size, centred on the primary screen; setCaption changes the shown text; and the
 * band moves by itself. The second test leaves the scope by an exception and expects the window
 * gone.
 */
#include "widgets/please_wait_window.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QtTest>

class TestPleaseWait : public QObject
{
    Q_OBJECT
private slots:
    void looksAndStays();
    void closesAlsoOnError();
};

void TestPleaseWait::looksAndStays()
{
    PleaseWait wait(QStringLiteral("Účtenka - načítám číselníky"));
    PleaseWaitWindow *w = wait.window();
    QVERIFY(w->isVisible());
    QCOMPARE(w->size(), QSize(245, 65));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    QCOMPARE(w->caption(), QStringLiteral("Účtenka - načítám číselníky"));

    wait.setCaption(QStringLiteral("Účtenka - načítám EAN"));
    QCOMPARE(w->caption(), QStringLiteral("Účtenka - načítám EAN"));

    const int before = w->bandPosition();
    // QTRY keeps the event loop running while it polls, for up to 1000 ms, which gives the band
    // time to move.
    QTRY_VERIFY_WITH_TIMEOUT(w->bandPosition() != before, 1000);
}

void TestPleaseWait::closesAlsoOnError()
{
    QPointer<PleaseWaitWindow> window;
    try {
        PleaseWait wait(QStringLiteral("Storno účtenky - čekej"));
        window = wait.window();
        QVERIFY(window);
        throw std::runtime_error("server gone");
    } catch (const std::runtime_error &) {
    }
    // QPointer turns null once the window object is deleted, so this proves that destroying
    // PleaseWait during unwinding deleted its window.
    QVERIFY(window.isNull());
}

QTEST_MAIN(TestPleaseWait)
#include "test_please_wait.moc"
