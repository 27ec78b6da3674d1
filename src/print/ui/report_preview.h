#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolBar;
class ReportJob;
class StoredPagePainter;

// "Náhled": the pages of a report as its job lays them out. The first page shows
// as soon as it is there, the others as they come; a progress line with "Zrušit"
// runs beneath while the job reads and lays out. Print and PDF paint the laid-out
// pages again, CSV reads the data set again; each in the background with the same
// progress line. Zrušit while the data is read stops the job and closes the
// preview, back to the window that opened it.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(std::unique_ptr<ReportJob> job, QWidget *parent = nullptr);
    ~ReportPreview() override;

    int pageCount() const;
    int currentPage() const { return m_page; }
    void showPage(int page);
    // The shown page's zoom, 1 = its real size.
    void setZoom(double zoom);
    bool complete() const { return m_complete; }

    // Output of the laid-out pages, as the buttons do it but without dialogs.
    void savePdf(const QString &path);
    void saveCsv(const QString &path);

    // Escape or closing the window: while the job or an output runs, it is
    // stopped first (as "Zrušit").
    void reject() override;

signals:
    // Print, PDF or CSV ended: saved or printed (true), failed or stopped.
    void outputDone(bool done);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolBar();
    void onProgress(int pages, qint64 rows);
    void onFinished(bool complete);
    void cancel();
    void render();
    void print(const std::shared_ptr<QPrinter> &printer);
    // Runs `work` (paints pages) in a thread of its own with the progress line.
    void runOutput(const QString &what, std::function<bool(const std::function<bool(int)> &)> work);
    void endOutput(bool done, const QString &error);
    void setBusy(bool busy, const QString &text);

    std::unique_ptr<ReportJob> m_job;
    std::unique_ptr<StoredPagePainter> m_painter;
    QToolBar *m_toolBar;
    QScrollArea *m_scroll;
    QLabel *m_pageView;
    QSpinBox *m_pageBox;
    QLabel *m_pageCount;
    QComboBox *m_zoomBox;
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QList<QAction *> m_outputs;
    int m_page = 0;    // from 1; 0 before the first page
    double m_zoom = 1; // as shown
    bool m_complete = false;
    bool m_closing = false;
    std::unique_ptr<QThread> m_output;
    std::shared_ptr<std::atomic<bool>> m_outputStop;
};
