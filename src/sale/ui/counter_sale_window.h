#pragma once

#include "fiscal/ui/eet_status_button.h"

#include "devices/cash_drawer.h"
#include "devices/customer_display.h"
#include "print/receipt_print.h"
#include "sale/counter_sale.h"
#include "sale/ui/keypad_window.h"
#include "startup/config.h"
#include "store/db_session.h"

#include <QWidget>

#include <functional>
#include <memory>

class ExitLineEdit;
class LegendButton;
class QLabel;
class QPushButton;
class QShortcut;
class QTableView;
class QTimer;
class ReceiptLinesModel;
class ReplicationLineLabel;
class Station;
class ProductListWindow;
class PaymentDialog;
class TodayReceiptsModel;

// Staff sign-in switched on, and the first administrator's window closed with
// nobody added: the program ends rather than lock the sale for good.
inline const QString kNobodyToSignIn =
    QStringLiteral("Přihlašování obsluhy je zapnuto ([Obsluha] Zapnuto), ale není založena "
                   "žádná obsluha, takže se nikdo nemůže přihlásit. Program se ukončí; při "
                   "příštím spuštění založte první osobu, nebo přihlašování vypněte.");

// The counter-sale screen, the main window of counter sale: today's receipts on
// the left, the receipt being built on the right, the code field, the quantity
// prompt, the big total and the command buttons below.
class CounterSaleWindow : public QWidget, public KeypadOwner
{
    Q_OBJECT
public:
    CounterSaleWindow(const QString &iniPath, Station &station, PaymentDialog &platit,
                      ProductListWindow &nabcen, const LaunchSwitches &switches,
                      QWidget *parent = nullptr);
    ~CounterSaleWindow() override;

    bool isReady() const { return m_sale->isReady(); }
    DbSession &session() { return m_session; }
    CounterSale &sale() { return *m_sale; }

    // Where the receipt templates are ("fr3" beside the program unless changed).
    void setTemplateFolder(const QString &folder) { m_templateFolder = folder; }
    // Where the update check keeps its files and finds the program file (the
    // program's own folder unless changed).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    // The customer display's port settings file ("panel.ini" beside the program).
    void setPanelIni(const QString &path) { m_panelIni = path; }
    const CustomerDisplay &customerDisplay() const { return m_display; }
    const CashDrawer &cashDrawer() const { return m_drawer; }
    // True once an update has been started and the screen closed for it.
    bool updating() const { return m_updating; }

    // Switches the screen's command keys on or off together.
    void HotKey(bool on);
    bool hotKeysOn() const { return m_hotKeysOn; }
    // "OBSLUHA", Ctrl+F2: another person signs in (name and PIN, or badge; ZPĚT keeps the one
    // there).
    void changePerson();
    bool keypadUsed() const { return m_keypadUsed; }
    KeypadWindow *keypadWindow() const { return m_keypadWindow.get(); }

    QLineEdit *keypadCodeField() override;
    QLineEdit *keypadQuantityField() override;
    void keypadCodeEntered() override;
    void keypadQuantityEntered() override;

public slots:
    // The screen's start-up: runs when the window is first shown.
    void FormShow();

protected:
    // A receipt screen of either kind, with its own logic. `screen` chooses the
    // layout, the keys and the receipt templates.
    using SaleFactory = std::function<std::unique_ptr<CounterSale>(DbSession &)>;
    CounterSaleWindow(ReceiptScreen screen, const SaleFactory &makeSale, const QString &iniPath,
                      PaymentDialog &platit, ProductListWindow &nabcen,
                      const LaunchSwitches &switches, QWidget *parent);

    bool tableService() const { return m_screen == ReceiptScreen::TableService; }
    const QString &iniPath() const { return m_iniPath; }
    const QString &templateFolder() const { return m_templateFolder; }
    const LaunchSwitches &switches() const { return m_switches; }
    // Staff sign-in: the go-ahead for `action` from the sale's gate (always given
    // without staff sign-in). Keep it for as long as the action runs: its records
    // carry the approver, and it ends with the action.
    [[nodiscard]] staff::Gate::Permit ask(staff::Action action, int discountPercent = 0);
    // The lock screen over the sale (the open receipt stays): someone signs in.
    void lockScreen();
    // A window with this property set stays open when the idle lock comes over it
    // and another person signs in (the table map: it belongs to nobody); every
    // other open window was the person's before and closes.
    static constexpr const char *kStaysOverLock = "staysOverLock";
    // Ctrl+Shift+F2: "Správa obsluhy", for a person allowed to administer staff.
    void administerStaff();
    // Steps where the table receipt screen differs.
    // The code field's text as it is looked up.
    virtual QString typedCode(const QString &text) const;
    // After the start-up, once the screen is ready.
    virtual void afterStart() {}
    // Before the payment dialog opens; false: it does not open.
    virtual bool beforePayment() { return true; }
    // After a payment, committed or not.
    virtual void afterPayment() {}
    // "BON", F7 (table service): the order's tickets.
    virtual void sendTicketsClick() {}
    // Table service: the open order's bill, with its QR payment when configured.
    virtual void billClick() {}
    // After the lines were re-read.
    virtual void linesRefreshed() {}
    // Staff sign-in: after another person signed in.
    virtual void personChanged() {}
    // Before a copy for refund replaces the order on the screen.
    virtual void leavingOrder() {}
    // "TERMINÁL" (terminal delivery notes) / "PŘESUN".
    virtual void Button11Click();
    // F4: "ZMĚNA CENY" / "STOLY".
    virtual void Button4Click();

    // Price change of the selected line.
    void changeLinePrice();
    void focusCodeField();
    // Re-reads the lines and the total, also after a server error (without a
    // second message), and gives the code field the keys back.
    void recover();
    // Re-reads the line list and shows the total; today's receipts apart.
    void refreshLines();

    QLabel *m_tableLabel = nullptr;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Staff sign-in: the first sign-in and the idle lock; false when the screen
    // closed because nobody can sign in.
    bool startStaffSignIn();
    void closeEvent(QCloseEvent *event) override;

private:
    QTimer *m_idleLock = nullptr; // staff sign-in: locks after the idle time
    QString m_baseTitle;
    LegendButton *m_personButton = nullptr; // staff sign-in: who works, and the change
    // Someone signs in over the sale and over any window open on it (`change`: or
    // goes back, keeping the person).
    void signInOver(bool change);
    // Another person signed in over open windows: those of the person before close.
    static void closeWindowsOfThePersonBefore();
    // The gate's questions as dialogs over the window that is active; the focus
    // goes back where it was, so that an action waiting for it goes on.
    void connectGate();
    void buildLayout();
    // The update check at start; true when the updater was started and the screen
    // closes.
    bool startUpdate(const Config &config);
    // Starts the sale on the database and loads what the screen shows; throws.
    void prepareSale(const Config &config);
    void createHotKeys();
    // Item entry when the code field is left with text in it.
    void Edit1Exit();
    // Runs an item entry and shows its outcome: a line, the quantity prompt or a
    // message.
    void enter(const std::function<EntryOutcome()> &entry);
    // The quantity prompt's exit.
    void Edit2Exit();
    void openPrompt(const QuantityPrompt &prompt);
    void hidePrompt();
    void afterLineWritten();
    // Ends an entry without a line: code field emptied and focused, keys on.
    void abandon();
    void showMessage(const QString &message);
    // Payment ("PLATBA", F5).
    void Button5Click();
    // Opens the cash drawer after commit `receipt`, when the shop has one, and
    // records it; a failure only gives a message.
    void openDrawer(qint64 receipt);
    // Ctrl+F9: the drawer opened without a sale (recorded), for a person allowed to.
    void openDrawerWithoutSale();
    // Prints the receipt just committed; a failing printer only gives a message.
    void printAfterCommit(qint64 number);
    // Reprint ("TISK", F9): asks for the number and previews the receipt.
    void Button9Click();
    // Ctrl+F4, Ctrl+F5: two presses on today's receipts, then load the selected one.
    bool todayListReady();
    qint64 selectedReceipt() const;
    // Whether a load may replace the open receipt's lines: "delete all", its
    // approval kept in `permit` for the load (false when not allowed).
    bool mayDropOpenReceipt(staff::Gate::Permit &permit);
    // `guard`: the action the load is (asked once the list has a receipt chosen);
    // `load` gets the receipt's number and the guard's approver.
    void loadReceipt(const QString &caption, const std::function<void(qint64, int)> &load,
                     std::optional<staff::Action> guard = std::nullopt);
    void correctionKey();
    void copyKey();
    // "VRATKA", Ctrl+F6.
    void Button66Click();
    // Ctrl+F8.
    void deleteAllLines();
    // "Klv": the keypad for the code field (touch screens).
    void KlvClick();
    // "SEZNAM", F3: the product list; a product taken over is entered at once.
    void Button3Click();
    // "TRŽBY", F10: the sales reports.
    void Button10Click();
    // "UZÁVĚRKA", F11: the interim report and the daily close.
    void dayCloseClick();
    // A double click on the total: today's cash, the cash book and their sum.
    void LabelSoucetSDblClick();
    // F8: focus the line list first, then delete its selected line.
    void deleteLineKey();
    void smazRadkuF8();
    void allowBelowStock();
    void focusField(QWidget *field);

    void showTotal();
    void ZobrDen();
    void showReadyState();
    void adjustColumns();

    ReceiptScreen m_screen;
    QString m_iniPath;
    QString m_templateFolder;
    QString m_programFolder;
    QString m_panelIni;
    CustomerDisplay m_display;
    CashDrawer m_drawer;
    bool m_updating = false;
    PaymentDialog &m_platit;
    ProductListWindow &m_nabcen;
    LaunchSwitches m_switches;
    DbSession m_session;
    std::unique_ptr<CounterSale> m_sale;
    bool m_shownOnce = false;
    bool m_entryRunning = false;
    bool m_hotKeysOn = false;
    bool m_keypadUsed = false;
    std::unique_ptr<KeypadWindow> m_keypadWindow;

    ReceiptLinesModel *m_linesModel;
    TodayReceiptsModel *m_todayModel;
    QWidget *m_offline;
    QLabel *m_offlineText;
    QTableView *m_today;
    QTableView *m_lines;
    ExitLineEdit *m_code;
    QPushButton *m_keypad;
    QLabel *m_promptName;
    QLabel *m_promptPrice;
    QLabel *m_promptStock;
    QLabel *m_quantityCaption;
    ExitLineEdit *m_quantity;
    QLabel *m_unit;
    QLabel *m_total;
    EetStatusButton *m_eetStatus;
    ReplicationLineLabel *m_centreLine;
    LegendButton *m_pay;
    LegendButton *m_print;
    QWidget *m_terminal = nullptr;
    QList<QWidget *> m_commands;
    QWidget *m_lowerPanel = nullptr;
    QList<QShortcut *> m_hotKeys;
    QShortcut *m_belowStockKey = nullptr;
};
