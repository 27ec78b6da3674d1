#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// What a person may do at the till: a role is a set of actions, each allowed,
// allowed with the approval of someone allowed (for that one action), or refused.
namespace staff {

enum class Action {
    DeleteLine,     // smazat_polozku
    DeleteAllLines, // smazat_vse
    DeleteSentLine, // smazat_odeslanou: a line the kitchen already has
    PriceChange,    // zmena_ceny (up to the role's discount)
    Correction,     // oprava
    Refund,         // vratka
    DrawerOpen,     // zasuvka: without a sale
    XReport,        // x_sestava
    DayClose,       // uzaverka
    TakingsReports, // trzby
    Reprint,        // dotisk
    ProductList,    // seznam
    TerminalNotes,  // terminal
    MoveLines,      // presun: between orders
    TakeOverOrder,  // prevzeti: another waiter's order
    StaffAdmin,     // sprava: staff, PINs, roles
};

enum class Decision { Allowed, NeedsApproval, Refused };

// Every action, in the order the administration lists them.
QList<Action> actions();
// The key stored in `obsluha_role.prava` ("smazat_polozku" ...).
QString key(Action action);
// The Czech name ("Smazání položky" ...).
QString caption(Action action);

struct Role
{
    QString name;
    QMap<Action, Decision> decisions; // an action not listed is refused
    int maxDiscount = 0;              // percent a price change may take off alone

    // "smazat_polozku=A,smazat_vse=S,..." (A allowed, S with approval, N refused).
    QString rightsText() const;
    static Role fromText(const QString &name, const QString &rights, int maxDiscount);
};

// The three roles a shop starts with: Pokladní, Číšník, Vedoucí.
QList<Role> defaultRoles();

// What `role` may do; a price change of more than its discount asks for approval
// (when the role may change prices at all).
Decision decide(const Role &role, Action action, int discountPercent = 0);
// How many percent off the list price a new price is, rounded up (a limit of 10 %
// does not cover 10.4 %); 0 for a price not lower, 100 for a line without a list
// price.
int discountPercent(double listPrice, double newPrice);

} // namespace staff
