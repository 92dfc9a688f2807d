/*
 * Turns search forms into lists of strings and back, and keeps two arrays of them in the program's
 * settings: the recent searches and the named ones. Each call opens the settings, reads the whole
 * array and, for a change, writes the whole array back, so nothing is held in memory between
 * calls.
 */
#include "searchmemory.h"

#include "store/settings/programsettings.h"

#include <QSettings>

namespace {

// The place in the list is the field's only label, and formOf() reads by the same numbers. A new
// field belongs at the end, or the searches already stored would be read wrongly.
QStringList fields(const SearchForm &form)
{
    const char *kind = form.kind == SearchKind::Income    ? "income"
                       : form.kind == SearchKind::Expense ? "expense"
                                                          : "both";
    // An account or category that is not chosen is stored as empty text, and its name only goes
    // along with an id.
    return {form.text,
            form.amountFrom,
            form.amountTo,
            form.dateFrom,
            form.dateTo,
            QString::fromLatin1(kind),
            form.account ? QString::number(*form.account) : QString(),
            form.account ? form.accountName : QString(),
            form.category ? QString::number(*form.category) : QString(),
            form.category ? form.categoryPath : QString(),
            form.unfiled ? QStringLiteral("unfiled") : QString()};
}

// value() gives empty text past the end of the list, so a shorter list still makes a form, with
// the missing fields empty.
SearchForm formOf(const QStringList &fields)
{
    SearchForm form;
    form.text = fields.value(0);
    form.amountFrom = fields.value(1);
    form.amountTo = fields.value(2);
    form.dateFrom = fields.value(3);
    form.dateTo = fields.value(4);
    const QString kind = fields.value(5);
    form.kind = kind == QLatin1String("income")    ? SearchKind::Income
                : kind == QLatin1String("expense") ? SearchKind::Expense
                                                   : SearchKind::Both;
    // Empty text is no number, so toLongLong() clears the flag and the optional stays unset. Each
    // call sets the flag anew, which lets the category use it again.
    bool isNumber = false;
    const qint64 account = fields.value(6).toLongLong(&isNumber);
    if (isNumber) {
        form.account = account;
        form.accountName = fields.value(7);
    }
    const qint64 category = fields.value(8).toLongLong(&isNumber);
    if (isNumber) {
        form.category = category;
        form.categoryPath = fields.value(9);
    }
    form.unfiled = fields.value(10) == QLatin1String("unfiled");
    return form;
}

// Works inside the group the caller has begun. An array that does not exist has size 0 and gives
// an empty list.
QList<SearchMemory::Saved> readArray(QSettings &settings, const QString &name)
{
    QList<SearchMemory::Saved> list;
    const int count = settings.beginReadArray(name);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        list.append({settings.value(QStringLiteral("name")).toString(),
                     formOf(settings.value(QStringLiteral("fields")).toStringList())});
    }
    settings.endArray();
    return list;
}

void writeArray(QSettings &settings, const QString &name, const QList<SearchMemory::Saved> &list)
{
    // Without this, a shorter list would leave old elements behind: going from 5 searches to 4
    // would keep the keys of the fifth.
    settings.remove(name);
    settings.beginWriteArray(name, int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        settings.setArrayIndex(i);
        // Recent searches have no name; the key is left out and reads back as empty text.
        if (!list[i].name.isEmpty())
            settings.setValue(QStringLiteral("name"), list[i].name);
        settings.setValue(QStringLiteral("fields"), fields(list[i].form));
    }
    settings.endArray();
}

const QString Group = QStringLiteral("search");

} // namespace

namespace SearchMemory {

QList<SearchForm> recent()
{
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    QList<SearchForm> forms;
    for (const Saved &s : readArray(*settings, QStringLiteral("recent")))
        forms.append(s.form);
    return forms;
}

void remember(const SearchForm &form)
{
    if (form.isEmpty())
        return;
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    QList<Saved> list = readArray(*settings, QStringLiteral("recent"));
    // Equal searches go before the new one is put first. With 10 kept, an unknown search makes 11
    // and the oldest falls off; a known one only moves, and the count stays 10.
    list.removeIf([&](const Saved &s) { return s.form == form; });
    list.prepend({QString(), form});
    while (list.size() > RecentCount)
        list.removeLast();
    writeArray(*settings, QStringLiteral("recent"), list);
}

QList<Saved> saved()
{
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    return readArray(*settings, QStringLiteral("saved"));
}

void save(const QString &name, const SearchForm &form)
{
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    QList<Saved> list = readArray(*settings, QStringLiteral("saved"));
    // Names are compared exactly, case included. A search saved again keeps its place in the list;
    // a new name goes to the end.
    auto it = std::find_if(list.begin(), list.end(), [&](const Saved &s) { return s.name == name; });
    if (it != list.end())
        it->form = form;
    else
        list.append({name, form});
    writeArray(*settings, QStringLiteral("saved"), list);
}

void forget(const QString &name)
{
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    QList<Saved> list = readArray(*settings, QStringLiteral("saved"));
    list.removeIf([&](const Saved &s) { return s.name == name; });
    writeArray(*settings, QStringLiteral("saved"), list);
}

} // namespace SearchMemory
