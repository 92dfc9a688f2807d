/*
 * Runs the open and save dialogs and remembers a folder for each kind of file. openFile() and
 * saveFile() set up a dialog that starts in folder(), then ask() runs it with the Chinese columns
 * and stores the chosen file's folder, where the next folder() call finds it. The settings are
 * opened afresh for each read and write.
 */
#include "filedialogs.h"

#include "store/settings/programsettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace FileDialogs {

namespace {

QString key(Kind kind)
{
    // Each kind needs a key of its own, or two kinds would share a folder; a changed key loses the
    // folder users have stored under it.
    switch (kind) {
    case Kind::Ledger: return QStringLiteral("folders/ledger");
    case Kind::Statement: return QStringLiteral("folders/statement");
    case Kind::Export: return QStringLiteral("folders/export");
    case Kind::Picture: return QStringLiteral("folders/picture");
    case Kind::Report: return QStringLiteral("folders/report");
    }
    return QString();
}

// The user's settings of the program, where the folders are kept.
std::unique_ptr<QSettings> settings() { return ProgramSettings::open(); }

// absolutePath() leaves out the file name: /home/u/a.pdf is kept as /home/u. The settings object
// is destroyed at the end of the statement, which writes the value out.
void remember(Kind kind, const QString &file) { settings()->setValue(key(kind), QFileInfo(file).absolutePath()); }

// Qt's file dialog model writes sizes and dates in the system's locale
// (English under LANG=C), calls a folder "Folder" (Qt's Chinese has no text
// for it) and its size column "体积": the columns as a Chinese user reads
// them, in the Chinese locale.
class ChineseFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            // The sections follow QFileSystemModel's column order: name, size, type, date
            // modified.
            switch (section) {
            case 0: return QStringLiteral("名称");
            case 1: return QStringLiteral("大小");
            case 2: return QStringLiteral("类型");
            case 3: return QStringLiteral("修改日期");
            default: break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // fileInfo() exists only on Qt's file system model; over another source, for other roles
        // and for the name column the data passes through unchanged.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        // The source model understands only its own indexes, so the proxy's index is mapped first.
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : chinese.formattedDataSize(info.size());
        case 2:
            if (info.isDir())
                return QStringLiteral("文件夹");
            // A file, unlike a folder, keeps the type text Qt gives it.
            break;
        case 3: return chinese.toString(info.lastModified(), QLocale::ShortFormat);
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString ask(QFileDialog &dialog, Kind kind, QString *selectedFilter)
{
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new ChineseFileModel(&dialog));
    // A cancelled dialog returns here, leaving the remembered folder and *selectedFilter as they
    // were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString path = dialog.selectedFiles().first();
    remember(kind, path);
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return path;
}

} // namespace

QString folder(Kind kind, const QString &fallback)
{
    const QString remembered = settings()->value(key(kind)).toString();
    // A folder that is gone is passed over but not erased from the settings, so it is used again
    // should it come back.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    if (!fallback.isEmpty() && QFileInfo(fallback).isDir())
        return fallback;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString openFile(QWidget *parent, Kind kind, const QString &title, const QString &filter, const QString &fallback)
{
    QFileDialog dialog(parent, title, folder(kind, fallback), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ask(dialog, kind, nullptr);
}

QString saveFile(QWidget *parent, Kind kind, const QString &title, const QString &name, const QString &filter,
                 QString *selectedFilter, QFileDialog::Options options)
{
    // The start path includes the file name: folder /home/u and name a.pdf give /home/u/a.pdf,
    // which opens /home/u with a.pdf filled in.
    QFileDialog dialog(parent, title, QDir(folder(kind)).filePath(name), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // This replaces the whole set of options; with the default {} DontConfirmOverwrite is off, so
    // the dialog asks.
    dialog.setOptions(options);
    return ask(dialog, kind, selectedFilter);
}

} // namespace FileDialogs
