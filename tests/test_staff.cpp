#include "staff/permissions.h"
#include "staff/pin_hash.h"
#include "staff/staff_admin.h"
#include "staff/staff_directory.h"
#include "store/audit_trail.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"
#include "text/user_error.h"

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
        // Percent off the list price, rounded up: 10.4 % is beyond a 10 % limit.
        QCOMPARE(staff::discountPercent(100, 90), 10);
        QCOMPARE(staff::discountPercent(100, 89.6), 11);
        QCOMPARE(staff::discountPercent(17.5, 15.75), 10); // exactly 10 % in floating point
        QCOMPARE(staff::discountPercent(100, 120), 0);
        QCOMPARE(staff::discountPercent(0, 5), 0);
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
        // Nor insert a person with a PIN of its own choosing.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 db.exec(QStringLiteral("INSERT INTO obsluha (jmeno, role, pin) "
                                                        "VALUES ('X', 'Vedoucí', '%1')")
                                             .arg(pin::hash(QStringLiteral("1111")))));
    }

    // The administration on the till's own user: the first administrator without
    // signing in (once), then only an allowed person sets PINs, each recorded
    // with who set it; a clear PIN never goes in; a badge is one person's.
    void administration()
    {
        DbSession db;
        db.open(testdb::settings());
        const audit::Source till{QStringLiteral("01"), QStringLiteral("777")};
        QVERIFY(staff::needsFirstAdministrator(db));
        const int petr =
            staff::savePerson(db, till, {0, QStringLiteral("Petr"), QStringLiteral("Vedoucí")},
                              QStringLiteral("4711"));
        QVERIFY(!staff::needsFirstAdministrator(db));
        // The first administrator's way is closed now.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            staff::savePerson(db, till, {0, QStringLiteral("Ota"), QStringLiteral("Vedoucí")},
                              QStringLiteral("1212")));
        QCOMPARE(count(db, QStringLiteral("FROM obsluha WHERE jmeno = 'Ota'")), 0); // rolled back

        audit::Source byPetr = till;
        byPetr.obsluha = petr;
        const int eva =
            staff::savePerson(db, byPetr, {0, QStringLiteral("Eva"), QStringLiteral("Pokladní")},
                              QStringLiteral("1234"));
        staff::setPin(db, byPetr, eva, QStringLiteral("5678"));
        QCOMPARE(staff::signIn(db, eva, QStringLiteral("5678"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::SignedIn);
        QCOMPARE(count(db, QStringLiteral("FROM udalosti WHERE druh = 'zmena_pinu' AND obsluha = "
                                          "%1 AND nazev = 'Eva'")
                               .arg(petr)),
                 2);

        // A cashier may not administer: the database refuses, the PIN stays.
        audit::Source byEva = till;
        byEva.obsluha = eva;
        QVERIFY_THROWS_EXCEPTION(DbError, staff::setPin(db, byEva, petr, QStringLiteral("0000")));
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("CALL obsluha_nastav_pin(%1, %2, '0000', '01', '777')")
                                 .arg(petr)
                                 .arg(eva)));
        QCOMPARE(staff::signIn(db, petr, QStringLiteral("4711"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::SignedIn);

        // PINs: 4 to 8 digits.
        for (const char *bad : {"123", "123456789", "12a4", ""})
            QVERIFY2(!staff::pinProblem(QLatin1String(bad)).isEmpty(), bad);
        QVERIFY(staff::pinProblem(QStringLiteral("00001234")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(UserError, staff::setPin(db, byPetr, eva, QStringLiteral("12")));

        // A badge is one person's.
        staff::setBadge(db, byPetr, eva, QStringLiteral("CARD-1"));
        QVERIFY_THROWS_EXCEPTION(UserError,
                                 staff::setBadge(db, byPetr, petr, QStringLiteral("CARD-1")));
        QCOMPARE(staff::signInByBadge(db, QStringLiteral("CARD-1")).person->id, eva);

        // Disabled: no sign-in, still listed for the administration.
        staff::savePerson(db, byPetr,
                          {eva, QStringLiteral("Eva"), QStringLiteral("Pokladní"), false});
        QCOMPARE(staff::signIn(db, eva, QStringLiteral("5678"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Unknown);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("CARD-1")).person);
        QCOMPARE(staff::allStaff(db).size(), 2);
        QVERIFY(!staff::allStaff(db).first().active); // Eva, by name

        // A role edited: cashiers may now delete all lines.
        const auto role = [&db](const QString &name) {
            for (const staff::Role &r : staff::allRoles(db))
                if (r.name == name)
                    return r;
            return staff::Role{};
        };
        staff::Role cashier = role(QStringLiteral("Pokladní"));
        cashier.decisions[Action::DeleteAllLines] = Decision::Allowed;
        cashier.maxDiscount = 15;
        staff::saveRole(db, byPetr, cashier);
        const staff::Role stored = role(QStringLiteral("Pokladní"));
        QCOMPARE(staff::decide(stored, Action::DeleteAllLines), Decision::Allowed);
        QCOMPARE(stored.maxDiscount, 15);
        QVERIFY(count(db, QStringLiteral("FROM udalosti WHERE druh = 'sprava_obsluhy' AND "
                                         "obsluha = %1")
                              .arg(petr)) >= 4);
    }
};

QTEST_GUILESS_MAIN(TestStaff)
#include "test_staff.moc"
