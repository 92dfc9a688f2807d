#include "chinesetranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installChineseTranslation()
{
    // Qt's widgets write dates, sizes and the names of file types by the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Owned by the application, so it lives as long as the texts it gives.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
