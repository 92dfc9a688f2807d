/*
 * Adds import and export to the window's file menu and takes files dropped on that window. The
 * menu command and the drop both end in importFile(), which runs the preview dialog and then shows
 * its result. Export asks for scope, kinds and format, gathers the entries from the grids or from
 * the ledger, and writes them in the background. A LedgerError raised while a preview is prepared
 * or an export is written ends in a message to the user.
 */
#include "transferactions.h"

#include "store/schema/ledgerschema.h"

#include "backgroundwork.h"
#include "exportdialog.h"
#include "importpreviewdialog.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/transfererror.h"
#include "store/values/money.h"
#include "transfermessage.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTimer>

namespace {

// Gives the first URL that is an existing local file, passing over folders and web links: for a
// folder followed by two files it is the first of the files. An empty result tells eventFilter()
// to leave the event alone.
QString localFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return {};
}

} // namespace

// The window is the QObject parent, so this object is deleted with it, and Qt then drops the event
// filter as well.
TransferActions::TransferActions(const LedgerParts &parts, ProgressWatch readingWatch)
    : QObject(parts.window), m_window(parts.window), m_parts(parts), m_readingWatch(std::move(readingWatch))
{
    setObjectName(QStringLiteral("TransferActions"));
    m_import = parts.fileMenu->addAction(QStringLiteral("导入账单…"));
    m_import->setObjectName(QStringLiteral("ImportStatementAction"));
    m_import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_import->setStatusTip(QStringLiteral("导入支付宝、微信支付账单或其他 CSV、Excel 文件"));
    m_export = parts.fileMenu->addAction(QStringLiteral("导出…"));
    m_export->setObjectName(QStringLiteral("ExportAction"));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_import, &QAction::triggered, this, &TransferActions::chooseAndImport);
    connect(m_export, &QAction::triggered, this, &TransferActions::exportEntries);
    // Watched for the whole application, so that a file dropped on a field
    // that takes dropped text is imported rather than typed in.
    m_window->setAcceptDrops(true);
    qApp->installEventFilter(this);
}

bool TransferActions::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the application, so the cheap test of the type comes first
    // and lets all others through.
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A dialog is its own window(), so drops on an open dialog are left to that dialog.
    if (!widget || widget->window() != m_window)
        return false;
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Returning true
        // keeps the event from the widget under the cursor, which might refuse the file or take it
        // as text.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!localFile(e->mimeData()).isEmpty()) {
            e->acceptProposedAction();
            return true;
        }
    } else {
        auto *e = static_cast<QDropEvent *>(event);
        // The path is copied out now, because the event and its data are gone by the time the
        // timer runs.
        const QString path = localFile(e->mimeData());
        if (!path.isEmpty()) {
            e->acceptProposedAction();
            // The preview opens after the drop has ended.
            QTimer::singleShot(0, this, [this, path] { importFile(path); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TransferActions::chooseAndImport()
{
    const QString path = FileDialogs::openFile(m_window, FileDialogs::Kind::Statement, QStringLiteral("导入账单"),
                                               QStringLiteral("账单文件 (*.csv *.xlsx *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        importFile(path);
}

void TransferActions::importFile(const QString &path)
{
    // Both pages are asked, whichever is in front, since the imported rows can be of either kind.
    // The check sits here so that it holds for dropped files as well as for the menu.
    if (m_parts.incomePage->hasPendingEntry() || m_parts.expensePage->hasPendingEntry()) {
        TransferMessage::information(
            m_window, QStringLiteral("有一条记录正在添加或修改，还没有保存。请先保存或取消它，再导入账单。"));
        return;
    }
    // Declared outside the try block because it is used after it. If the constructor throws, the
    // pointer stays null, and both handlers return before exec() is reached.
    std::unique_ptr<ImportPreviewDialog> dialog;
    try {
        // The accounts, once the family uses them: a ledger without them
        // imports as before.
        AccountBook *accounts = m_parts.schema && m_parts.schema->available("accounts") ? m_parts.accounts : nullptr;
        dialog = std::make_unique<ImportPreviewDialog>(m_parts.connection, path, m_window, accounts, m_readingWatch);
        // The backup and the rules have to be set before exec(), since the user can press 导入 as
        // soon as the dialog runs.
        dialog->backUpFirst(m_parts.backupBeforeChange);
        if (m_parts.schema && m_parts.schema->available("categories"))
            dialog->useRules();
    } catch (const ReadCancelled &) {
        return; // the user stopped the reading: nothing to say
    } catch (const LedgerError &e) {
        TransferMessage::error(m_window, e);
        return;
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The lists have read themselves again as the connection announced it.
    TransferMessage::information(m_window, dialog->resultText());
}

std::vector<Exporter::Entry> TransferActions::shownEntries(Exporter::Kinds kinds) const
{
    std::vector<Exporter::Entry> out;
    // Income comes before expense, and the sort at the end builds on that order.
    for (LedgerPage *page : {m_parts.incomePage, m_parts.expensePage}) {
        const EntryKind kind = page == m_parts.incomePage ? EntryKind::Income : EntryKind::Expense;
        if ((kinds == Exporter::Kinds::Income && kind != EntryKind::Income)
            || (kinds == Exporter::Kinds::Expense && kind != EntryKind::Expense))
            continue;
        GridModel *model = page->grid()->model();
        Dataset *ds = model->dataset();
        // A page whose dataset is missing or not open adds nothing and raises no error.
        if (!ds || !ds->isActive())
            continue;
        model->arrangeNow(); // a queued arrangement, done before its rows are read
        const LedgerPageDesign &d = page->design();
        // The positions are looked up once per page, in the order amount, date, item, remark; for
        // a negative one text() gives an empty string.
        const int fields[4] = {ds->fieldIndex(d.amountField), ds->fieldIndex(d.dateField), ds->fieldIndex(d.itemField),
                               ds->fieldIndex(d.remarkField)};
        auto text = [ds](int row, int field) {
            if (field < 0)
                return QString();
            const QVariant v = ds->value(row, field);
            // Dates become ISO text, whose alphabetical order is also the order in time; the sort
            // below compares them as plain strings.
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().toString(Qt::ISODate);
            return v.isNull() ? QString() : v.toString();
        };
        for (int row : model->shownRows()) {
            Exporter::Entry e;
            e.kind = kind;
            const QString amount = text(row, fields[0]);
            const auto units = Money::parseLenient(amount.toStdString());
            // An amount that cannot be parsed is exported as its trimmed text instead of being
            // dropped or turned into zero.
            e.amount = units ? Money::toText(*units) : amount.trimmed();
            e.date = text(row, fields[1]).trimmed();
            e.item = text(row, fields[2]);
            e.remark = text(row, fields[3]);
            out.push_back(std::move(e));
        }
    }
    // Merges the two pages by date. The sort is stable, so entries of one day keep income before
    // expense and their order within each page: income of 03-02 and 03-01 with an expense of 03-01
    // gives income 03-01, expense 03-01, income 03-02. A single kind keeps the order of its grid.
    if (kinds == Exporter::Kinds::Both)
        std::stable_sort(out.begin(), out.end(),
                         [](const Exporter::Entry &a, const Exporter::Entry &b) { return a.date < b.date; });
    return out;
}

void TransferActions::exportEntries()
{
    // Any page other than the income page presets expense.
    const Exporter::Kinds preset =
        m_parts.pages->currentWidget() == m_parts.incomePage ? Exporter::Kinds::Income : Exporter::Kinds::Expense;
    ExportDialog dialog(QDate::currentDate(), preset, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool xlsx = dialog.format() == Exporter::Format::Xlsx;
    const QString path =
        FileDialogs::saveFile(m_window, FileDialogs::Kind::Export, QStringLiteral("导出"), dialog.defaultFileName(),
                              xlsx ? QStringLiteral("Excel 工作簿 (*.xlsx)") : QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // Writing over the open ledger would replace the books with their export.
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(m_parts.connection->filePath()).canonicalFilePath()) {
        TransferMessage::information(m_window,
                                     QStringLiteral("“%1”是正在使用的账本，不能用导出的文件覆盖它。请换一个文件名。")
                                         .arg(QDir::toNativeSeparators(path)));
        return;
    }
    try {
        std::vector<Exporter::Entry> entries;
        // Only Shown reads the grids; the other scopes query the ledger and so do not depend on
        // what the pages display.
        switch (dialog.scope()) {
        case ExportDialog::Scope::Shown: entries = shownEntries(dialog.kinds()); break;
        case ExportDialog::Scope::Month:
            entries = Exporter::query(*m_parts.connection, dialog.kinds(), dialog.year(), dialog.month());
            break;
        case ExportDialog::Scope::Year:
            entries = Exporter::query(*m_parts.connection, dialog.kinds(), dialog.year());
            break;
        case ExportDialog::Scope::All: entries = Exporter::query(*m_parts.connection, dialog.kinds()); break;
        }
        Exporter::Written written;
        // The work refers to local variables, so it relies on runInBackground() returning only
        // when the work is finished; written is read right after it.
        runInBackground(m_window, QStringLiteral("正在导出…"),
                        [&] { written = Exporter::write(path, dialog.format(), dialog.kinds(), entries); });
        // The path is filled in last, so that a "%1" in a file name is not taken for a
        // placeholder.
        QString told =
            QStringLiteral("已导出 %1 条记录到“%2”。").arg(entries.size()).arg(QDir::toNativeSeparators(path));
        if (written.shortenedTexts > 0)
            told += QStringLiteral(
                        "\n\n有 %1 处文字超过 Excel 一个单元格能放的 32767 个字符，已截短，末尾标有“…（已截短）”。"
                        "要保留全文，请导出为 CSV。")
                        .arg(written.shortenedTexts);
        TransferMessage::information(m_window, told);
    } catch (const LedgerError &e) {
        TransferMessage::error(m_window, e);
    }
}
