/*
 * Helpers that drive Qt dialogs from a test by QTest keys and mouse clicks. A modal dialog blocks
 * in exec(), so the functions that handle one start a zero-delay or 10 ms polling timer before the
 * blocking call. The timer fires inside the dialog's own event loop, acts there, and closes
 * whatever is still open so that the call returns.
 */
#include "common/dialogdriver.h"

#include "common/fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace dialogdriver {

QAbstractButton *button(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *candidate : dialog->findChildren<QAbstractButton *>()) {
        // The match is exact, so the text must carry the '&' mnemonic as the button has it.
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

void click(QWidget *dialog, const QString &text)
{
    QAbstractButton *target = button(dialog, text);
    // QVERIFY2 returns from this function on failure, so a null button is never clicked.
    QVERIFY2(target, qPrintable(QStringLiteral("no button ") + text));
    QTest::mouseClick(target, Qt::LeftButton);
}

void finish(QWidget *dialog, QWidget *control, const QString &how)
{
    if (how == QLatin1String("enter"))
        QTest::keyClick(control, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(control, Qt::Key_Escape);
    else
        click(dialog, how);
}

bool chooseItem(QComboBox *comboBox, const QString &text)
{
    if (!comboBox)
        return false;
    // Home selects the first item, and Down is pressed at most count() times, so an absent text
    // ends with false.
    QTest::keyClick(comboBox, Qt::Key_Home);
    for (int i = 0; i < comboBox->count() && comboBox->currentText() != text; ++i)
        QTest::keyClick(comboBox, Qt::Key_Down);
    return comboBox->currentText() == text;
}

QStringList itemTexts(const QComboBox *comboBox)
{
    QStringList texts;
    for (int i = 0; i < comboBox->count(); ++i)
        texts << comboBox->itemText(i);
    return texts;
}

void replaceText(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    fixture::typeText(edit, text);
}

void showAndActivate(QDialog &dialog)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

int execDriven(QDialog &dialog, const std::function<void()> &interact)
{
    bool modal = false;
    // The timer fires only once exec() below runs its loop, so activeModalWidget then tells
    // whether this dialog is the modal one.
    QTimer::singleShot(0, &dialog, [&] {
        modal = QApplication::activeModalWidget() == &dialog;
        if (modal)
            interact();
        if (dialog.isVisible())
            dialog.done(-1);
    });
    const int result = dialog.exec();
    // A run where the dialog was not modal still closes with done(-1), but its result is replaced
    // by -2.
    return modal ? result : -2;
}

QString tabWalk(QWidget *start, int steps)
{
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return names.join(QStringLiteral(", ")) + QStringLiteral(", <no focus>");
        const auto *asButton = qobject_cast<QAbstractButton *>(focused);
        // A button without an accessible name is listed by its text; any other widget without one
        // gives an empty entry.
        names << (focused->accessibleName().isEmpty() && asButton ? asButton->text() : focused->accessibleName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names.join(QStringLiteral(", "));
}

QString dialogOpenedBy(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QString opened;
    QTimer watcher;
    watcher.setInterval(10);
    // The timer polls every 10 ms, so it also fires inside the nested loop of a dialog the key
    // opens with exec(). Rejecting that dialog lets keyClick return.
    QObject::connect(&watcher, &QTimer::timeout, [&opened] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    watcher.start();
    QTest::keyClick(target, key, modifiers);
    QTest::qWait(30);
    return opened;
}

void driveDialogOpenedBy(QWidget *target, Qt::Key key, const std::function<void(QDialog *)> &interact)
{
    // After a dialog closes, the focus comes back to the target with the window's activation.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    bool driven = false;
    // This fires inside the modal loop that Ctrl plus the key opens. With no modal dialog up,
    // driven stays false and the check below fails.
    QTimer::singleShot(0, target, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        interact(dialog);
        driven = true;
        if (dialog->isVisible())
            dialog->done(-1);
    });
    QTest::keyClick(target, key, Qt::ControlModifier);
    QVERIFY(driven);
}

} // namespace dialogdriver
