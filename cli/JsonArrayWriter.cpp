/*
 * Streams a JSON array as text: the constructor opens it, each append writes one object, and
 * finish closes it. m_empty carries from call to call whether a separator is due.
 */
#include "cli/JsonArrayWriter.h"

#include <QByteArray>
#include <QJsonDocument>

namespace tamrel::cli {

JsonArrayWriter::JsonArrayWriter(QTextStream& out) : m_out(out)
{
    m_out << "[\n";
}

void JsonArrayWriter::append(const QJsonObject& element)
{
    // The object on its own, one level deeper: every line gains the indentation of an array element.
    const QByteArray text = QJsonDocument(element).toJson(QJsonDocument::Indented);
    QByteArray indented;
    indented.reserve(text.size() + text.size() / 8 + 8);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        indented.append("    ").append(QByteArrayView(text).sliced(start, end - start));
        start = end + 1;
        // toJson ends its text with a newline, which is dropped here so that a comma can follow
        // the closing brace directly.
        if (start < text.size())
            indented.append('\n');
    }
    // The comma goes before an element because append cannot know whether another will follow.
    if (!m_empty)
        m_out << ",\n";
    m_out << QString::fromUtf8(indented);
    m_empty = false;
}

void JsonArrayWriter::finish()
{
    if (!m_empty)
        m_out << '\n';
    m_out << "]\n";
}

} // namespace tamrel::cli
