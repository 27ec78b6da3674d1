#pragma once

#include "staff/staff_directory.h"

#include <QDialog>

#include <optional>

class DbSession;
class QLabel;
class QLineEdit;
class QListWidget;

// Who works at the till: a name from the list and its PIN, or a badge scanned into
// the same field (with no name chosen). As the lock screen it cannot be left
// without signing in; asking for an approval or changing the person it can ("ZPĚT").
class SignInDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose { Lock, Approval, Change };
    SignInDialog(DbSession &session, QString cisloPC, QString stredisko, Purpose purpose,
                 const QString &heading, QWidget *parent = nullptr);

    std::optional<staff::Person> person() const { return m_person; }
    // An approval: the person asking is not offered (nor accepted by a badge).
    void leaveOut(int personId);

    void reject() override;

private:
    void signIn();

    DbSession &m_session;
    QString m_cisloPC;
    QString m_stredisko;
    Purpose m_purpose;
    QList<staff::Person> m_staff;
    QListWidget *m_names;
    QLineEdit *m_pin;
    QLabel *m_message;
    std::optional<staff::Person> m_person;
    int m_leftOut = 0;
};
