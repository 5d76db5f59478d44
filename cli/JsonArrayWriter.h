#pragma once

#include <QJsonObject>
#include <QTextStream>

namespace tamrel::cli {

// Writes a JSON array of objects one element at a time, in exactly the text QJsonDocument's indented form
// gives for the whole array: a long list never exists twice over as one document. Main thread.
class JsonArrayWriter
{
public:
    // Starts the array on `out`, which must outlive the writer.
    explicit JsonArrayWriter(QTextStream& out);

    // Writes `element` as the next element of the array.
    void append(const QJsonObject& element);

    // Ends the array; nothing may be appended after.
    void finish();

private:
    QTextStream& m_out;
    bool m_empty = true;
};

} // namespace tamrel::cli
