#include "cli/ItemReference.h"

#include <algorithm>

namespace tamrel::cli {

ItemMatch matchItem(const QList<engine::ItemSummary>& items, const QString& wanted)
{
    ItemMatch match;
    if (wanted.isEmpty())
        return match;
    for (const engine::ItemSummary& item : items) {
        // A full id always wins, even over another item that carries that id as its name.
        if (item.id.compare(wanted, Qt::CaseInsensitive) == 0) {
            match.id = item.id;
            return match;
        }
    }
    const bool prefixLongEnough = wanted.size() >= kMinIdPrefix;
    for (const engine::ItemSummary& item : items) {
        if ((prefixLongEnough && item.id.startsWith(wanted, Qt::CaseInsensitive)) ||
            item.name.compare(wanted, Qt::CaseInsensitive) == 0)
            match.candidates.append(item);
    }
    // The same order on every run, whatever order the vault and its shared collections arrived in.
    std::sort(match.candidates.begin(), match.candidates.end(),
              [](const engine::ItemSummary& a, const engine::ItemSummary& b) {
                  const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
                  return byName != 0 ? byName < 0 : a.id < b.id;
              });
    if (match.candidates.size() == 1) {
        match.id = match.candidates.first().id;
        match.candidates.clear();
    }
    return match;
}

std::optional<QString> matchSection(const crypto::SectionList& sections, const QString& wanted)
{
    for (const crypto::Section& section : sections) {
        if (section.id.compare(wanted, Qt::CaseInsensitive) == 0 ||
            section.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return section.id;
    }
    return std::nullopt;
}

} // namespace tamrel::cli
