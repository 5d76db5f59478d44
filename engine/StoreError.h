#pragma once

#include <QString>

#include <stdexcept>

namespace tamrel::engine {

// A store behind one of the engine's ports (the secure store, the offline copy, the hello record) that
// could not do what was asked. `text()` is the store's own reason and goes only to the log; the user sees
// the engine's error keys. `what()` reads "operation: text", or the text alone without an operation.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& text) : StoreError(QString(), text) {}
    StoreError(QString operation, QString text)
        : std::runtime_error((operation.isEmpty() ? text : operation + QStringLiteral(": ") + text).toStdString()),
          m_operation(std::move(operation)), m_text(std::move(text))
    {}

    // The store's own name of what failed ("store_set", "cache_write", …), or empty.
    const QString& operation() const { return m_operation; }
    const QString& text() const { return m_text; }

private:
    QString m_operation;
    QString m_text;
};

} // namespace tamrel::engine
