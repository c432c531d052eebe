/*
 * Makes a QLabel act as a link you can press. Mouse, keyboard and the accessibility interface all
 * end in activate(), which emits clicked(). An accessibility factory, installed when the first
 * label is built, gives each TLinkLabel an interface with the Link role and a press action. The
 * mouse handlers use m_pressed so that only a left press and a release on the label count, and
 * paintEvent draws a focus frame around the text while the label has the focus.
 */
#include "forms/linklabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

class LinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(TLinkLabel *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // An accessible name that was set explicitly wins; without one, the visible text serves as
        // the name.
        if (t == QAccessible::Name && own.isEmpty())
            return label()->text();
        if (t == QAccessible::Value)
            return label()->text();
        return own;
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            label()->activate();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    TLinkLabel *label() const { return static_cast<TLinkLabel *>(widget()); }
};

QAccessibleInterface *linkLabelAccessible(const QString &className, QObject *object)
{
    // Matches the exact class name, so an object of a class derived from TLinkLabel reports its
    // own name and gets Qt's default interface.
    if (className == QLatin1String(TLinkLabel::staticMetaObject.className()) && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<TLinkLabel *>(object));
    return nullptr;
}

} // namespace

TLinkLabel::TLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    // The lambda runs once per process, on the first construction, so the factory is never
    // installed twice.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(linkLabelAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    // Not from a click: the focus stays on the window's default button, so that Enter after
    // clicking an address closes the window instead of opening the address again.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::activate()
{
    emit clicked();
}

void TLinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The m_pressed check stops a release whose press started elsewhere from activating the label.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // Letting go elsewhere is how a person changes their mind.
        if (rect().contains(event->position().toPoint()))
            activate();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key activates once. Repeats are still accepted so that they do not reach the
        // parent or the default button.
        if (!event->isAutoRepeat())
            activate();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Frames only the text plus 4 pixels, clipped to the widget: text 150 wide in a 200-wide label
    // gives a frame 154 wide.
    const int textWidth = qMin(width(), fontMetrics().horizontalAdvance(text()) + 4);
    option.rect = QRect(0, 0, textWidth, height());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
