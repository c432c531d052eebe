#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The codes a user has picked in "Подбор кодов": each code once, one of them the main activity.
// The main one stands first, the rest follow in code order. Kept in memory only.
class PickedCodes
{
public:
    struct Item
    {
        QString code;
        QString name;
    };

    // Adds a code, or does nothing and returns false when it is already there.
    bool add(const QString &code, const QString &name);
    void remove(const QString &code);
    void clear();
    // Makes a listed code the main one; an unlisted one changes nothing.
    void setMain(const QString &code);
    [[nodiscard]] QString mainCode() const { return m_main; }
    [[nodiscard]] bool contains(const QString &code) const;
    [[nodiscard]] bool isEmpty() const { return m_items.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return m_items.size(); }
    [[nodiscard]] const QList<Item> &items() const { return m_items; }

    // The listed codes of fewer than four digits, which a registration form does not take.
    [[nodiscard]] QStringList shortCodes() const;

    // Code and name of each, tab-separated, one line a code, safe to paste as the grid's copy is.
    [[nodiscard]] QString clipboardText() const;
    // A file a Russian spreadsheet opens as it is: UTF-8 with a byte order mark, ';' between
    // values, a header row, a column that marks the main code; values made safe as in a copy.
    [[nodiscard]] QByteArray csv() const;

private:
    void order();

    QList<Item> m_items;
    QString m_main;
};
