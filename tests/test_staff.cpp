#include "staff/gate.h"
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
    static inline const QString kPc = QStringLiteral("01");
    static inline const QString kBranch = QStringLiteral("777");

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
        // No list price (a terminal note's line, a product priced 0): the largest.
        QCOMPARE(staff::discountPercent(0, 5), 100);
        QCOMPARE(staff::discountPercent(0, -500), 100);
        QCOMPARE(staff::discountPercent(100, -1), 101);
    }

    // The gate: the role decides; beyond it an approval by someone else who is
    // allowed, recorded once, in force exactly while its action runs.
    void gateDecides_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("discount");
        QTest::addColumn<QString>("approver"); // who signs in when asked ("": nobody)
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("grantedBy"); // -1 refused, 0 by the role, else the approver
        QTest::newRow("allowed") << QStringLiteral("Pokladní") << Action::XReport << 0
                                 << QStringLiteral("") << false << 0;
        QTest::newRow("refused") << QStringLiteral("Pokladní") << Action::StaffAdmin << 0
                                 << QStringLiteral("Vedoucí") << false << -1;
        QTest::newRow("approved") << QStringLiteral("Pokladní") << Action::Refund << 0
                                  << QStringLiteral("Vedoucí") << true << 2;
        QTest::newRow("not approved") << QStringLiteral("Pokladní") << Action::Refund << 0
                                      << QStringLiteral("") << true << -1;
        QTest::newRow("approver without the right") << QStringLiteral("Pokladní") << Action::Refund
                                                    << 0 << QStringLiteral("Číšník") << true << -1;
        QTest::newRow("the asker approving herself") << QStringLiteral("Pokladní") << Action::Refund
                                                     << 0 << QStringLiteral("self") << true << -1;
        QTest::newRow("discount within the limit")
            << QStringLiteral("Pokladní") << Action::PriceChange << 10 << QStringLiteral("")
            << false << 0;
        QTest::newRow("discount beyond it") << QStringLiteral("Pokladní") << Action::PriceChange
                                            << 11 << QStringLiteral("Vedoucí") << true << 2;
    }
    void gateDecides()
    {
        QFETCH(QString, role);
        QFETCH(Action, action);
        QFETCH(int, discount);
        QFETCH(QString, approver);
        QFETCH(bool, asked);
        QFETCH(int, grantedBy);
        const auto roles = staff::defaultRoles();
        const auto roleNamed = [&roles](const QString &name) {
            for (const staff::Role &r : roles)
                if (r.name == name)
                    return r;
            return staff::Role{};
        };
        const staff::Person asker{1, QStringLiteral("Eva"), roleNamed(role)};
        staff::Gate gate;
        gate.setEnabled(true);
        gate.setPerson(asker);
        int questions = 0, refusals = 0;
        QStringList records;
        gate.setPrompts(
            [&](const QString &, const staff::Person &who) -> std::optional<staff::Person> {
                ++questions;
                [&] { QCOMPARE(who.id, asker.id); }();
                if (approver.isEmpty())
                    return std::nullopt;
                if (approver == QLatin1String("self"))
                    return asker;
                return staff::Person{2, approver, roleNamed(approver)};
            },
            [&](const QString &) { ++refusals; });
        gate.setRecorder([&](const QString &what) {
            records << QStringLiteral("%1 by %2").arg(what).arg(gate.approver());
        });
        {
            const staff::Gate::Permit permit = gate.ask(action, discount);
            QCOMPARE(bool(permit), grantedBy >= 0);
            QCOMPARE(permit.approver(), std::max(grantedBy, 0));
            QCOMPARE(gate.approver(), std::max(grantedBy, 0));
        }
        QCOMPARE(gate.approver(), 0); // the approval ended with its action
        QCOMPARE(questions, asked ? 1 : 0);
        QCOMPARE(records.size(), grantedBy > 0 ? 1 : 0);
        if (grantedBy > 0)
            QCOMPARE(records.first(),
                     staff::actionText(action, discount) + QStringLiteral(" by 2"));
        // Told why, except when the approval dialog was simply left.
        QCOMPARE(refusals, grantedBy < 0 && !(asked && approver.isEmpty()) ? 1 : 0);
    }

    // An action approved inside another (the close inside the X report) has its
    // own approver; the outer one's comes back after it, and nothing outlives
    // both. Without staff sign-in nothing is asked.
    void gateNestsAndEnds()
    {
        const auto roles = staff::defaultRoles();
        staff::Gate gate;
        gate.setEnabled(true);
        gate.setPerson(staff::Person{1, QStringLiteral("Eva"), roles[0]});
        int approverId = 7;
        gate.setPrompts(
            [&](const QString &, const staff::Person &) {
                return std::optional<staff::Person>(
                    staff::Person{approverId, QStringLiteral("Petr"), roles[2]});
            },
            {});
        {
            staff::Gate::Permit outer = gate.ask(Action::TakingsReports);
            QCOMPARE(gate.approver(), 7);
            {
                const staff::Gate::Permit inner = gate.ask(Action::XReport); // allowed alone
                QCOMPARE(gate.approver(), 0);
            }
            QCOMPARE(gate.approver(), 7);
            approverId = 8;
            staff::Gate::Permit moved = std::move(outer);
            QVERIFY(!outer);
            outer = gate.ask(Action::DayClose);
            QCOMPARE(gate.approver(), 8);
        }
        QCOMPARE(gate.approver(), 0);
        gate.setEnabled(false);
        gate.setPrompts({}, {});
        QVERIFY(gate.ask(Action::StaffAdmin));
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
        const staff::SignIn badge =
            staff::signInByBadge(db, QStringLiteral(" BADGE-77 "), kPc, kBranch);
        QCOMPARE(badge.person ? badge.person->id : 0, eva);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("BADGE-78"), kPc, kBranch).person);

        // Disabled: neither PIN nor badge.
        testdb::rootSql(
            QStringLiteral("UPDATE prodej.obsluha SET aktivni = 'N' WHERE id = %1").arg(eva));
        QCOMPARE(staff::signIn(db, eva, QStringLiteral("1234"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Unknown);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("BADGE-77"), kPc, kBranch).person);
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

    // Unknown badges count like wrong PINs, per branch and on every till of it:
    // the fifth locks sign-in by badge there, the right badge included; a known
    // badge between them does not start the count again, a quarter of an hour
    // without one does; a badge does not pass the lock that wrong PINs put on its
    // person. A badge typed (or a PIN typed with no name chosen) never reaches the
    // server in any form.
    void badgesCountAndHonourLocks()
    {
        const int eva = addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"),
                                  QStringLiteral("1234"), QStringLiteral("BADGE-77"));
        DbSession first, second;
        first.open(testdb::settings());
        second.open(testdb::settings());
        // The server's own record of every statement it was sent.
        QFile::remove(qEnvironmentVariable("PRODEJ_DB_DIR") + QStringLiteral("/data/badges.log"));
        testdb::rootSql(
            QStringLiteral("SET GLOBAL general_log_file = 'badges.log'; "
                           "SET GLOBAL log_output = 'FILE'; SET GLOBAL general_log = 1"));
        const auto stopLog =
            qScopeGuard([] { testdb::rootSql(QStringLiteral("SET GLOBAL general_log = 0")); });
        const auto badge = [&](DbSession &till, const QString &code) {
            return staff::signInByBadge(till, code, kPc, kBranch);
        };
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(badge(i % 2 ? first : second, QStringLiteral("48151%1").arg(i)).result,
                     staff::SignIn::Result::Unknown);
        // The guesser's own badge between the guesses: the count goes on.
        QCOMPARE(badge(first, QStringLiteral("BADGE-77")).result, staff::SignIn::Result::SignedIn);
        // Long enough not to be found in the log by chance (a connection's number).
        const staff::SignIn fifth = badge(second, QStringLiteral("950731"));
        QCOMPARE(fifth.result, staff::SignIn::Result::BadgesLocked);
        QVERIFY(fifth.lockedUntil > QDateTime::currentDateTime().addSecs(4 * 60));
        QCOMPARE(badge(first, QStringLiteral("BADGE-77")).result,
                 staff::SignIn::Result::BadgesLocked);
        // Another branch is not locked; the PIN works here.
        QCOMPARE(staff::signInByBadge(first, QStringLiteral("BADGE-77"), kPc, QStringLiteral("888"))
                     .result,
                 staff::SignIn::Result::SignedIn);
        QCOMPARE(staff::signIn(first, eva, QStringLiteral("1234"), kPc, kBranch).result,
                 staff::SignIn::Result::SignedIn);
        QCOMPARE(count(first, QStringLiteral("FROM udalosti WHERE druh = 'spatny_pin' AND "
                                             "popis = 'neznámá karta'")),
                 4);
        QCOMPARE(count(first, QStringLiteral("FROM udalosti WHERE druh = 'zamceni_obsluhy'")), 1);

        // Four, then a quiet quarter of an hour: the next one begins a new count.
        testdb::rootSql(QStringLiteral("UPDATE prodej.karty_pokusy SET zamceno_do = NULL"));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(badge(first, QStringLiteral("9%1").arg(i)).result,
                     staff::SignIn::Result::Unknown);
        testdb::rootSql(QStringLiteral("UPDATE prodej.karty_pokusy SET posledni_pokus = NOW() - "
                                       "INTERVAL 16 MINUTE"));
        QCOMPARE(badge(first, QStringLiteral("95")).result, staff::SignIn::Result::Unknown);
        QCOMPARE(first.scalar(QStringLiteral("SELECT spatne_pokusy FROM karty_pokusy")).toInt(), 1);

        // Eva locked by wrong PINs: her badge does not sign her in either.
        testdb::rootSql(QStringLiteral("UPDATE prodej.karty_pokusy SET zamceno_do = NULL; "
                                       "UPDATE prodej.obsluha SET zamceno_do = NOW() + INTERVAL 5 "
                                       "MINUTE WHERE id = %1")
                            .arg(eva));
        QCOMPARE(badge(first, QStringLiteral("BADGE-77")).result, staff::SignIn::Result::Locked);

        testdb::rootSql(QStringLiteral("SET GLOBAL general_log = 0"));
        QFile log(qEnvironmentVariable("PRODEJ_DB_DIR") + QStringLiteral("/data/badges.log"));
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
        const QByteArray logged = log.readAll();
        QVERIFY(logged.contains("karty_pokusy")); // the log did record the statements
        for (const char *typed : {"BADGE-77", "481511", "950731"}) {
            const QString code = QLatin1String(typed);
            QVERIFY2(!logged.contains(pin::badgeDigest(code).toLatin1()), typed);
            QVERIFY2(!logged.contains(code.toLatin1()), typed);
        }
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
        // Nor put a badge of its own choosing on a person: only the procedure,
        // for an administrator, does.
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("UPDATE obsluha SET karta = '%1' WHERE id = %2")
                                 .arg(pin::badgeDigest(QStringLiteral("1234")))
                                 .arg(eva)));
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("CALL obsluha_nastav_kartu(%1, %1, '%2', '01', '777')")
                                 .arg(eva)
                                 .arg(pin::badgeDigest(QStringLiteral("1234")))));
        QCOMPARE(db.scalar(QStringLiteral("SELECT karta FROM obsluha")).toString(), QString());
        // Nor insert a person with a PIN of its own choosing.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 db.exec(QStringLiteral("INSERT INTO obsluha (jmeno, role, pin) "
                                                        "VALUES ('X', 'Vedoucí', '%1')")
                                             .arg(pin::hash(QStringLiteral("1111")))));
    }

    // Nor give anyone, its own person included, more than the administration did:
    // roles and people are written only by the procedures, for an administrator
    // (Petr here; Eva, a cashier, is not one).
    void tillCannotWriteRolesOrPeople_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("a role's rights") << QStringLiteral(
            "UPDATE obsluha_role SET prava = REPLACE(prava, 'sprava=N', 'sprava=A')");
        QTest::newRow("a new role")
            << QStringLiteral("INSERT INTO obsluha_role (role, prava) VALUES ('Šéf', 'sprava=A')");
        QTest::newRow("promoted") << QStringLiteral(
            "UPDATE obsluha SET role = 'Vedoucí' WHERE jmeno = 'Eva'");
        QTest::newRow("a person added")
            << QStringLiteral("INSERT INTO obsluha (jmeno, role) VALUES ('X', 'Vedoucí')");
        QTest::newRow("a role saved for a cashier")
            << QStringLiteral("CALL obsluha_role_uloz(@eva, 'Pokladní', 'sprava=A', 100, '01', "
                              "'777')");
        QTest::newRow("promoted for a cashier") << QStringLiteral(
            "CALL obsluha_uloz(@eva, @eva, 'Eva', 'Vedoucí', 'A', '01', '777', @id)");
        QTest::newRow("a role saved as the first administrator") << QStringLiteral(
            "CALL obsluha_role_uloz(0, 'Pokladní', 'sprava=A', 100, '01', '777')");
    }

    void tillCannotWriteRolesOrPeople()
    {
        QFETCH(QString, statement);
        const int eva =
            addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));
        addPerson(QStringLiteral("Petr"), QStringLiteral("Vedoucí"), QStringLiteral("4711"));
        DbSession db;
        db.open(testdb::settings());
        const auto state = [&db] {
            return db
                .scalar(QStringLiteral("SELECT CONCAT((SELECT GROUP_CONCAT(role, prava, max_sleva "
                                       "ORDER BY role) FROM obsluha_role), (SELECT "
                                       "GROUP_CONCAT(jmeno, role, aktivni ORDER BY id) FROM "
                                       "obsluha))"))
                .toString();
        };
        const QString before = state();
        db.exec(QStringLiteral("SET @eva = %1").arg(eva));
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(statement));
        QCOMPARE(state(), before);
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

        // A new PIN is typed twice; a new person starts in the weakest role.
        QVERIFY(!staff::pinEntryProblem(QStringLiteral("5678"), QStringLiteral("5687")).isEmpty());
        QVERIFY(!staff::pinEntryProblem(QStringLiteral("12"), QStringLiteral("12")).isEmpty());
        QVERIFY(staff::pinEntryProblem(QStringLiteral("5678"), QStringLiteral("5678")).isEmpty());
        QVERIFY(staff::pinEntryProblem({}, {}).isEmpty()); // no new PIN
        QCOMPARE(staff::leastPrivilegedRole(staff::allRoles(db)), QStringLiteral("Číšník"));
        staff::Role guest =
            staff::Role::fromText(QStringLiteral("Host"), QStringLiteral("seznam=S"), 0);
        QCOMPARE(staff::leastPrivilegedRole(staff::allRoles(db) << guest), QStringLiteral("Host"));

        // PINs: 4 to 8 digits.
        for (const char *bad : {"123", "123456789", "12a4", ""})
            QVERIFY2(!staff::pinProblem(QLatin1String(bad)).isEmpty(), bad);
        QVERIFY(staff::pinProblem(QStringLiteral("00001234")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(UserError, staff::setPin(db, byPetr, eva, QStringLiteral("12")));

        // A badge is one person's.
        staff::setBadge(db, byPetr, eva, QStringLiteral("CARD-1"));
        QVERIFY_THROWS_EXCEPTION(UserError,
                                 staff::setBadge(db, byPetr, petr, QStringLiteral("CARD-1")));
        QCOMPARE(staff::signInByBadge(db, QStringLiteral("CARD-1"), kPc, kBranch).person->id, eva);

        // Disabled: no sign-in, still listed for the administration.
        staff::savePerson(db, byPetr,
                          {eva, QStringLiteral("Eva"), QStringLiteral("Pokladní"), false});
        QCOMPARE(staff::signIn(db, eva, QStringLiteral("5678"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Unknown);
        QVERIFY(!staff::signInByBadge(db, QStringLiteral("CARD-1"), kPc, kBranch).person);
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
