#include "staff/permissions.h"
#include "staff/pin_hash.h"
#include "staff/staff_directory.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"

#include <QtTest>

using staff::Action;
using staff::Decision;

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Decision)

// Staff: the roles' rights, an approval for one action, PINs kept only as hashes,
// sign-in by PIN and badge, and the lock after five wrong PINs on any till.
class TestStaff : public QObject
{
    Q_OBJECT

private:
    static constexpr auto A = Decision::Allowed;
    static constexpr auto S = Decision::NeedsApproval;
    static constexpr auto N = Decision::Refused;

    static int count(DbSession &db, const QString &fromWhere)
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) ") + fromWhere).toInt();
    }

private slots:
    void init()
    {
        testdb::reset();
        DbSession db;
        db.open(testdb::settings());
        staff::ensureDefaultRoles(db);
    }

    // Every action for each shipped role, as stored and read back.
    void rolesDecide_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Decision>("pokladni");
        QTest::addColumn<Decision>("cisnik");
        QTest::addColumn<Decision>("vedouci");
        const struct
        {
            const char *name;
            Action action;
            Decision p, c, v;
        } table[] = {
            {"delete a line", Action::DeleteLine, A, A, A},
            {"delete all lines", Action::DeleteAllLines, S, S, A},
            {"delete a line the kitchen has", Action::DeleteSentLine, N, S, A},
            {"price change", Action::PriceChange, A, S, A},
            {"correction", Action::Correction, S, N, A},
            {"refund", Action::Refund, S, S, A},
            {"drawer without a sale", Action::DrawerOpen, S, N, A},
            {"X report", Action::XReport, A, A, A},
            {"daily close", Action::DayClose, S, N, A},
            {"takings reports", Action::TakingsReports, S, N, A},
            {"reprint", Action::Reprint, A, A, A},
            {"product list", Action::ProductList, A, A, A},
            {"terminal notes", Action::TerminalNotes, A, N, A},
            {"moving lines", Action::MoveLines, N, A, A},
            {"another waiter's order", Action::TakeOverOrder, N, S, A},
            {"staff administration", Action::StaffAdmin, N, N, A},
        };
        QCOMPARE(int(std::size(table)), staff::actions().size());
        for (const auto &row : table)
            QTest::newRow(row.name) << row.action << row.p << row.c << row.v;
    }
    void rolesDecide()
    {
        QFETCH(Action, action);
        QFETCH(Decision, pokladni);
        QFETCH(Decision, cisnik);
        QFETCH(Decision, vedouci);
        DbSession db;
        db.open(testdb::settings());
        QMap<QString, staff::Role> roles;
        QSqlQuery q = db.query(QStringLiteral("SELECT role, prava, max_sleva FROM obsluha_role"));
        while (q.next()) {
            roles.insert(q.value(0).toString(),
                         staff::Role::fromText(q.value(0).toString(), q.value(1).toString(),
                                               q.value(2).toInt()));
        }
        QCOMPARE(roles.size(), 3);
        QCOMPARE(staff::decide(roles.value(QStringLiteral("Pokladní")), action), pokladni);
        QCOMPARE(staff::decide(roles.value(QStringLiteral("Číšník")), action), cisnik);
        QCOMPARE(staff::decide(roles.value(QStringLiteral("Vedoucí")), action), vedouci);
    }

    // A price change alone up to the role's discount, beyond it with approval.
    void discountLimits()
    {
        const auto roles = staff::defaultRoles();
        const staff::Role &cashier = roles[0];
        QCOMPARE(staff::decide(cashier, Action::PriceChange, 10), A);
        QCOMPARE(staff::decide(cashier, Action::PriceChange, 11), S);
        QCOMPARE(staff::decide(roles[2], Action::PriceChange, 100), A);
        QCOMPARE(staff::decide(roles[1], Action::PriceChange, 0), S);
    }

    // An approval covers the one action it was given for, once; whatever comes
    // next uses it up.
    void approvalCoversOneAction()
    {
        staff::Approval approval;
        approval.grant(Action::Refund, 7);
        QCOMPARE(approval.take(Action::Refund), std::optional<int>(7));
        QCOMPARE(approval.take(Action::Refund), std::nullopt);

        approval.grant(Action::Refund, 7);
        QCOMPARE(approval.take(Action::DrawerOpen), std::nullopt);
        QCOMPARE(approval.take(Action::Refund), std::nullopt);
    }

    void pinsAreSaltedHashes()
    {
        const QString a = pin::hash(QStringLiteral("4711"));
        const QString b = pin::hash(QStringLiteral("4711"));
        QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(a != b);
        QVERIFY(!a.contains(QLatin1String("4711")));
        QVERIFY(pin::verify(QStringLiteral("4711"), a));
        QVERIFY(pin::verify(QStringLiteral("4711"), b));
        QVERIFY(!pin::verify(QStringLiteral("4712"), a));
        QVERIFY(!pin::verify(QStringLiteral("4711"), QString()));
        QString typed = QStringLiteral("4711");
        pin::wipe(typed);
        QVERIFY(typed.isEmpty());
    }

    void signInByPinAndBadge()
    {
        const int eva = addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"),
                                  QStringLiteral("1234"), QStringLiteral("BADGE-77"));
        addPerson(QStringLiteral("Jan"), QStringLiteral("Číšník"), QStringLiteral("9999"));
        DbSession db;
        db.open(testdb::settings());
        const auto people = staff::activeStaff(db);
        QCOMPARE(people.size(), 2);
        QCOMPARE(people[0].name, QStringLiteral("Eva"));

        const staff::SignIn in = staff::signIn(db, eva, QStringLiteral("1234"),
                                               QStringLiteral("01"), QStringLiteral("777"));
        QCOMPARE(in.result, staff::SignIn::Result::SignedIn);
        QCOMPARE(in.person->role.name, QStringLiteral("Pokladní"));
        QCOMPARE(staff::decide(in.person->role, Action::DrawerOpen), S);
        const staff::SignIn badge = staff::signInByBadge(db, QStringLiteral(" BADGE-77 "));
        QCOMPARE(badge.person ? badge.person->id : 0, eva);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("BADGE-78")).person);

        // Disabled: neither PIN nor badge.
        testdb::rootSql(
            QStringLiteral("UPDATE prodej.obsluha SET aktivni = 'N' WHERE id = %1").arg(eva));
        QCOMPARE(staff::signIn(db, eva, QStringLiteral("1234"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Unknown);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("BADGE-77")).person);
    }

    // Five wrong PINs in a row on two tills lock the person on both, the right PIN
    // included, and each is in the audit trail; once the lock is over, the right
    // PIN signs in and the count starts again.
    void fiveWrongPinsLockOnEveryTill()
    {
        const int eva =
            addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));
        DbSession first, second;
        first.open(testdb::settings());
        second.open(testdb::settings());
        const auto wrong = [&](DbSession &till, const QString &pc) {
            return staff::signIn(till, eva, QStringLiteral("0000"), pc, QStringLiteral("777"));
        };
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(wrong(first, QStringLiteral("01")).wrongInRow, i);
        QCOMPARE(wrong(second, QStringLiteral("02")).wrongInRow, 4);
        const staff::SignIn fifth = wrong(first, QStringLiteral("01"));
        QCOMPARE(fifth.result, staff::SignIn::Result::Locked);
        QVERIFY(fifth.lockedUntil > QDateTime::currentDateTime().addSecs(4 * 60));
        QCOMPARE(staff::signIn(second, eva, QStringLiteral("1234"), QStringLiteral("02"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Locked);
        QCOMPARE(count(first, QStringLiteral("FROM udalosti WHERE druh = 'spatny_pin' AND "
                                             "obsluha = %1")
                                  .arg(eva)),
                 4);
        QCOMPARE(count(first, QStringLiteral("FROM udalosti WHERE druh = 'zamceni_obsluhy' AND "
                                             "obsluha = %1 AND cislopc = '01'")
                                  .arg(eva)),
                 1);

        testdb::rootSql(QStringLiteral("UPDATE prodej.obsluha SET zamceno_do = NOW() - INTERVAL 1 "
                                       "SECOND WHERE id = %1")
                            .arg(eva));
        QCOMPARE(wrong(second, QStringLiteral("02")).wrongInRow, 1);
        QCOMPARE(staff::signIn(second, eva, QStringLiteral("1234"), QStringLiteral("02"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::SignedIn);
        QCOMPARE(first.scalar(QStringLiteral("SELECT spatne_pokusy FROM obsluha")).toInt(), 0);
    }

    // The till's database user reads the hashes but cannot write a PIN.
    void tillCannotWritePins()
    {
        const int eva =
            addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));
        DbSession db;
        db.open(testdb::settings());
        QVERIFY(db.scalar(QStringLiteral("SELECT pin FROM obsluha"))
                    .toString()
                    .startsWith(QLatin1String("$argon2id$")));
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("UPDATE obsluha SET pin = '' WHERE id = %1").arg(eva)));
    }
};

QTEST_GUILESS_MAIN(TestStaff)
#include "test_staff.moc"
