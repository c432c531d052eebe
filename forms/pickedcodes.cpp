/*
 * Keeps the picked codes in a list that order() sorts: the main code first, the others by the
 * bytes of their UTF-8 text. add and setMain sort again after each change, while remove and clear
 * keep m_main consistent with the list. The list becomes tab-separated text for the clipboard or a
 * CSV file.
 */
#include "forms/pickedcodes.h"

#include "grid/gridcopy.h"
#include "data/pickrules.h"

#include <algorithm>

namespace {

QString csvValue(const QString &value)
{
    // The value is first made safe as a grid copy is. It is then quoted if it holds the separator
    // or a quote, with inner quotes doubled: a;"b becomes "a;""b".
    QString safe = gridcopy::cellText(value);
    if (safe.contains(QLatin1Char(';')) || safe.contains(QLatin1Char('"'))) {
        safe.replace(QLatin1Char('"'), QLatin1String("\"\""));
        safe = QLatin1Char('"') + safe + QLatin1Char('"');
    }
    return safe;
}

} // namespace

bool PickedCodes::add(const QString &code, const QString &name)
{
    if (contains(code))
        return false;
    m_items.append({ code, name });
    order();
    return true;
}

void PickedCodes::remove(const QString &code)
{
    m_items.removeIf([&](const Item &item) { return item.code == code; });
    // Removing the main code leaves no main code.
    if (m_main == code)
        m_main.clear();
}

void PickedCodes::clear()
{
    m_items.clear();
    m_main.clear();
}

void PickedCodes::setMain(const QString &code)
{
    if (!contains(code))
        return;
    m_main = code;
    order();
}

bool PickedCodes::contains(const QString &code) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item &item) { return item.code == code; });
}

void PickedCodes::order()
{
    std::stable_sort(m_items.begin(), m_items.end(), [this](const Item &a, const Item &b) {
        const bool aMain = a.code == m_main;
        const bool bMain = b.code == m_main;
        if (aMain != bMain)
            return aMain;
        // Compares UTF-8 bytes, so "01.11" comes before "10.1".
        return a.code.toUtf8() < b.code.toUtf8();
    });
}

QStringList PickedCodes::shortCodes() const
{
    QStringList codes;
    for (const Item &item : m_items) {
        if (!pickrules::formTakes(item.code))
            codes.append(item.code);
    }
    return codes;
}

QString PickedCodes::clipboardText() const
{
    QList<QStringList> rows;
    for (const Item &item : m_items)
        rows.append({ item.code, item.name });
    return gridcopy::rowsText(rows);
}

QByteArray PickedCodes::csv() const
{
    QString text = QStringLiteral("Код;Наименование;Основной\r\n");
    for (const Item &item : m_items) {
        // The third column holds the mark only on the main code's row, and every line ends with CR
        // LF.
        text += csvValue(item.code) + QLatin1Char(';') + csvValue(item.name) + QLatin1Char(';')
            + (item.code == m_main ? QStringLiteral("да") : QString()) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
