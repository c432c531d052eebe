#pragma once

#include <QMainWindow>

#include <QVariant>

#include <memory>
#include <utility>

class QAction;
class QLineEdit;
class QMenuBar;
class QToolButton;
class CodePickerWindow;
class TData1;
class TDBNavigator;
class TRxDBGrid;

namespace Ui {
class TFormMain;
}

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The main window: the search line and its Find button, the classifier grid, the record
// navigator and the menu. Browsing is the grid's and the navigator's own; the window opens and
// releases the database and runs the Find command.
class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // Binds the grid and the navigator to the data module's source; done once the module exists
    // and before the window is first shown.
    void linkDataModule(TData1 *data);
    // The "Подбор кодов" window that the menu item and F3 open.
    void linkCodePicker(CodePickerWindow *window);

    QToolButton *SpeedButtonFind;
    QLineEdit *EditFind;
    TRxDBGrid *RxDBGridCode;
    TDBNavigator *DBNavigator1;
    QMenuBar *MainMenu1;
    QAction *MenuItem1;
    QAction *MenuItem2;

    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &CloseAction);
    void MenuItem1Click(QObject *Sender);
    void MenuItem2Click(QObject *Sender);
    void SpeedButtonFindClick(QObject *Sender);
    void EditFindChange(QObject *Sender);
    void EditFindKeyDown(QObject *Sender, quint16 &Key, Qt::KeyboardModifiers Shift);

    [[nodiscard]] static QByteArray LUCase(const QByteArray &S, qint16 Mode);

    [[nodiscard]] qint16 findState() const { return FindState; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpGrid();

    void noteMarks();
    void restoreMarks();

    std::unique_ptr<Ui::TFormMain> ui;
    qint16 FindState = 0;
    // The marked entries (id and code) while the database is read again.
    QList<std::pair<QVariant, QVariant>> m_marksBeforeReload;
    CodePickerWindow *m_codePicker = nullptr;
};

extern TFormMain *FormMain;
