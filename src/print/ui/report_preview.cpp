/*
 * Shows a report's pages as its job produces them and runs print, PDF and CSV output with one
 * shared progress line. The job's progress signal grows the page range and shows page 1 once there
 * is any; its finish enables the outputs or, when incomplete, closes the dialog. Each page is
 * painted into an image at the screen's resolution times the zoom. Print and PDF run in a thread
 * of their own through runOutput, CSV through the job; each sets m_outputStop, which Zrušit,
 * Escape and the destructor use to stop it, and endOutput clears it again.
 */
#include "print/ui/report_preview.h"

#include "print/page_store.h"
#include "print/report_job.h"
#include "print/ui/report_output.h"
#include "widgets/error_box.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The zoom steps offered in the box; the − and + buttons walk them in this order, so they must
// stay ascending.
const double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// Stored as the item's data; render sees -1 and works the zoom out from the viewport's width
// instead.
const int kFitWidth = -1; // the zoom box's item that fits the page to the window

QString number(qint64 n)
{
    // The Czech locale groups the digits of large row and page counts.
    return QLocale(QLocale::Czech).toString(n);
}

} // namespace

ReportPreview::ReportPreview(std::unique_ptr<ReportJob> job, QWidget *parent)
    : QDialog(parent), m_job(std::move(job)), m_toolBar(new QToolBar(this)),
      m_scroll(new QScrollArea(this)), m_pageView(new QLabel), m_pageBox(new QSpinBox(this)),
      m_pageCount(new QLabel(this)), m_zoomBox(new QComboBox(this)), m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_cancel(new QPushButton(QStringLiteral("Zrušit"), this))
{
    setWindowTitle(QStringLiteral("Náhled"));
    setObjectName(QStringLiteral("nahled"));
    buildToolBar();
    m_pageView->setAlignment(Qt::AlignCenter);
    m_pageView->setText(QStringLiteral("Načítám data…"));
    m_scroll->setWidget(m_pageView);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_pageView->setBackgroundRole(QPalette::Dark); // the paper stands out
    m_pageView->setAutoFillBackground(true);
    m_progress->setRange(0, 0); // busy until pages come
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_cancel->setObjectName(QStringLiteral("zrusit"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ReportPreview::cancel);
    auto *statusLine = new QHBoxLayout;
    statusLine->addWidget(m_status, 1);
    statusLine->addWidget(m_progress);
    statusLine->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(statusLine);
    // The progress line shows from the start, before the job has reported anything.
    setBusy(true, QStringLiteral("Načítám data…"));

    connect(m_job.get(), &ReportJob::progress, this, &ReportPreview::onProgress);
    connect(m_job.get(), &ReportJob::finished, this, &ReportPreview::onFinished);
    // A failure only shows its message here; closing the dialog is left to onFinished.
    connect(m_job.get(), &ReportJob::failed, this,
            [this](const QString &message) { showError(this, message); });
    connect(m_job.get(), &ReportJob::csvProgress, this, [this](qint64 rows) {
        m_status->setText(QStringLiteral("Ukládám CSV… řádků: %1").arg(number(rows)));
    });
    // CSV is written by the job, not by runOutput, so its end arrives through this signal and its
    // error goes straight to endOutput.
    connect(m_job.get(), &ReportJob::csvSaved, this,
            [this](bool saved, const QString &error) { endOutput(saved, error); });
    resize(900, 800);
    // The signals are connected before the start, so none the job emits is missed.
    m_job->start();
}

ReportPreview::~ReportPreview()
{
    // Raising the stop flag first lets a running print or PDF thread return at its next page; the
    // wait keeps the thread from outliving the dialog it calls back into.
    if (m_outputStop)
        m_outputStop->store(true);
    if (m_output)
        m_output->wait();
}

void ReportPreview::buildToolBar()
{
    // The returned action lets the output actions be collected in m_outputs.
    auto add = [this](const QString &text, const QKeySequence &key, auto slot) {
        QAction *action = m_toolBar->addAction(text);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("|◀"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(1); });
    // showPage clamps, so stepping past either end does nothing.
    add(QStringLiteral("◀"), QKeySequence(Qt::Key_PageUp), [this] { showPage(m_page - 1); });
    m_pageBox->setRange(1, 1);
    m_pageBox->setObjectName(QStringLiteral("strana"));
    m_toolBar->addWidget(m_pageBox);
    m_toolBar->addWidget(m_pageCount);
    // showPage also sets the box; the check keeps that change from re-entering showPage for the
    // same page.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != m_page)
            showPage(page);
    });
    add(QStringLiteral("▶"), QKeySequence(Qt::Key_PageDown), [this] { showPage(m_page + 1); });
    add(QStringLiteral("▶|"), QKeySequence(Qt::CTRL | Qt::Key_End),
        [this] { showPage(pageCount()); });
    m_toolBar->addSeparator();
    for (double zoom : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(qRound(zoom * 100)), zoom);
    m_zoomBox->addItem(QStringLiteral("Šířka stránky"), kFitWidth);
    // Fit-to-width, the last item added, is the zoom at start.
    m_zoomBox->setCurrentIndex(m_zoomBox->count() - 1);
    m_zoomBox->setFocusPolicy(Qt::NoFocus);
    m_toolBar->addWidget(m_zoomBox);
    // activated fires only on the user's choice, not on setCurrentIndex, so setZoom renders by
    // itself.
    connect(m_zoomBox, &QComboBox::activated, this, [this] { render(); });
    // One step from the zoom shown, also when it fits the window.
    auto step = [this](int direction) {
        // Past the ends the step stays at the largest or smallest zoom. Example: at a fitted 0.9,
        // + takes 1.0, the first above 0.91, and − takes 0.75, the last below 0.89; the 0.01 keeps
        // a zoom of 1.0 from stepping to itself.
        double next = direction > 0 ? kZooms[std::size(kZooms) - 1] : kZooms[0];
        for (double zoom : kZooms) {
            if (direction > 0 && zoom > m_zoom + 0.01) {
                next = zoom;
                break;
            }
            if (direction < 0 && zoom < m_zoom - 0.01)
                next = zoom;
        }
        setZoom(next);
    };
    add(QStringLiteral("−"), QKeySequence(QKeySequence::ZoomOut), [step] { step(-1); });
    add(QStringLiteral("+"), QKeySequence(QKeySequence::ZoomIn), [step] { step(1); });
    m_toolBar->addSeparator();
    m_outputs << add(QStringLiteral("Tisk"), QKeySequence::Print, [this] {
        // The template's printer first; the dialog may choose another.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        // The result is ignored: with no template printer the dialog opens on whatever the
        // QPrinter already names.
        choosePrinter(*printer, m_job->pages()->settings(), nullptr);
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() == QDialog::Accepted)
            print(printer);
    });
    // A file name asked for, with its extension.
    auto askPath = [this](const QString &caption, const QString &extension) {
        QString path = QFileDialog::getSaveFileName(
            this, caption, QString(),
            QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
        // The extension is added only when missing, case-insensitively: "a.PDF" stays as given,
        // "a" becomes "a.pdf".
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            path += QLatin1Char('.') + extension;
        return path;
    };
    m_outputs << add(QStringLiteral("Uložit PDF"), QKeySequence(), [this, askPath] {
        if (const QString path = askPath(QStringLiteral("Uložit PDF"), QStringLiteral("pdf"));
            !path.isEmpty())
            savePdf(path);
    });
    m_outputs << add(QStringLiteral("Uložit CSV"), QKeySequence(), [this, askPath] {
        if (const QString path = askPath(QStringLiteral("Uložit CSV"), QStringLiteral("csv"));
            !path.isEmpty())
            saveCsv(path);
    });
    // The outputs need a complete job; onFinished enables them.
    for (QAction *action : std::as_const(m_outputs))
        action->setEnabled(false);
}

int ReportPreview::pageCount() const
{
    // Before the job has any pages it can give none, which counts as zero.
    const auto pages = m_job->pages();
    return pages ? pages->count() : 0;
}

void ReportPreview::showPage(int page)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // Clamping lets the buttons pass 0 or count + 1; the page shown is not redrawn.
    page = std::clamp(page, 1, count);
    if (page == m_page)
        return;
    m_page = page;
    m_pageBox->setValue(page);
    render();
    // A new page starts at its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom)
{
    // findData compares the stored double exactly; a zoom not in the box gets an item of its own,
    // so the box shows it.
    int index = m_zoomBox->findData(zoom);
    if (index < 0) {
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(qRound(zoom * 100)), zoom);
        index = m_zoomBox->count() - 1;
    }
    m_zoomBox->setCurrentIndex(index);
    render();
}

void ReportPreview::render()
{
    const auto pages = m_job->pages();
    if (!pages || m_page == 0)
        return;
    // Made once, at the first page shown, over the job's pages.
    if (!m_painter)
        m_painter = std::make_unique<StoredPagePainter>(*pages);
    const int index = m_page - 1;
    const QSizeF paperMm = m_painter->paperMm(index);
    m_zoom = m_zoomBox->currentData().toDouble();
    // Example: an 860 px viewport at 96 dpi with 210 mm paper gives (860 − 20) / (210 / 25.4 × 96)
    // ≈ 1.06; the 20 px leave room beside the page.
    if (m_zoom == kFitWidth)
        m_zoom = (m_scroll->viewport()->width() - 20) / (paperMm.width() / 25.4 * logicalDpiX());
    const double ratio = devicePixelRatioF();
    // The device pixel ratio makes the image physical pixels; setting the same ratio on it below
    // shows it at logical size, sharp on high-density screens.
    const double dpi = logicalDpiX() * m_zoom * ratio;
    QImage image(qRound(paperMm.width() / 25.4 * dpi), qRound(paperMm.height() / 25.4 * dpi),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The margin, in millimetres like the paper, moves the origin to the printable area the
        // pages are painted from.
        const double margin = pages->settings().marginMm / 25.4 * dpi;
        painter.translate(margin, margin);
        m_painter->paint(index, painter, dpi);
    }
    image.setDevicePixelRatio(ratio);
    m_pageView->setPixmap(QPixmap::fromImage(image));
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only fit-to-width depends on the window's size.
    if (m_zoomBox->currentData().toDouble() == kFitWidth)
        render();
}

void ReportPreview::onProgress(int pages, qint64 rows)
{
    // The spin box keeps a maximum of at least 1 while no page is there yet.
    m_pageBox->setMaximum(std::max(1, pages));
    // The "…" marks a count still growing; onFinished drops it.
    m_pageCount->setText(QStringLiteral(" z %1… ").arg(number(pages)));
    m_status->setText(QStringLiteral("Řádků: %1, stran: %2").arg(number(rows), number(pages)));
    if (m_page == 0)
        showPage(1);
}

void ReportPreview::onFinished(bool complete)
{
    if (!complete) {
        // Stopped, or failed (the error was shown): back to the window that asked.
        m_closing = true;
        QDialog::reject();
        return;
    }
    m_complete = true;
    const int pages = pageCount();
    m_pageBox->setMaximum(std::max(1, pages));
    m_pageCount->setText(QStringLiteral(" z %1 ").arg(number(pages)));
    setBusy(false, QStringLiteral("Stran: %1").arg(number(pages)));
    for (QAction *action : std::as_const(m_outputs))
        action->setEnabled(true);
    if (m_page == 0)
        showPage(1);
    // With no pages showPage returns early, so the view would keep its loading text.
    if (pages == 0)
        m_pageView->setText(QStringLiteral("Sestava je prázdná."));
}

void ReportPreview::cancel()
{
    // While an output runs, Zrušit stops it and the dialog stays open; m_job->stop reaches a CSV
    // that the job itself writes.
    if (m_outputStop) {
        m_outputStop->store(true);
        m_job->stop(); // a CSV being written
        return;
    }
    if (m_job->isRunning()) {
        // Disabled so a second click cannot stop again; setBusy enables it the next time.
        m_cancel->setEnabled(false);
        m_status->setText(QStringLiteral("Ruším…"));
        m_job->stop(); // finished(false) closes the preview
    }
}

void ReportPreview::reject()
{
    // Escape closes at once only when nothing runs; otherwise it acts as Zrušit, and the job's
    // finish closes the dialog.
    if (m_closing || (!m_job->isRunning() && !m_outputStop))
        QDialog::reject();
    else
        cancel();
}

void ReportPreview::setBusy(bool busy, const QString &text)
{
    m_status->setText(text);
    m_progress->setVisible(busy);
    m_cancel->setVisible(busy);
    m_cancel->setEnabled(true);
}

void ReportPreview::print(const std::shared_ptr<QPrinter> &printer)
{
    const auto pages = m_job->pages();
    // The lambda holds shared copies of the pages and the printer, so the thread keeps both alive
    // after the action's slot returns.
    runOutput(QStringLiteral("Tisknu"), [pages, printer](const std::function<bool(int)> &goOn) {
        const bool done =
            paintStoredPages(*pages, *printer, [&](int page, qint64) { return goOn(page); });
        // Being stopped and a printer error both count as not done.
        return done && printer->printerState() != QPrinter::Error;
    });
}

void ReportPreview::savePdf(const QString &path)
{
    const auto pages = m_job->pages();
    runOutput(QStringLiteral("Ukládám PDF"), [pages, path](const std::function<bool(int)> &goOn) {
        return writePdf(path, [&](QPagedPaintDevice &writer) {
            // Each page's number drives the progress line, and a false answer from goOn stops the
            // painting.
            return paintStoredPages(*pages, writer, [&](int page, qint64) { return goOn(page); });
        });
    });
}

void ReportPreview::saveCsv(const QString &path)
{
    // The flag is not handed to the job; it only marks an output as running for cancel, reject and
    // the destructor, while Zrušit stops the CSV through m_job->stop.
    m_outputStop = std::make_shared<std::atomic<bool>>(false);
    for (QAction *action : std::as_const(m_outputs))
        action->setEnabled(false);
    // With no page count for CSV the bar stays busy; csvProgress reports the rows in the status
    // line instead.
    m_progress->setRange(0, 0);
    setBusy(true, QStringLiteral("Ukládám CSV…"));
    m_job->saveCsv(path, CsvEncoding::Utf8WithBom);
}

void ReportPreview::runOutput(const QString &what,
                              std::function<bool(const std::function<bool(int)> &)> work)
{
    // The thread holds its own reference to the flag, so it stays valid after endOutput drops
    // m_outputStop.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_outputStop = stop;
    for (QAction *action : std::as_const(m_outputs))
        action->setEnabled(false);
    const int pages = pageCount();
    m_progress->setRange(0, pages);
    m_progress->setValue(0);
    setBusy(true, what + QStringLiteral("…"));
    // Told from the output's thread; the calls are dropped when the preview is gone.
    auto goOn = [this, stop, what, pages](int page) {
        // With the dialog as context the lambda is queued to the dialog's thread, since goOn is
        // called from the output's.
        QMetaObject::invokeMethod(this, [this, page, what, pages] {
            m_progress->setValue(page);
            m_status->setText(
                QStringLiteral("%1… strana %2 z %3").arg(what, number(page), number(pages)));
        });
        // Read once per page: true keeps painting, false after Zrušit.
        return !stop->load();
    };
    m_output.reset(QThread::create([this, work, goOn, stop] {
        const bool done = work(goOn);
        QMetaObject::invokeMethod(this, [this, done, stop] {
            // A stopped output gets no error message, only "Nedokončeno."; an output that failed
            // without being stopped gets one.
            endOutput(done,
                      done || stop->load() ? QString() : QStringLiteral("Výstup se nezdařil."));
        });
    }));
    m_output->start();
}

void ReportPreview::endOutput(bool done, const QString &error)
{
    // The thread posts this call as its last step, so the wait ends almost at once; a QThread must
    // not be destroyed while it runs. A CSV output has no thread here.
    if (m_output)
        m_output->wait();
    m_output.reset();
    m_outputStop.reset();
    for (QAction *action : std::as_const(m_outputs))
        action->setEnabled(true);
    setBusy(false, done ? QStringLiteral("Hotovo.") : QStringLiteral("Nedokončeno."));
    if (!error.isEmpty())
        showError(this, error);
    // Emitted after every output, CSV and stopped ones included.
    emit outputDone(done);
}
