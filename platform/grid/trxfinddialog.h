#pragma once

#include "grid/gridfilter.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataSet;
class TField;

// The grid's find dialog: looks for a text in one column or in all of them and moves the
// dataset's current row to the next or previous row that has it, going round the end. It stays
// open between finds, so Enter can be pressed again and again; the last request comes back the
// next time the dialog is opened.
class TRxFindDialog : public QDialog
{
    Q_OBJECT

public:
    TRxFindDialog(TDataSet *dataSet, const QList<const TField *> &fields, const QStringList &titles,
                  QWidget *parent = nullptr);

    [[nodiscard]] TFindRequest request() const;
    void setRequest(const TFindRequest &request);
    // What the dialog last said about a find, empty when it has said nothing.
    [[nodiscard]] QString statusText() const;

    // Each moves to the matching row and reports whether there was one.
    bool findNext();
    bool findPrevious();

    void done(int result) override;

private:
    bool find(bool forward);
    void updateButtons();
    void clearStatus();

    TDataSet *m_dataSet;
    QList<const TField *> m_fields;
    QLineEdit *m_text;
    QComboBox *m_column;
    QComboBox *m_where;
    QCheckBox *m_caseSensitive;
    QLabel *m_status;
    QPushButton *m_findNext;
    QPushButton *m_findPrevious;
    QPushButton *m_close;
};
