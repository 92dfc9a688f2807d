#include "searchmemory.h"

#include "store/settings/programsettings.h"

#include <QSettings>

namespace {

QStringList fields(const SearchForm &form)
{
    const char *kind = form.kind == SearchKind::Income    ? "income"
                       : form.kind == SearchKind::Expense ? "expense"
                                                          : "both";
    return {form.text, form.amountFrom, form.amountTo, form.dateFrom, form.dateTo, QString::fromLatin1(kind)};
}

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
    return form;
}

QList<SearchForm> readArray(QSettings &settings, const QString &name)
{
    QList<SearchForm> list;
    const int count = settings.beginReadArray(name);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        list.append(formOf(settings.value(QStringLiteral("fields")).toStringList()));
    }
    settings.endArray();
    return list;
}

void writeArray(QSettings &settings, const QString &name, const QList<SearchForm> &list)
{
    settings.remove(name);
    settings.beginWriteArray(name, int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("fields"), fields(list[i]));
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
    return readArray(*settings, QStringLiteral("recent"));
}

void remember(const SearchForm &form)
{
    if (form.isEmpty())
        return;
    auto settings = ProgramSettings::open();
    settings->beginGroup(Group);
    QList<SearchForm> list = readArray(*settings, QStringLiteral("recent"));
    list.removeIf([&](const SearchForm &f) { return f == form; });
    list.prepend(form);
    while (list.size() > RecentCount)
        list.removeLast();
    writeArray(*settings, QStringLiteral("recent"), list);
}

} // namespace SearchMemory
