/*
 * Emits exited() after the normal focus-out handling, except when focus leaves for another window
 * or a popup.
 */
#include "widgets/exit_line_edit.h"

#include <QFocusEvent>

void ExitLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}
