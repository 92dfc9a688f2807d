#pragma once

// Loads Qt's own Simplified Chinese translation (qtbase_zh_CN from Qt's
// translations folder, QLibraryInfo::TranslationsPath) into the application,
// so that Qt's standard buttons, the context menus of text fields and Qt's
// dialogs speak Chinese like the rest of the program, and makes Chinese
// (China) the default locale, by which Qt's widgets write dates, data sizes
// and the names of file types. Call once, after the application object
// exists. Returns false when the translation is not installed; the program
// then goes on with Qt's English texts.
bool installChineseTranslation();
