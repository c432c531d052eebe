#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// The Russian spelling dictionary of the system: Hunspell with Debian's hunspell-ru, the
// spell-checker of the office suites and browsers. Asked only about words that "Подбор кодов"
// finds nowhere, so it is loaded when first needed, and each word's answer is kept.
class Speller
{
public:
    // The dictionary at these paths (`.aff` and `.dic`).
    Speller(QString affixPath, QString wordsPath);
    ~Speller();
    Speller(const Speller &) = delete;
    Speller &operator=(const Speller &) = delete;

    // The system's Russian dictionary, shared by the whole program.
    [[nodiscard]] static Speller &system();

    // Loads the dictionary unless it is loaded; whether it is there to ask.
    bool load();
    [[nodiscard]] bool isLoaded() const { return m_hunspell != nullptr; }
    // Whether the dictionary has the word as it is written; false without a dictionary.
    [[nodiscard]] bool knows(const QString &word);
    // What it would write instead, the likeliest first; nothing without a dictionary.
    [[nodiscard]] QStringList suggestions(const QString &word);

private:
    struct Answer
    {
        bool known = false;
        QStringList suggestions;
        bool suggested = false;
    };
    Answer &answer(const QString &word);

    QString m_affixPath;
    QString m_wordsPath;
    bool m_tried = false;
    std::unique_ptr<Hunspell> m_hunspell;
    QHash<QString, Answer> m_answers;
};
