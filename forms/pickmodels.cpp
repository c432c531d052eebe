/*
 * Provides Qt models and a delegate for the code picker. PickResultsModel shows a CodeIndex
 * result: m_result.rows maps each model row to an entry number of the picker's index, and the
 * cells, tooltips, matched words and phrase are looked up from the picker by that entry.
 * PickNameDelegate reads the matched-word and phrase roles back to draw the name with the matched
 * words in bold and the dictionary phrase in italics. PickedCodesModel is a view over a
 * PickedCodes list it does not own; it learns of changes only when refresh is called.
 */
#include "forms/pickmodels.h"

#include "data/codepicker.h"
#include "data/pickrules.h"
#include "forms/pickedcodes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPoint>
#include <QTextDocument>

#include <algorithm>

PickResultsModel::PickResultsModel(const CodePicker *picker, QObject *parent)
    : QAbstractTableModel(parent)
    , m_picker(picker)
{
}

void PickResultsModel::setResult(CodeIndex::Result result)
{
    // A whole new result replaces the old one, so views are reset rather than told about single
    // rows.
    beginResetModel();
    m_result = std::move(result);
    endResetModel();
}

int PickResultsModel::entryAt(int modelRow) const
{
    // A row out of range, including a negative one, gives -1.
    return modelRow >= 0 && modelRow < int(m_result.rows.size()) ? m_result.rows[std::size_t(modelRow)] : -1;
}

int PickResultsModel::modelRowOf(int entry) const
{
    // A linear search that returns the first row holding the entry, or -1.
    const auto found = std::find(m_result.rows.begin(), m_result.rows.end(), entry);
    return found == m_result.rows.end() ? -1 : int(found - m_result.rows.begin());
}

QString PickResultsModel::why(int entry) const
{
    // A dictionary phrase is the first explanation; failing that, the words of the name that
    // matched; with neither, the match was by code.
    const QString phrase = CodeIndex::phraseOf(m_result, entry);
    if (!phrase.isEmpty())
        return QStringLiteral("Найдено по словарю: %1").arg(phrase);
    const QString name = m_picker->name(entry);
    QStringList words;
    for (const auto &[start, length] : m_picker->index().matchedWords(m_result, name))
        words.append(name.mid(start, length));
    // The same word can match at several places in a name.
    words.removeDuplicates();
    if (words.isEmpty())
        return QStringLiteral("Найдено по коду");
    return QStringLiteral("Совпали слова: %1").arg(words.join(QStringLiteral(", ")));
}

int PickResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.rows.size());
}

int PickResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int entry = m_result.rows[std::size_t(index.row())];
    // An entry beyond the index's rows gives no data for any role.
    if (entry >= m_picker->index().rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        break;
    case Qt::AccessibleDescriptionRole:
        return why(entry);
    case Qt::ToolTipRole:
        if (index.column() == NameColumn)
            return m_picker->name(entry) + QLatin1Char('\n') + why(entry);
        // For the other columns, the tooltip falls through to the cell's display text.
        break;
    case MatchedWordsRole: {
        QVariantList words;
        for (const auto &[start, length] : m_picker->index().matchedWords(m_result, m_picker->name(entry)))
            words.append(QPoint(start, length));
        return words;
    }
    case PhraseRole:
        return CodeIndex::phraseOf(m_result, entry);
    default:
        return QVariant();
    }
    const QString code = m_picker->index().code(entry);
    switch (index.column()) {
    case CodeColumn:
        return code;
    case NameColumn:
        return m_picker->name(entry);
    case LevelColumn:
        return pickrules::levelName(code);
    case FormColumn:
        return pickrules::formTakes(code) ? QStringLiteral("да") : QStringLiteral("нет");
    default:
        return QVariant();
    }
}

QVariant PickResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CodeColumn:
        return QStringLiteral("Код");
    case NameColumn:
        return QStringLiteral("Наименование");
    case LevelColumn:
        return QStringLiteral("Уровень");
    case FormColumn:
        return QStringLiteral("Для формы");
    default:
        return QVariant();
    }
}

QString PickNameDelegate::markup(const QModelIndex &index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    QString html;
    int at = 0;
    for (const QVariant &word : index.data(PickResultsModel::MatchedWordsRole).toList()) {
        const QPoint range = word.toPoint();
        // Expects the ranges in ascending order without overlap. A range that starts before the
        // end of the previous one, or runs past the name, is skipped. For example, "grain and
        // rice" with (0,5) and (10,4) gives <b>grain</b> and <b>rice</b>.
        if (range.x() < at || range.x() + range.y() > name.size())
            continue;
        // The text is escaped before the tags go around it, so markup characters in a name show as
        // plain text.
        html += name.mid(at, range.x() - at).toHtmlEscaped() + QStringLiteral("<b>")
            + name.mid(range.x(), range.y()).toHtmlEscaped() + QStringLiteral("</b>");
        at = range.x() + range.y();
    }
    html += name.mid(at).toHtmlEscaped();
    const QString phrase = index.data(PickResultsModel::PhraseRole).toString();
    if (!phrase.isEmpty())
        html += QStringLiteral(" <i>— по словарю: %1</i>").arg(phrase.toHtmlEscaped());
    return html;
}

void PickNameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The cell's background, selection and focus as the style draws them, without its text.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(option.font);
    document.setHtml(markup(index));
    // The text area is inset by 2 pixels on each side.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(2, 0, -2, 0);
    QAbstractTextDocumentLayout::PaintContext context;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The text colour follows the view's state: highlighted text on a selected row, and the
    // inactive colour group when the window is not active.
    context.palette.setColor(QPalette::Text,
                             option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    context.clip = QRectF(0, 0, text.width(), text.height());
    painter->save();
    // Centred vertically in the text rectangle; a document taller than the rectangle is cut by the
    // clip.
    painter->translate(text.left(), text.top() + (text.height() - document.size().height()) / 2);
    painter->setClipRect(context.clip);
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

PickedCodesModel::PickedCodesModel(const PickedCodes *codes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_codes(codes)
{
}

void PickedCodesModel::refresh()
{
    // The model stores nothing itself; the reset makes views read the size and the items from the
    // list again.
    beginResetModel();
    endResetModel();
}

int PickedCodesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_codes->size());
}

int PickedCodesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickedCodesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const PickedCodes::Item &item = m_codes->items().at(index.row());
    switch (index.column()) {
    case CodeColumn:
        return item.code;
    case NameColumn:
        return item.name;
    case MainColumn:
        // Only the main code's row shows the mark, and tooltips repeat the cell text.
        return item.code == m_codes->mainCode() ? QStringLiteral("основной") : QString();
    default:
        return QVariant();
    }
}

QVariant PickedCodesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CodeColumn:
        return QStringLiteral("Код");
    case NameColumn:
        return QStringLiteral("Наименование");
    case MainColumn:
        return QStringLiteral("Основной");
    default:
        return QVariant();
    }
}
