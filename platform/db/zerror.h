#pragma once

#include <QString>

#include <stdexcept>

// A failure of the database layer. It carries the engine's own message unchanged, led by a
// sentence in Russian that says what the program was doing and with which file, and followed,
// where there is one, by advice on what to do.
class EZDatabaseError : public std::runtime_error
{
public:
    EZDatabaseError(const QString &context, const QString &engineMessage, const QString &advice = QString());

    [[nodiscard]] QString context() const { return m_context; }
    [[nodiscard]] QString engineMessage() const { return m_engineMessage; }
    [[nodiscard]] QString advice() const { return m_advice; }
    [[nodiscard]] QString message() const;

private:
    QString m_context;
    QString m_engineMessage;
    QString m_advice;
};
