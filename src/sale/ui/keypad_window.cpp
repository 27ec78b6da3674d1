/*
 * Builds a frameless on-screen keypad whose buttons all go through key(). key() feeds the Keypad
 * model in m_keypad and repaints the window's own display. While the target is the code field,
 * each press is also mirrored into the owner's code field. Enter hands the buffer to the owner
 * through the KeypadOwner calls. showFor() must come first, because it sets the owner and the
 * target. Until then, key presses change only the model.
 */
#include "sale/ui/keypad_window.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

QFont pixelFont(const QFont &base, int pixels, bool bold)
{
    // Works on a copy, so the widget's own font is left as it is.
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

KeypadWindow::KeypadWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_display(new QLineEdit(this))
{
    setObjectName(QStringLiteral("keypad"));
    // The key rectangles fill this size exactly: three 100-wide digit columns plus the 100-wide
    // right column make 400, and the 70-high display plus four 100-high rows make 470.
    setFixedSize(400, 470);
    // No part of the keypad takes focus, so the receipt screen's field keeps the keyboard while
    // keys are pressed.
    setFocusPolicy(Qt::NoFocus);
    m_display->setReadOnly(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    m_display->setGeometry(0, 0, 400, 70);
    m_display->setFont(pixelFont(font(), 48, false));
    m_display->setAlignment(Qt::AlignRight);

    struct Key
    {
        const char *caption;
        QRect place;
    };
    // Zpět spans 70 to 220 and Enter spans 220 to 470 in the right column, next to the digit rows.
    const Key keys[] = {
        {"7", {0, 70, 100, 100}},      {"8", {100, 70, 100, 100}},      {"9", {200, 70, 100, 100}},
        {"4", {0, 170, 100, 100}},     {"5", {100, 170, 100, 100}},     {"6", {200, 170, 100, 100}},
        {"1", {0, 270, 100, 100}},     {"2", {100, 270, 100, 100}},     {"3", {200, 270, 100, 100}},
        {"0", {0, 370, 100, 100}},     {",", {100, 370, 100, 100}},     {"C", {200, 370, 100, 100}},
        {"Zpět", {300, 70, 100, 150}}, {"Enter", {300, 220, 100, 250}},
    };
    for (const Key &k : keys) {
        const QString caption = QString::fromUtf8(k.caption);
        auto *b = new QPushButton(caption, this);
        b->setGeometry(k.place);
        b->setFocusPolicy(Qt::NoFocus);
        // Only Zpět and Enter have more than one character, so they get a bold 32-pixel font
        // instead of the 48-pixel digit font.
        const bool word = caption.size() > 1;
        b->setFont(pixelFont(font(), word ? 32 : 48, word));
        // The caption is captured by value, so each button's lambda keeps its own key.
        connect(b, &QPushButton::clicked, this, [this, caption] { key(caption); });
        m_buttons << b;
    }
}

// Linear search by button text; returns nullptr when no key has that caption.
QPushButton *KeypadWindow::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

// Each call replaces the owner and reopens the model for the new target, so an earlier owner's
// state is not kept.
void KeypadWindow::showFor(KeypadOwner *owner, Keypad::Target target, const QString &display)
{
    m_owner = owner;
    m_keypad.open(target, display);
    m_display->setText(m_keypad.display());
    show();
    raise();
}

void KeypadWindow::key(const QString &caption)
{
    if (caption == QLatin1String("Enter")) {
        enter();
        return;
    }
    if (caption == QStringLiteral("Zpět")) { // not Latin-1: a QLatin1String never matched it
        m_keypad.back();
        hide();
        // Focus goes back only for the quantity field. For the code field, focus has already
        // stayed there while typing.
        if (m_owner && m_keypad.target() == Keypad::Target::QuantityField)
            m_owner->keypadQuantityField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (caption == QLatin1String(","))
        m_keypad.pressComma();
    else if (caption == QLatin1String("C"))
        m_keypad.pressClear();
    else
        m_keypad.pressDigit(caption.at(0));
    displayChanged();
}

void KeypadWindow::displayChanged()
{
    m_display->setText(m_keypad.display());
    // The quantity field is not mirrored while typing; it gets the buffer only on Enter.
    if (m_keypad.target() != Keypad::Target::CodeField || !m_owner)
        return;
    // The code field mirrors the keypad while the cashier types.
    QLineEdit *code = m_owner->keypadCodeField();
    code->setText(m_keypad.buffer());
    code->setFocus(Qt::OtherFocusReason);
    // Puts the cursor at the end without selecting, so the field reads like ordinary typing.
    code->end(false);
}

void KeypadWindow::enter()
{
    if (!m_owner)
        return;
    if (m_keypad.target() == Keypad::Target::CodeField) {
        m_owner->keypadCodeField()->setText(m_keypad.buffer());
        m_owner->keypadCodeEntered(); // the item entry closes the keypad
        return;
    }
    // The keypad hides before keypadQuantityEntered runs, so the window is already gone while the
    // owner handles the entry.
    m_owner->keypadQuantityField()->setText(m_keypad.buffer());
    hide();
    m_owner->keypadQuantityEntered();
}
