#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers the modal message boxes a window opens during a test, as a cashier
// would, and keeps their texts. By default it presses OK; `answerWith` names the
// button to press instead.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(QObject *parent = nullptr) : QObject(parent)
    {
        // Two would race for each box: which one sees it would be chance.
        if (++alive() > 1)
            qFatal("ModalWatcher: another one is watching already");
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_texts << box->text();
            for (QAbstractButton *button : box->buttons()) {
                if (!m_answer.isEmpty() && button->text() == m_answer) {
                    button->click();
                    return;
                }
            }
            box->accept();
        });
        m_timer.start(20);
    }
    ~ModalWatcher() override { --alive(); }
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;
    void answerWith(const QString &buttonText) { m_answer = buttonText; }
    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    static int &alive()
    {
        static int count = 0;
        return count;
    }
    QTimer m_timer;
    QStringList m_texts;
    QString m_answer;
};
