/*
 * Edits a report's template text in a plain-text pane beside a rendered preview of it. Each edit
 * restarts a 300 ms single-shot timer, so the preview is rebuilt only once typing pauses. A
 * rebuild writes the pane's text into the report, prepares it, and shows either its HTML and row
 * count or the template's error. Saving writes the pane's text as UTF-8 over the report's file,
 * and the button works only when the report has a file name.
 */
#include "print/ui/report_designer.h"

#include "widgets/error_box.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

ReportDesigner::ReportDesigner(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_source(new QPlainTextEdit(this)),
      m_preview(new QTextBrowser(this)), m_status(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("Uložit"), this))
{
    // The title names only the file, without its directory; a report without a file gets a
    // placeholder name.
    const QString name = report.fileName().isEmpty() ? QStringLiteral("(bez souboru)")
                                                     : QFileInfo(report.fileName()).fileName();
    setWindowTitle(QStringLiteral("Návrh sestavy - ") + name);
    m_source->setObjectName(QStringLiteral("templateSource"));
    m_source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_source->setPlainText(report.templateText());
    m_preview->setObjectName(QStringLiteral("templatePreview"));
    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_source);
    splitter->addWidget(m_preview);
    splitter->setSizes({600, 400});
    auto *close = new QPushButton(QStringLiteral("Zavřít"), this);
    // With no file name there is nowhere to save, so the button stays disabled for the dialog's
    // whole life.
    m_save->setEnabled(!report.fileName().isEmpty());
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1100, 750);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(300);
    connect(&m_debounce, &QTimer::timeout, this, &ReportDesigner::refreshPreview);
    // Each change restarts the timer, so a burst of typing ends in a single refresh 300 ms after
    // the last keystroke.
    connect(m_source, &QPlainTextEdit::textChanged, &m_debounce, qOverload<>(&QTimer::start));
    connect(m_save, &QPushButton::clicked, this, &ReportDesigner::save);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Called once directly, so the preview is there before any edit.
    refreshPreview();
}

void ReportDesigner::refreshPreview()
{
    // The report itself takes the edited text, so it keeps the designer's latest text after the
    // dialog closes, whether it was saved or not.
    m_report.setTemplateText(m_source->toPlainText());
    if (m_report.prepare()) {
        m_preview->setHtml(m_report.html());
        m_status->setText(QStringLiteral("Řádků dat: %1").arg(m_report.rows().size()));
    } else {
        // On a failed prepare the preview keeps the last good HTML; only the status line shows the
        // error.
        m_status->setText(QStringLiteral("Chyba v šabloně: ") + m_report.error());
    }
}

void ReportDesigner::save()
{
    QFile file(m_report.fileName());
    // Truncate keeps a shorter template from leaving a tail of the old one; a failed open and a
    // failed write end in the same message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(m_source->toPlainText().toUtf8()) < 0) {
        showError(this, QStringLiteral("Šablonu %1 nelze uložit.").arg(m_report.fileName()));
        return;
    }
    m_status->setText(QStringLiteral("Uloženo."));
}
