/*
 * Shows modal message boxes with one OK button. It also runs a step so that a DbError or UserError
 * thrown by it ends in an error box instead of propagating; any other exception still propagates.
 */
#include "widgets/error_box.h"

#include "store/db_error.h"
#include "text/user_error.h"

#include <QMessageBox>

void showError(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Chyba"), message, QMessageBox::Ok,
                    parent);
    box.exec();
}

void showWarning(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Upozornění"), message, QMessageBox::Ok,
                    parent);
    box.exec();
}

bool runGuarded(QWidget *parent, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const DbError &e) {
        showError(parent, e.cashierMessage());
    } catch (const UserError &e) {
        showError(parent, e.message());
    }
    // Reached only after one of the two caught errors.
    return false;
}
