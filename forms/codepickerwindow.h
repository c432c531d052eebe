#pragma once

#include "data/codeindex.h"
#include "forms/pickedcodes.h"

#include <QMainWindow>

class CodePicker;
class PickedCodesModel;
class PickResultsModel;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;
class TData1;

// "Подбор кодов": finds codes from the words people use for a business, shows where the selected
// code sits in the classifier, and gathers the codes picked into a list to copy or save. Not
// modal; the main window opens it (F3) and it closes with that window. What it decides without a
// screen lives in data/codeindex and forms/pickedcodes.
class CodePickerWindow : public QMainWindow
{
    Q_OBJECT

public:
    CodePickerWindow(CodePicker *picker, TData1 *data, QWidget *parent = nullptr);
    ~CodePickerWindow() override;

    // Shows the window, or raises it when it is open, with the query line focused.
    void open();

    [[nodiscard]] const PickedCodes &picked() const { return m_picked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Why the results are searched again: the user's query, or the index it searches.
    enum class Requery { QueryEdited, IndexChanged };

    void buildLayout();
    // The window's own keys: Esc, Insert, Delete in the picked list, Ctrl+M, Ctrl+C, Ctrl+S, and
    // Ctrl+Z in the query while it was read otherwise than typed.
    [[nodiscard]] bool isWindowKey(QObject *watched, const QKeyEvent *key) const;
    bool windowKey(QObject *watched, const QKeyEvent *key);
    // The entry selected stays selected while the results show it after an edited query, and
    // while the table has its code after the index changed.
    void runQuery(Requery why);
    // Takes the words changed in reading the query as they are typed, and searches again.
    void searchAsTyped();
    void showReading(const CodeIndex::Reading &reading);
    void selectEntry(int row);
    void forgetSelection();
    // The row of an entry known by its row and code: that row while it still holds the code, else
    // the code's row in the index as it is now; -1 when the index has no such code (yet).
    [[nodiscard]] int rowOf(int row, const QString &code) const;
    [[nodiscard]] int selectedRow() const { return rowOf(m_selected, m_selectedCode); }
    [[nodiscard]] int placeRow(const QListWidgetItem *item) const;
    void showPlace(int row);
    void addSelected();
    void removeCurrent();
    void markMain();
    void copyList();
    void saveList();
    void pickedChanged(const QString &current);
    [[nodiscard]] QString currentPickedCode() const;
    [[nodiscard]] QString entryText(int row) const;

    CodePicker *m_picker;
    TData1 *m_data;
    PickedCodes m_picked;
    PickResultsModel *m_resultsModel;
    PickedCodesModel *m_pickedModel;
    QTimer *m_requery;
    // The words the user asked to take as typed, while the query holds any text.
    QStringList m_asTyped;
    bool m_readingChanged = false;
    // The entry selected, by its row and its code: the table read again numbers its rows afresh.
    int m_selected = -1;
    QString m_selectedCode;
    bool m_syncing = false;
    bool m_placed = false;

    QLineEdit *m_query;
    QLabel *m_reading;
    QPushButton *m_searchAsTyped;
    QLabel *m_count;
    QTableView *m_results;
    QListWidget *m_chain;
    QListWidget *m_children;
    QTableView *m_pickedView;
    QLabel *m_warning;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_main;
    QPushButton *m_copy;
    QPushButton *m_save;
    QStatusBar *m_status;
};
