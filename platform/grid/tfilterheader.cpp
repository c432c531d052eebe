/*
 * Extends a horizontal header with a row of line editors, one per column, drawn in a strip
 * reserved below the titles by a bottom viewport margin. Each keystroke restarts a single-shot
 * timer, so filtersChanged fires once typing has paused for DebounceMs. placeEditors lays the
 * editors over their sections and runs on resizes, moves, count changes and each geometry update.
 */
#include "grid/tfilterheader.h"

#include "grid/trxcolumn.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

TFilterHeader::TFilterHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(DebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &TFilterHeader::filtersChanged);
    connect(this, &QHeaderView::sectionResized, this, &TFilterHeader::placeEditors);
    connect(this, &QHeaderView::sectionMoved, this, &TFilterHeader::placeEditors);
    connect(this, &QHeaderView::sectionCountChanged, this, &TFilterHeader::placeEditors);
}

void TFilterHeader::setColumns(const QList<TRxColumn> &columns)
{
    // Texts are kept by column position, so rebuilding the editors does not lose what the user
    // typed.
    const QStringList previous = filterTexts();
    qDeleteAll(m_editors);
    m_editors.clear();
    for (int column = 0; column < columns.size(); ++column) {
        const TRxColumn &info = columns.at(column);
        auto *editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("QuickFilter%1").arg(column));
        editor->setPlaceholderText(info.filterEmptyValue);
        editor->setClearButtonEnabled(true);
        editor->setAccessibleName(QStringLiteral("Быстрый фильтр: %1").arg(info.title));
        editor->setAccessibleDescription(
            QStringLiteral("Показывать только строки, где «%1» содержит этот текст").arg(info.title));
        editor->setToolTip(editor->accessibleDescription());
        const bool italicWhenEmpty = info.filterEmptyValueItalic;
        // The font is italic only while the editor is empty and the column asks for it. It is
        // recomputed on every text change.
        auto updateFont = [editor, italicWhenEmpty] {
            QFont font = editor->font();
            font.setItalic(italicWhenEmpty && editor->text().isEmpty());
            editor->setFont(font);
        };
        updateFont();
        connect(editor, &QLineEdit::textChanged, this, [this, updateFont] {
            updateFont();
            m_debounce.start();
        });
        editor->installEventFilter(this);
        editor->setVisible(m_filterRowVisible);
        if (column < previous.size())
            editor->setText(previous.at(column));
        m_editors.append(editor);
    }
    // Restoring the old texts above fired textChanged and started the timer. Stopping it here
    // keeps a rebuild on its own from emitting filtersChanged.
    m_debounce.stop();
    updateGeometries();
}

void TFilterHeader::setFilterRowVisible(bool visible)
{
    if (visible == m_filterRowVisible)
        return;
    m_filterRowVisible = visible;
    for (QLineEdit *editor : std::as_const(m_editors))
        editor->setVisible(visible);
    updateGeometries();
    emit geometriesChanged();
}

QStringList TFilterHeader::filterTexts() const
{
    QStringList texts;
    for (const QLineEdit *editor : m_editors)
        texts << editor->text();
    return texts;
}

void TFilterHeader::clearFilters()
{
    // This blocks only the header's own signals. The editors' textChanged still restarts the
    // timer, which is then stopped, so clearing reports nothing.
    const QSignalBlocker blocker(this);
    for (QLineEdit *editor : std::as_const(m_editors))
        editor->clear();
    m_debounce.stop();
}

QLineEdit *TFilterHeader::editor(int column) const
{
    return column >= 0 && column < m_editors.size() ? m_editors.at(column) : nullptr;
}

int TFilterHeader::editorHeight() const
{
    // placeEditors gives every editor this height, taken from the first editor's size hint. With
    // no columns the row takes no space.
    return m_editors.isEmpty() ? 0 : m_editors.first()->sizeHint().height();
}

QSize TFilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (m_filterRowVisible)
        size.setHeight(size.height() + editorHeight());
    return size;
}

void TFilterHeader::updateGeometries()
{
    // The bottom margin makes room for the editor row, so the section titles are drawn above it.
    setViewportMargins(0, 0, 0, m_filterRowVisible ? editorHeight() : 0);
    QHeaderView::updateGeometries();
    placeEditors();
}

void TFilterHeader::placeEditors()
{
    if (!m_filterRowVisible)
        return;
    // Editors sit just below the titles, whose height is the base header's size hint without the
    // editor row.
    const int top = QHeaderView::sizeHint().height();
    const int height = editorHeight();
    for (int column = 0; column < m_editors.size(); ++column) {
        QLineEdit *editor = m_editors.at(column);
        // Editors beyond the header's section count, or under hidden sections, are hidden.
        // sectionViewportPosition already includes the horizontal scroll.
        const bool shown = column < count() && !isSectionHidden(column);
        editor->setVisible(shown);
        if (shown)
            editor->setGeometry(sectionViewportPosition(column), top, sectionSize(column), height);
    }
}

bool TFilterHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_editors.contains(static_cast<QLineEdit *>(watched))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter, Return and Down apply a pending filter at once instead of waiting for the pause.
        // The key is then consumed, so the editor never handles it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down) {
            if (m_debounce.isActive()) {
                m_debounce.stop();
                emit filtersChanged();
            }
            emit leaveRequested();
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}
