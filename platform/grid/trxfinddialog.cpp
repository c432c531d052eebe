/*
 * Shows a modal find dialog over the grid's dataset and moves the dataset's current row to each
 * match. request() reads the text, column, match kind and case setting from the widgets, and
 * setRequest puts them back. A static request outlives the dialog: it is saved on each find and on
 * closing, and the next dialog opens with it. find searches from RecNo through findRow and writes
 * the result to the status note, which any change the user makes to the request clears.
 */
#include "grid/trxfinddialog.h"

#include "core/apperror.h"
#include "grid/dialogpieces.h"
#include "db/tdataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The request of the last find in this run of the program.
TFindRequest &rememberedRequest()
{
    // A function-local static, made on first use and kept for the rest of the run.
    static TFindRequest request;
    return request;
}

// The searched text as the status line quotes it: long texts are shortened in the middle.
QString quoted(const QString &text)
{
    constexpr int Longest = 24;
    QString shown = text;
    // Text longer than 24 characters keeps its first 12 and last 11 around the ellipsis, 24
    // characters in all; a 30-character text becomes 12 + … + 11.
    if (shown.size() > Longest)
        shown = shown.left(Longest / 2) + QStringLiteral("…") + shown.right(Longest / 2 - 1);
    return QStringLiteral("«") + shown + QStringLiteral("»");
}

} // namespace

TRxFindDialog::TRxFindDialog(TDataSet *dataSet, const QList<const TField *> &fields, const QStringList &titles,
                             QWidget *parent)
    : QDialog(parent)
    , m_dataSet(dataSet)
    , m_fields(fields)
{
    setWindowTitle(QStringLiteral("Поиск"));
    setModal(true);

    m_text = new QLineEdit(this);
    m_text->setAccessibleName(QStringLiteral("Что искать"));
    m_text->setAccessibleDescription(QStringLiteral("Текст, который нужно найти в таблице"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(m_text->fontMetrics().averageCharWidth() * 36);

    m_column = new QComboBox(this);
    m_column->setAccessibleName(QStringLiteral("Где искать"));
    m_column->setAccessibleDescription(QStringLiteral("Во всех столбцах или в одном"));
    // Data -1 stands for all columns; every other item carries its field index.
    m_column->addItem(QStringLiteral("Во всех столбцах"), -1);
    // Only indexes that have both a title and a field are offered, so a chosen column always has a
    // field.
    for (qsizetype i = 0; i < titles.size() && i < fields.size(); ++i)
        m_column->addItem(titles.at(i), int(i));

    m_where = new QComboBox(this);
    m_where->setAccessibleName(QStringLiteral("Совпадение"));
    m_where->setAccessibleDescription(QStringLiteral("Где в значении поля должен стоять текст"));
    m_where->addItem(QStringLiteral("С любой частью поля"), int(TFindWhere::Anywhere));
    m_where->addItem(QStringLiteral("Всё поле целиком"), int(TFindWhere::WholeValue));
    m_where->addItem(QStringLiteral("С начала поля"), int(TFindWhere::AtStart));

    m_caseSensitive = new QCheckBox(QStringLiteral("&Учитывать регистр"), this);
    m_caseSensitive->setAccessibleDescription(QStringLiteral("Различать прописные и строчные буквы"));
    m_status = dialogpieces::createNoteLabel(QStringLiteral("Результат поиска"), this);

    m_findNext = new QPushButton(QStringLiteral("Найти &далее"), this);
    m_findNext->setAccessibleDescription(QStringLiteral("Перейти к следующей строке с этим текстом"));
    m_findNext->setDefault(true);
    m_findPrevious = new QPushButton(QStringLiteral("Найти &ранее"), this);
    m_findPrevious->setAccessibleDescription(QStringLiteral("Перейти к предыдущей строке с этим текстом"));
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("&Что искать:"), m_text);
    form->addRow(QStringLiteral("&Где искать:"), m_column);
    form->addRow(QStringLiteral("&Совпадение:"), m_where);
    form->addRow(QString(), m_caseSensitive);
    form->addRow(m_status);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(m_findPrevious);
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    connect(m_findNext, &QPushButton::clicked, this, apperror::guarded(this, &TRxFindDialog::findNext));
    connect(m_findPrevious, &QPushButton::clicked, this, apperror::guarded(this, &TRxFindDialog::findPrevious));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The buttons follow every text change, including programmatic ones, while the status below
    // clears only on the user's edits.
    connect(m_text, &QLineEdit::textChanged, this, &TRxFindDialog::updateButtons);
    // A word about the last find no longer holds once the request is changed.
    connect(m_text, &QLineEdit::textEdited, this, &TRxFindDialog::clearStatus);
    connect(m_column, &QComboBox::currentIndexChanged, this, &TRxFindDialog::clearStatus);
    connect(m_where, &QComboBox::currentIndexChanged, this, &TRxFindDialog::clearStatus);
    connect(m_caseSensitive, &QCheckBox::toggled, this, &TRxFindDialog::clearStatus);

    // The dialog opens on the remembered request, with its text selected so that typing replaces
    // it.
    setRequest(rememberedRequest());
    m_text->selectAll();
    m_text->setFocus();
    // The height is fixed to the layout's hint, so only the width can be resized.
    setFixedHeight(sizeHint().height());
}

TFindRequest TRxFindDialog::request() const
{
    TFindRequest request;
    request.text = m_text->text();
    request.column = m_column->currentData().toInt();
    request.where = TFindWhere(m_where->currentData().toInt());
    request.caseSensitive = m_caseSensitive->isChecked();
    return request;
}

void TRxFindDialog::setRequest(const TFindRequest &request)
{
    m_text->setText(request.text);
    // A remembered column that this grid does not have means all columns.
    m_column->setCurrentIndex(std::max(0, m_column->findData(request.column)));
    dialogpieces::selectByData(m_where, int(request.where));
    m_caseSensitive->setChecked(request.caseSensitive);
    updateButtons();
    // setText does not emit textEdited, so the status is cleared here explicitly.
    clearStatus();
}

QString TRxFindDialog::statusText() const
{
    return m_status->text();
}

bool TRxFindDialog::findNext()
{
    return find(true);
}

bool TRxFindDialog::findPrevious()
{
    return find(false);
}

void TRxFindDialog::done(int result)
{
    // Every way of closing, whether accept, reject or "Закрыть", saves the request, searched or
    // not.
    rememberedRequest() = request();
    QDialog::done(result);
}

bool TRxFindDialog::find(bool forward)
{
    const TFindRequest request = this->request();
    // Empty text or no open dataset does nothing and leaves the status as it was.
    if (request.text.isEmpty() || !m_dataSet || !m_dataSet->Active())
        return false;
    // The request is saved before searching, so it is kept even when nothing is found.
    rememberedRequest() = request;
    // findRow starts from the current row and goes forward or back; a negative result means no
    // match.
    const int row = findRow(*m_dataSet, m_fields, request, m_dataSet->RecNo(), forward);
    if (row < 0) {
        dialogpieces::setNote(m_status, QStringLiteral("Ничего не найдено: ") + quoted(request.text), true);
        return false;
    }
    m_dataSet->setRecNo(row);
    // The status counts rows from 1: row index 4 of 10 reads "строка 5 из 10".
    dialogpieces::setNote(m_status,
                          QStringLiteral("Найдено: строка %1 из %2").arg(row + 1).arg(m_dataSet->RecordCount()), false);
    return true;
}

void TRxFindDialog::updateButtons()
{
    const bool hasText = !m_text->text().isEmpty();
    m_findNext->setEnabled(hasText);
    m_findPrevious->setEnabled(hasText);
}

void TRxFindDialog::clearStatus()
{
    dialogpieces::setNote(m_status, QString(), false);
}
