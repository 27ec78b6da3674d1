#pragma once

#include <QDialog>
#include <QSqlQueryModel>

class DbSession;
class EetSenderThread;
class QTableView;

// The branch's registrations: the waiting and refused ones first, then the latest
// registered, with state, POK, attempts and the last error; "Odeslat znovu"
// sends the chosen one at once.
class EetRecordsWindow : public QDialog
{
    Q_OBJECT
public:
    EetRecordsWindow(DbSession &session, QString stredisko, EetSenderThread *sender,
                     QWidget *parent = nullptr);
    void refresh();
    QTableView *grid() const { return m_grid; }
    // Sends the chosen record again.
    void resendChosen();

private:
    // The time of the payment and its amount as the cashier reads them.
    class RecordsModel : public QSqlQueryModel
    {
    public:
        using QSqlQueryModel::QSqlQueryModel;
        QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    };

    DbSession &m_session;
    QString m_stredisko;
    EetSenderThread *m_sender;
    RecordsModel m_model;
    QTableView *m_grid;
};
