/*
 * Turns a plain Enter or keypad Enter, pressed in any widget of one window, into a Tab key press
 * sent to that widget. It does this by filtering every event of the application; the destructor
 * removes the filter again.
 */
#include "widgets/enter_as_tab.h"

#include <QApplication>
#include <QKeyEvent>

EnterAsTab::EnterAsTab(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

EnterAsTab::~EnterAsTab()
{
    qApp->removeEventFilter(this);
}

bool EnterAsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Only the keypad flag may come with Enter, so Shift+Enter or Ctrl+Enter pass through
    // unchanged.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(widget, &tab);
    return true;
}
