/*
 * Builds a record navigator from a fixed table of four buttons, each with a drawn glyph, tooltip
 * and accessible texts, and binds it to a dataset through a data link. The link's signals about a
 * new dataset, a moved current row, activation, appended rows and a reset all call updateButtons.
 * It enables the back pair above the first row, and the forward pair before the last row or while
 * the record count is still unknown. A click moves the dataset and then refreshes the buttons
 * itself.
 */
#include "widgets/tdbnavigator.h"

#include "core/apperror.h"
#include "db/tdatalink.h"
#include "db/tdataset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// One entry per button; name becomes the button's object name.
struct ButtonInfo
{
    TNavigateBtn which;
    const char *name;
    QString text;
    QString description; // what a screen reader says the button does
};

const std::array<ButtonInfo, 4> &buttonInfo()
{
    // Built on the first call; the entries' order is the buttons' left-to-right order in the
    // layout.
    static const std::array<ButtonInfo, 4> info = { {
        { nbFirst, "NavigatorFirst", QStringLiteral("Первая запись"),
          QStringLiteral("Сделать текущей первую запись таблицы (Ctrl+Home в таблице)") },
        { nbPrior, "NavigatorPrior", QStringLiteral("Предыдущая запись"),
          QStringLiteral("Сделать текущей запись выше текущей (стрелка вверх в таблице)") },
        { nbNext, "NavigatorNext", QStringLiteral("Следующая запись"),
          QStringLiteral("Сделать текущей запись ниже текущей (стрелка вниз в таблице)") },
        { nbLast, "NavigatorLast", QStringLiteral("Последняя запись"),
          QStringLiteral("Сделать текущей последнюю запись таблицы (Ctrl+End в таблице)") },
    } };
    return info;
}

// Maps each single-bit flag to its slot in m_buttons; any value outside the four falls back to
// slot 0.
int indexOf(TNavigateBtn which)
{
    switch (which) {
    case nbFirst:
        return 0;
    case nbPrior:
        return 1;
    case nbNext:
        return 2;
    case nbLast:
        return 3;
    }
    return 0;
}

// A triangle pointing left or right, with a bar at its tip for the first and last buttons.
QIcon glyph(TNavigateBtn which, const QColor &color)
{
    QIcon icon;
    // Two pixmap sizes go into one icon, so it has a sharper image at larger sizes.
    for (const int size : { 16, 32 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal s = size;
        const bool left = which == nbFirst || which == nbPrior;
        const bool bar = which == nbFirst || which == nbLast;
        // All points are fractions of the size. At 16 pixels, a left-pointing triangle has its tip
        // at x 4.8 and its base at x 11.52, spanning y 3.52 to 12.48.
        const qreal tipX = left ? s * 0.3 : s * 0.7;
        const qreal baseX = left ? s * 0.72 : s * 0.28;
        QPainterPath triangle;
        triangle.moveTo(tipX, s * 0.5);
        triangle.lineTo(baseX, s * 0.22);
        triangle.lineTo(baseX, s * 0.78);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        if (bar) {
            // The bar is 0.1 of the size wide and sits against the tip. On the left it spans 0.2
            // to 0.3, ending at the tip; on the right it spans 0.7 to 0.8, starting at the tip.
            const qreal barX = left ? s * 0.2 : s * 0.7;
            painter.drawRect(QRectF(barX, s * 0.22, s * 0.1, s * 0.56));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
    , m_link(new TDataLink(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The glyph colour is read from the palette once, here, for all four buttons.
    const QColor color = palette().color(QPalette::ButtonText);
    for (const ButtonInfo &info : buttonInfo()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(info.name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        button->setIcon(glyph(info.which, color));
        button->setToolTip(info.text);
        button->setAccessibleName(info.text);
        button->setAccessibleDescription(info.description);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Every button starts off until the link reports an active dataset.
        button->setEnabled(false);
        const TNavigateBtn which = info.which;
        // The flag is copied into the lambda, so the click handler does not refer back to the
        // table entry.
        connect(button, &QToolButton::clicked, this, apperror::guarded([this, which] { click(which); }));
        layout->addWidget(button);
        // The button is stored by indexOf rather than by loop position, so button() finds it by
        // flag.
        m_buttons[std::size_t(indexOf(info.which))] = button;
    }
    setAccessibleName(QStringLiteral("Навигатор записей"));

    connect(m_link, &TDataLink::dataSetChanged, this, &TDBNavigator::updateButtons);
    connect(m_link, &TDataLink::currentChanged, this, &TDBNavigator::updateButtons);
    connect(m_link, &TDataLink::activeChanged, this, &TDBNavigator::updateButtons);
    connect(m_link, &TDataLink::rowsAppended, this, &TDBNavigator::updateButtons);
    connect(m_link, &TDataLink::resetDone, this, &TDBNavigator::updateButtons);
}

QToolButton *TDBNavigator::button(TNavigateBtn which) const
{
    return m_buttons[std::size_t(indexOf(which))];
}

void TDBNavigator::setVisibleButtons(TNavButtonSet buttons)
{
    m_visibleButtons = buttons;
    // Hiding a button does not stop updateButtons from enabling or disabling it.
    for (const ButtonInfo &info : buttonInfo())
        button(info.which)->setVisible(buttons.testFlag(info.which));
}

TDataSource *TDBNavigator::dataSource() const
{
    return m_link->dataSource();
}

void TDBNavigator::setDataSource(TDataSource *dataSource)
{
    m_link->setDataSource(dataSource);
}

void TDBNavigator::updateButtons()
{
    const TDataSet *dataSet = m_link->dataSet();
    const bool active = m_link->active();
    // RecNo is treated as zero-based, and -1 marks an inactive link. With five known records at
    // row 4, RecordCount() - 1 is 4, so the forward pair is off. At row 0 the back pair is off.
    // While the count is unknown, the forward pair stays on.
    const int row = active ? dataSet->RecNo() : -1;
    const bool canGoBack = active && row > 0;
    const bool canGoOn = active && row >= 0 && (row < dataSet->RecordCount() - 1 || !dataSet->recordCountKnown());
    button(nbFirst)->setEnabled(canGoBack);
    button(nbPrior)->setEnabled(canGoBack);
    button(nbNext)->setEnabled(canGoOn);
    button(nbLast)->setEnabled(canGoOn);
}

void TDBNavigator::click(TNavigateBtn which)
{
    TDataSet *dataSet = m_link->dataSet();
    // Without a dataset, a click does nothing.
    if (!dataSet)
        return;
    switch (which) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    }
    // Refreshed here as well, without relying on the link to signal the move.
    updateButtons();
}
