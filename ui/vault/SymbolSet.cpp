/*
 * Holds the fixed table of avatar symbols and answers two questions from it: whether a name is a
 * symbol, and which icon file draws it. symbolIconName() checks the name through isSymbol() first,
 * so only names from the table are ever converted.
 */
#include "ui/vault/SymbolSet.h"

using namespace Qt::StringLiterals;

namespace tamrel::ui {

const QList<SymbolGroup>& symbolGroups()
{
    // Built on the first call, which C++ makes thread-safe, and constant afterwards. The returned
    // reference therefore stays valid and can be shared between threads.
    static const QList<SymbolGroup> groups = {
        {u"places"_s,
         {u"Landmark"_s, u"Building2"_s, u"Building"_s, u"Store"_s, u"House"_s, u"Hotel"_s, u"Hospital"_s, u"School"_s,
          u"Factory"_s, u"Warehouse"_s, u"Church"_s}},
        {u"office"_s,
         {u"Briefcase"_s, u"FileText"_s, u"Folder"_s, u"Mail"_s, u"Mailbox"_s, u"Calendar"_s, u"Calculator"_s,
          u"ClipboardList"_s, u"Presentation"_s, u"Paperclip"_s, u"Printer"_s, u"Newspaper"_s, u"Handshake"_s,
          u"Scale"_s, u"ChartLine"_s, u"IdCard"_s}},
        {u"money"_s,
         {u"CreditCard"_s, u"Wallet"_s, u"Banknote"_s, u"PiggyBank"_s, u"Coins"_s, u"Receipt"_s, u"ShoppingCart"_s,
          u"ShoppingBag"_s, u"Bitcoin"_s, u"Ticket"_s}},
        {u"devices"_s,
         {u"Smartphone"_s, u"Phone"_s, u"Laptop"_s, u"Monitor"_s, u"Tablet"_s, u"Router"_s, u"Wifi"_s, u"Server"_s,
          u"Database"_s, u"Cloud"_s, u"Tv"_s, u"Watch"_s, u"Headphones"_s, u"Camera"_s, u"Gamepad2"_s, u"Code"_s}},
        {u"life"_s, {u"Car"_s,      u"Plane"_s,  u"Train"_s,         u"Bus"_s,           u"Truck"_s,    u"Ship"_s,
                     u"Bike"_s,     u"Fuel"_s,   u"HeartPulse"_s,    u"Stethoscope"_s,   u"Pill"_s,     u"Dumbbell"_s,
                     u"Utensils"_s, u"Coffee"_s, u"Gift"_s,          u"GraduationCap"_s, u"BookOpen"_s, u"Music"_s,
                     u"Film"_s,     u"Globe"_s,  u"MessageCircle"_s, u"Wrench"_s,        u"Hammer"_s,   u"Scissors"_s}},
        {u"security"_s,
         {u"Key"_s, u"Lock"_s, u"Shield"_s, u"User"_s, u"Users"_s, u"Baby"_s, u"Star"_s, u"Heart"_s, u"Crown"_s,
          u"Trophy"_s}},
    };
    return groups;
}

bool isSymbol(const QString& name)
{
    for (const SymbolGroup& group : symbolGroups()) {
        if (group.names.contains(name))
            return true;
    }
    return false;
}

// Derives the file name from the symbol's spelling, so a new table entry needs an icon whose name
// follows the same rule.
QString symbolIconName(const QString& name)
{
    if (!isSymbol(name))
        return {};
    // The icon files use the published kebab-case names: a hyphen before each capital after the first
    // letter and before a run of digits ("GraduationCap" -> "graduation-cap", "Gamepad2" -> "gamepad-2").
    QString fileName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // "HeartPulse" gets no hyphen at index 0 and one before the "P" at index 5, giving
        // "heart-pulse". A digit after a digit continues its run. The test i > 0 also guards the
        // look at the previous character.
        const bool startsWord = i > 0 && (c.isUpper() || (c.isDigit() && !name.at(i - 1).isDigit()));
        if (startsWord)
            fileName += u'-';
        fileName += c.toLower();
    }
    return fileName;
}

} // namespace tamrel::ui
