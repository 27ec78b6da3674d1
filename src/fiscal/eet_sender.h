#pragma once

#include "fiscal/eet_answer.h"
#include "fiscal/eet_message.h"
#include "fiscal/eet_settings.h"
#include "store/db_session.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

class EetSigner;
class QNetworkAccessManager;
class QNetworkReply;

struct EetSenderOptions
{
    // How long a sender holds a record it sends; another takes it over after that
    // (a till that died). Always longer than a reply may take.
    int leaseSeconds = 60;
    int firstPauseMs = 5000;     // after a temporary failure, doubling ...
    int longestPauseMs = 300000; // ... up to this
    int pollMs = 10000;          // looks for records of other tills and for due ones
};

// Sends the waiting registrations of its taxpayer, oldest first, one at a time,
// on a database connection of its own: claims a record (a lease in the database,
// so that across tills and cluster nodes one sender has it), signs and posts it,
// stores the answer. A temporary failure pauses the sender (growing pauses); so
// does a technical error (code 8) for its first few answers. An answer is taken
// only when it names the message sent (a confirmation only with the
// administration's signature, where the settings name its authority); else the
// payment waits. The whole exchange ends within the reply's time. A critical error
// is kept and not sent again until a person asks, or until the settings of the
// till whose record it is change (whichever till's sender was refused): then that
// till's sender sends it once more. A production till without the answers'
// authority sends nothing.
// At start, the till's records no service can have registered (refused, or never
// sent live) take the till's identification (EIČ, premises, till) if it was corrected.
// Lives in the thread that calls start().
class EetSender : public QObject
{
    Q_OBJECT
public:
    EetSender(EetSettings settings, std::shared_ptr<const EetSigner> signer,
              ConnectionSettings database, EetSenderOptions options = {});
    ~EetSender() override;

    QString holder() const { return m_holder; }

public slots:
    void start();
    // A payment was committed: it is tried at once (also while the waiting ones
    // pause), as at the counter.
    void wake();
    // Releases a record being sent (its attempt counts) and stops.
    void stop();

signals:
    // A record was answered or failed (the screens refresh).
    void progressed();
    // Nothing waits, or a temporary failure pauses the sending (the tool that
    // sends once ends on it).
    void idle();

private:
    struct Claimed
    {
        qint64 id = 0;
        eet::Payment payment;
        // A message of it went out live before (not in verification mode, which
        // registers nothing): this one is a repeated sending.
        bool sentLive = false;
        int technicalErrors = 0; // code-8 answers to it so far
        QString uuid;
    };
    struct Outcome
    {
        enum Kind { Confirmed, Temporary, Critical, Verified };
        Kind kind = Temporary;
        bool notSent = false; // refused here, before it went out
        eet::Answer answer;
        QString text;
        QString transaction;
    };

    void sendNext();
    void identifyOwnRecords();
    // The oldest waiting record, claimed; or none, with how long until one may be
    // due (held by another sender, pausing), or -1 when nothing waits at all.
    std::optional<Claimed> claimNext(qint64 &dueInMs, bool fresh);
    void post(const Claimed &record);
    Outcome judge(const Claimed &record, QNetworkReply *reply) const;
    void finish(const Claimed &record, const Outcome &outcome);
    void release(qint64 id);
    void schedule(int ms);

    EetSettings m_settings;
    std::shared_ptr<const EetSigner> m_signer;
    ConnectionSettings m_database;
    EetSenderOptions m_options;
    QString m_holder;
    QString m_fingerprint;
    QString m_blocked;                           // why nothing may be sent, once at start
    QString m_ownRows = QStringLiteral("1 = 0"); // the records this server sends, once read
    std::unique_ptr<DbSession> m_session;
    QNetworkAccessManager *m_network = nullptr; // child
    QPointer<QNetworkReply> m_reply;
    QTimer *m_timer = nullptr; // child
    int m_pauseMs = 0;
    bool m_fresh = false; // a payment was committed: try it first
    bool m_identified = false;
    bool m_stopped = false;
};

// A sender in a thread of its own, for a till's run.
class EetSenderThread : public QObject
{
    Q_OBJECT
public:
    EetSenderThread(EetSettings settings, std::shared_ptr<const EetSigner> signer,
                    ConnectionSettings database, EetSenderOptions options = {});
    ~EetSenderThread() override;
    void wake();

signals:
    void progressed();

private:
    QThread m_thread;
    EetSender *m_sender; // lives in m_thread, deleted there
};
