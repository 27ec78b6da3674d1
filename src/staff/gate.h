#pragma once

#include "staff/staff_directory.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The one rule for every guarded action at the till: who is signed in, whether
// their role allows an action, and an approval by someone allowed that covers one
// action instance. Windows ask the gate and show its questions; nothing else
// decides. Without staff sign-in every action is allowed.
namespace staff {

class Gate
{
public:
    // The window's part: someone allowed approves `what` for `asker` (who is not
    // offered); nothing when nobody did.
    using AskApproval =
        std::function<std::optional<Person>(const QString &what, const Person &asker)>;
    using Tell = std::function<void(const QString &message)>;
    // Records an approval given for `what`; the approver is in force while it runs.
    using Record = std::function<void(const QString &what)>;

    // An action's go-ahead. While it lives, the action's records carry its
    // approver; it ends with the action, whether done, cancelled or failed.
    class Permit
    {
    public:
        Permit() = default;
        Permit(Permit &&other) noexcept;
        Permit &operator=(Permit &&other) noexcept;
        Permit(const Permit &) = delete;
        Permit &operator=(const Permit &) = delete;
        ~Permit();

        explicit operator bool() const { return m_granted; }
        // Who approved it (0: allowed by the role, or no staff sign-in).
        int approver() const { return m_approver; }

    private:
        friend class Gate;
        Permit(Gate *gate, int approver);
        void release();

        Gate *m_gate = nullptr;
        bool m_granted = false;
        int m_approver = 0;
        quint64 m_token = 0;
    };

    void setEnabled(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }
    // Who works at the till now; a change ends nothing already granted.
    void setPerson(std::optional<Person> person) { m_person = std::move(person); }
    const std::optional<Person> &person() const { return m_person; }
    void setPrompts(AskApproval ask, Tell tell);
    void setRecorder(Record record) { m_record = std::move(record); }

    // Whether the person may do `action` now: allowed by the role, or approved
    // for this once. Refused or not approved, the person is told why. A price
    // change's discount beyond the role's limit asks someone whose limit covers it.
    [[nodiscard]] Permit ask(Action action, int discountPercent = 0);
    // Whether the role refuses `action` outright (told then), before a dialog
    // whose outcome decides what is asked.
    bool refuses(Action action);
    // The approver of the action in progress, the innermost one (0: none).
    int approver() const { return m_inForce.isEmpty() ? 0 : m_inForce.last().second; }

private:
    // `format` filled with the person's name, their role and the action.
    void tell(const QString &format, const Person &who, const QString &what) const;

    bool m_enabled = false;
    std::optional<Person> m_person;
    // The permits alive, oldest first, each with its approver.
    QList<std::pair<quint64, int>> m_inForce;
    quint64 m_lastToken = 0;
    AskApproval m_ask;
    Tell m_tell;
    Record m_record;
};

// "Vratka (sleva 12 %)": an action as the till names it when it asks.
QString actionText(Action action, int discountPercent = 0);

} // namespace staff
