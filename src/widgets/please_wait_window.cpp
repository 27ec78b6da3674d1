/*
 * Shows a frameless, always-on-top window centred on the primary screen, with a bold caption and a
 * bar across which a highlight band sweeps; a 15 ms timer advances the band and repaints only the
 * bar. PleaseWait owns this window for the span of one operation: it shows the window when
 * constructed and destroys it on close() or destruction. While the operation blocks the event
 * loop, a changed caption reaches the screen only because pending events are processed once.
 */
#include "widgets/please_wait_window.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kBandWidth = 50;
constexpr int kStepMs = 15;
constexpr int kBarHeight = 14;
} // namespace

PleaseWaitWindow::PleaseWaitWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this))
{
    setFixedSize(245, 65);
    setAutoFillBackground(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setBold(true);
    m_label->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, kBarHeight + 10);
    layout->addWidget(m_label);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    connect(&m_timer, &QTimer::timeout, this, [this] {
        const int span = barRect().width() + kBandWidth;
        // The span lets the band enter from the left and leave on the right before wrapping. With
        // the 229-pixel bar the span is 279, so m_band steps by 2 from 0 to 278, and then 280
        // wraps to 1.
        m_band = (m_band + 2) % span;
        update(barRect());
    });
    m_timer.start(kStepMs);
}

QString PleaseWaitWindow::caption() const
{
    return m_label->text();
}

void PleaseWaitWindow::setCaption(const QString &caption)
{
    m_label->setText(caption);
}

QRect PleaseWaitWindow::barRect() const
{
    return {8, height() - kBarHeight - 6, width() - 16, kBarHeight};
}

void PleaseWaitWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect bar = barRect();
    p.fillRect(bar, palette().color(QPalette::Base));
    p.setClipRect(bar);
    // At m_band 0 the band lies wholly left of the bar and the clip hides it, so each sweep starts
    // from an empty bar.
    const int x = bar.left() + m_band - kBandWidth;
    QLinearGradient band(x, 0, x + kBandWidth, 0);
    const QColor strong = palette().color(QPalette::Highlight);
    band.setColorAt(0.0, palette().color(QPalette::Base));
    band.setColorAt(0.5, strong);
    band.setColorAt(1.0, palette().color(QPalette::Base));
    p.fillRect(QRect(x, bar.top(), kBandWidth, bar.height()), band);
    p.setClipping(false);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
}

PleaseWait::PleaseWait(const QString &caption) : m_window(std::make_unique<PleaseWaitWindow>())
{
    m_window->setCaption(caption);
    m_window->show();
    m_window->raise();
    // Without this the window would stay unpainted until the blocking operation returns to the
    // event loop.
    QApplication::processEvents();
}

PleaseWait::~PleaseWait() = default;

void PleaseWait::setCaption(const QString &caption)
{
    // After close() the window is gone, and later captions are ignored.
    if (!m_window)
        return;
    m_window->setCaption(caption);
    QApplication::processEvents();
}

void PleaseWait::close()
{
    m_window.reset();
}
