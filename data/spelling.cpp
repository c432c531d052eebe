#include "data/spelling.h"

#include <hunspell/hunspell.hxx>

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

// Words asked about in one run stay far below this; past it the answers start again.
constexpr qsizetype MostAnswers = 20000;

// Hunspell suggests words in two ways: a letter changed, added, left out or swapped, and words
// that share the most letter groups with the wrong one. The second reads the whole dictionary,
// about 0.1 s a word with the Russian one, and gives words no one meant («рестаран» →
// «тарантас»); the first takes a few milliseconds and finds what was meant. The affix file is
// read from memory with the second turned off; the system's files stay as they are.
QString affixesWithoutGroupSuggestions(const QString &affixPath, int &descriptor)
{
    QFile affixes(affixPath);
    if (!affixes.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = affixes.readAll() + "\nMAXNGRAMSUGS 0\n";
    descriptor = memfd_create("tarlis-affixes", MFD_CLOEXEC);
    if (descriptor < 0)
        return affixPath;
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(descriptor, text.constData() + written, std::size_t(text.size() - written));
        if (step <= 0) {
            ::close(descriptor);
            descriptor = -1;
            return affixPath;
        }
        written += step;
    }
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor);
}

} // namespace

Speller::Speller(QString affixPath, QString wordsPath)
    : m_affixPath(std::move(affixPath))
    , m_wordsPath(std::move(wordsPath))
{
}

Speller::~Speller() = default;

Speller &Speller::system()
{
    static Speller speller(QStringLiteral("/usr/share/hunspell/ru_RU.aff"),
                           QStringLiteral("/usr/share/hunspell/ru_RU.dic"));
    return speller;
}

bool Speller::load()
{
    if (m_tried)
        return isLoaded();
    m_tried = true;
    if (!QFile::exists(m_affixPath) || !QFile::exists(m_wordsPath))
        return false;
    int descriptor = -1;
    const QString affixes = affixesWithoutGroupSuggestions(m_affixPath, descriptor);
    if (!affixes.isEmpty()) {
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixes).constData(),
                                                QFile::encodeName(m_wordsPath).constData());
        if (m_hunspell->get_dict_encoding() != "UTF-8")
            m_hunspell.reset(); // the words are handed over in UTF-8
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return isLoaded();
}

Speller::Answer &Speller::answer(const QString &word)
{
    if (m_answers.size() >= MostAnswers)
        m_answers.clear();
    auto found = m_answers.find(word);
    if (found == m_answers.end()) {
        Answer fresh;
        fresh.known = load() && m_hunspell->spell(word.toStdString());
        found = m_answers.insert(word, fresh);
    }
    return found.value();
}

bool Speller::knows(const QString &word)
{
    return answer(word).known;
}

QStringList Speller::suggestions(const QString &word)
{
    Answer &found = answer(word);
    if (!found.suggested && isLoaded()) {
        for (const std::string &suggestion : m_hunspell->suggest(word.toStdString()))
            found.suggestions.append(QString::fromStdString(suggestion));
        found.suggested = true;
    }
    return found.suggestions;
}
