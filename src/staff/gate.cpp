/*
 * Decides guarded till actions and tracks the approvals in force. ask looks up the signed-in
 * person's role. An action that needs approval goes through the window's AskApproval callback, and
 * the approver must be another person whose own role allows the action outright. A granted Permit
 * adds a fresh token with its approver to m_inForce and removes exactly that entry when it is
 * destroyed or overwritten, so approver() reports the newest permit still alive. Refusals go out
 * through the Tell callback, and an empty Permit means no.
 */
#include "staff/gate.h"

#include <utility>

namespace staff {

namespace {

const QString kNotAllowed = QStringLiteral("%1 (%2) nemá oprávnění: %3.");

} // namespace

// Tokens count up from 1, so no live permit ever has token 0.
Gate::Permit::Permit(Gate *gate, int approver)
    : m_gate(gate), m_granted(true), m_approver(approver), m_token(++gate->m_lastToken)
{
    m_gate->m_inForce.append({m_token, approver});
}

// The source is left without a gate, so its destructor removes nothing.
Gate::Permit::Permit(Permit &&other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)),
      m_granted(std::exchange(other.m_granted, false)),
      m_approver(std::exchange(other.m_approver, 0)), m_token(std::exchange(other.m_token, 0))
{}

Gate::Permit &Gate::Permit::operator=(Permit &&other) noexcept
{
    if (this != &other) {
        // This permit's own entry goes before it takes over the other's.
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_granted = std::exchange(other.m_granted, false);
        m_approver = std::exchange(other.m_approver, 0);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

Gate::Permit::~Permit()
{
    release();
}

void Gate::Permit::release()
{
    // Whatever order permits end in, each takes away only its own approver.
    if (m_gate)
        m_gate->m_inForce.removeIf([this](const auto &entry) { return entry.first == m_token; });
    // Cleared, so a second release removes nothing.
    m_gate = nullptr;
}

void Gate::setPrompts(AskApproval ask, Tell tell)
{
    m_ask = std::move(ask);
    m_tell = std::move(tell);
}

// %1 is the person's name, %2 the role's name and %3 the action.
void Gate::tell(const QString &format, const Person &who, const QString &what) const
{
    if (m_tell)
        m_tell(format.arg(who.name, who.role.name, what));
}

bool Gate::refuses(Action action)
{
    // Only an outright refusal counts here; NeedsApproval returns false and is settled later by
    // ask.
    if (!m_enabled || !m_person || decide(m_person->role, action) != Decision::Refused)
        return false;
    tell(kNotAllowed, *m_person, actionText(action));
    return true;
}

Gate::Permit Gate::ask(Action action, int discountPercent)
{
    if (!m_enabled || !m_person)
        return Permit(this, 0);
    const QString what = actionText(action, discountPercent);
    const Person asker = *m_person;
    switch (decide(asker.role, action, discountPercent)) {
    case Decision::Allowed:
        return Permit(this, 0);
    case Decision::Refused:
        tell(kNotAllowed, asker, what);
        return {};
    case Decision::NeedsApproval:
        break;
    }
    const std::optional<Person> approver =
        m_ask ? m_ask(QStringLiteral("%1: %2 potřebuje schválení. Schvaluje obsluha s "
                                     "oprávněním.")
                          .arg(what, asker.name),
                      asker)
              : std::nullopt;
    if (!approver)
        return {};
    // Example: a Pokladní (limit 10 %) asking for 25 % off can be approved by a Vedoucí (limit 100
    // %), but not by another Pokladní, whose decide gives NeedsApproval.
    if (approver->id == asker.id ||
        decide(approver->role, action, discountPercent) != Decision::Allowed) {
        tell(QStringLiteral("%1 (%2) nemůže schválit: %3."), *approver, what);
        return {};
    }
    // Registered before the recorder runs, so approver() returns this approver while the approval
    // is recorded.
    Permit permit(this, approver->id);
    // Both persons in the trail, also for actions that leave no event of their own.
    if (m_record)
        m_record(what);
    return permit;
}

QString actionText(Action action, int discountPercent)
{
    // Example: "Změna ceny (sleva 12 %)" for a 12 % discount, just "Vratka" for a refund.
    return discountPercent > 0 ? QStringLiteral("%1 (sleva %2 %)")
                                     .arg(caption(action), QString::number(discountPercent))
                               : caption(action);
}

} // namespace staff
