/*
 * Maps each action to its stored key and Czech caption through a single table, and converts a
 * role's decisions to and from the "key=letter,..." text form. The table's order is the order of
 * actions() and of rightsText. An action not in the table gets an empty key and caption. decide
 * applies a role's decisions together with its price-change discount limit, and discountPercent
 * computes the whole percent a new price takes off the list price.
 */
#include "staff/permissions.h"

#include <cmath>

#include <QStringList>

namespace staff {

namespace {

struct ActionName
{
    Action action;
    const char *key;
    const char *caption;
};

const ActionName kNames[] = {
    {Action::DeleteLine, "smazat_polozku", "Smazání položky"},
    {Action::DeleteAllLines, "smazat_vse", "Smazání všech položek"},
    {Action::DeleteSentLine, "smazat_odeslanou", "Smazání položky poslané do kuchyně"},
    {Action::PriceChange, "zmena_ceny", "Změna ceny"},
    {Action::Correction, "oprava", "Oprava účtenky"},
    {Action::Refund, "vratka", "Vratka"},
    {Action::DrawerOpen, "zasuvka", "Otevření zásuvky bez prodeje"},
    {Action::XReport, "x_sestava", "X sestava"},
    {Action::DayClose, "uzaverka", "Uzávěrka dne"},
    {Action::TakingsReports, "trzby", "Sestavy tržeb"},
    {Action::Reprint, "dotisk", "Opakovaný tisk účtenky"},
    {Action::ProductList, "seznam", "Seznam zboží"},
    {Action::TerminalNotes, "terminal", "Dodací listy z terminálu"},
    {Action::MoveLines, "presun", "Přesun položek mezi objednávkami"},
    {Action::TakeOverOrder, "prevzeti", "Převzetí objednávky jiného číšníka"},
    {Action::StaffAdmin, "sprava", "Správa obsluhy"},
};

// A for allowed, S for with approval, N for refused; fromText reads the same letters.
QChar letter(Decision d)
{
    return d == Decision::Allowed         ? QLatin1Char('A')
           : d == Decision::NeedsApproval ? QLatin1Char('S')
                                          : QLatin1Char('N');
}

Role role(const QString &name, const char *rights, int maxDiscount)
{
    return Role::fromText(name, QLatin1String(rights), maxDiscount);
}

} // namespace

QList<Action> actions()
{
    QList<Action> out;
    for (const ActionName &n : kNames)
        out << n.action;
    return out;
}

QString key(Action action)
{
    for (const ActionName &n : kNames) {
        if (n.action == action)
            return QLatin1String(n.key);
    }
    return {};
}

QString caption(Action action)
{
    for (const ActionName &n : kNames) {
        if (n.action == action)
            return QString::fromUtf8(n.caption);
    }
    return {};
}

QString Role::rightsText() const
{
    QStringList parts;
    for (const ActionName &n : kNames)
        parts << QLatin1String(n.key) + QLatin1Char('=') +
                     letter(decisions.value(n.action, Decision::Refused));
    return parts.join(QLatin1Char(','));
}

Role Role::fromText(const QString &name, const QString &rights, int maxDiscount)
{
    Role r;
    r.name = name;
    r.maxDiscount = maxDiscount;
    // Spaces around keys and values are trimmed and unknown keys are ignored. Any value other than
    // A or S, e.g. "dotisk=X", is refused. A key listed twice keeps its last value.
    for (const QString &part : rights.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString k = part.section(QLatin1Char('='), 0, 0).trimmed();
        // Everything after the first '='.
        const QString v = part.section(QLatin1Char('='), 1).trimmed();
        for (const ActionName &n : kNames) {
            if (k == QLatin1String(n.key)) {
                r.decisions[n.action] = v == QLatin1String("A")   ? Decision::Allowed
                                        : v == QLatin1String("S") ? Decision::NeedsApproval
                                                                  : Decision::Refused;
            }
        }
    }
    return r;
}

QList<Role> defaultRoles()
{
    // Discount limits: 10 % for Pokladní, 0 % for Číšník, 100 % for Vedoucí.
    return {
        role(QStringLiteral("Pokladní"),
             "smazat_polozku=A,smazat_vse=S,smazat_odeslanou=N,zmena_ceny=A,oprava=S,vratka=S,"
             "zasuvka=S,x_sestava=A,uzaverka=S,trzby=S,dotisk=A,seznam=A,terminal=A,presun=N,"
             "prevzeti=N,sprava=N",
             10),
        role(QStringLiteral("Číšník"),
             "smazat_polozku=A,smazat_vse=S,smazat_odeslanou=S,zmena_ceny=S,oprava=N,vratka=S,"
             "zasuvka=N,x_sestava=A,uzaverka=N,trzby=N,dotisk=A,seznam=A,terminal=N,presun=A,"
             "prevzeti=S,sprava=N",
             0),
        role(QStringLiteral("Vedoucí"),
             "smazat_polozku=A,smazat_vse=A,smazat_odeslanou=A,zmena_ceny=A,oprava=A,vratka=A,"
             "zasuvka=A,x_sestava=A,uzaverka=A,trzby=A,dotisk=A,seznam=A,terminal=A,presun=A,"
             "prevzeti=A,sprava=A",
             100),
    };
}

Decision decide(const Role &role, Action action, int discountPercent)
{
    // An action the role does not list is refused.
    const Decision d = role.decisions.value(action, Decision::Refused);
    // Only a price change the role allows escalates. With a limit of 10, a discount of 11 gives
    // NeedsApproval. A role that already needs approval or is refused keeps its decision.
    if (action == Action::PriceChange && d == Decision::Allowed &&
        discountPercent > role.maxDiscount)
        return Decision::NeedsApproval;
    return d;
}

int discountPercent(double listPrice, double newPrice)
{
    // A line without a list price (a product priced 0, a terminal note's line)
    // cannot tell a discount from a price: it asks as the largest one does.
    if (listPrice <= 0)
        return 100;
    // A price equal to or above the list price takes nothing off.
    if (newPrice >= listPrice)
        return 0;
    // Rounded up: list price 100 and new price 89.60 give 10.4, reported as 11. The 1e-6 keeps
    // float error from adding a point: list price 3 and new price 2.7 compute as
    // 10.000000000000009, which gives 10, not 11.
    return int(std::ceil((listPrice - newPrice) / listPrice * 100 - 1e-6));
}

} // namespace staff
