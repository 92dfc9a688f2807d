/*
 * Reads a statement file, shows its rows for checking and writes the chosen ones to the ledger.
 * The path of a plan is: read and recognise on a background thread, judge() against the ledger on
 * the window's thread, then showPlan(), which gives the rows to the model and keeps the rest in
 * m_plan. A change of encoding or column mapping takes a copy along that path again and replaces
 * the old plan only when it succeeds. importNow() works on the model's plan, which has the user's
 * ticks and edits, and useRules() adds the import rules.
 */
#include "importpreviewdialog.h"

#include "paymentaccountquestion.h"
#include "store/accounts/accountbook.h"
#include "store/transfer/importaccounts.h"

#include "backgroundwork.h"
#include "importpreviewmodel.h"
#include "store/categories/importrules.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/foreignobjects.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/importbackup.h"
#include "store/transfer/importedtext.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/mappingmemory.h"
#include "store/transfer/statementlayout.h"
#include "store/transfer/transfererror.h"
#include "transfermessage.h"
#include "ui/common/backupbeforechange.h"
#include "ui/common/confirmation.h"
#include "ui/common/programname.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The 去向 column's editor: 收入, 消费 or 不导入, and 转账 for a move between
// the family's accounts.
class WhereDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // 转账 is offered only in rows the model marks for it, so the list is built anew for each cell
    // edited.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->addItems({ImportText::kindName(EntryKind::Income), ImportText::kindName(EntryKind::Expense),
                       QStringLiteral("不导入")});
        if (index.data(ImportPreviewModel::TransferOfferedRole).toBool())
            box->addItem(QStringLiteral("转账"));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    // The choice travels as its text, in both directions. The texts in createEditor() must
    // therefore stay the ones the model gives and takes for this column under Qt::EditRole.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

// Lets a combo box item carry a list of columns as its data. An empty list is a choice of its own
// (no column), and fromVariant() gives it back as such.
QVariantList toVariant(const QList<int> &columns)
{
    QVariantList out;
    for (int c : columns)
        out << c;
    return out;
}

// An invalid QVariant gives an empty list too, so this result cannot tell "default" from "no
// column"; mappingChanged() tells the item box's default by its index instead.
QList<int> fromVariant(const QVariant &v)
{
    QList<int> out;
    for (const QVariant &c : v.toList())
        out << c.toInt();
    return out;
}

// value() gives an empty name for a column outside the header, where at() would not allow the
// index.
QString columnNames(const QStringList &header, const QList<int> &columns)
{
    QStringList names;
    for (int c : columns)
        names << header.value(c);
    return names.join(QStringLiteral("、"));
}

// QLabel guesses by default whether a text is rich text. With the format fixed, a path or caption
// that contains something like "<b>" is shown letter by letter.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Reads the file before any widget is made. A failed or cancelled read throws out of the
// constructor, so the caller must be ready for the exception and then has no dialog. Connection
// and account book are kept as plain pointers and must outlive the dialog; `accounts` may be null,
// which leaves out transfers and payment accounts.
ImportPreviewDialog::ImportPreviewDialog(LedgerConnection *connection, const QString &path, QWidget *parent,
                                         AccountBook *accounts, const ProgressWatch &readingWatch)
    : QDialog(parent), m_connection(connection), m_accounts(accounts), m_model(new ImportPreviewModel(this))
{
    setObjectName(QStringLiteral("ImportPreviewDialog"));
    setWindowTitle(QStringLiteral("导入账单 - %1").arg(QFileInfo(path).fileName()));

    // The progress dialog belongs to `parent`, as this dialog is not on screen yet. The work
    // writes m_file and m_plan from its own thread, which holds because this thread does not touch
    // them before the call returns.
    runCancellable(
        parent, QStringLiteral("正在读取账单…"),
        [&](BackgroundProgress &progress) {
            // Reading takes the first 90 per cent of the bar; recognising reports nothing, so the
            // rest is left for it.
            m_file = StatementFile::load(path, std::nullopt, progress.share(0, 90));
            m_plan = StatementLayout::recognise(m_file.sheet);
        },
        readingWatch);
    // Only a file of no known format depends on the user's column choices. When a mapping was
    // remembered for the same header, the rows are built again from it before they are judged and
    // shown.
    if (m_plan.source == StatementSource::Generic) {
        if (const auto remembered = MappingMemory::recall(*ProgramSettings::open(), m_plan.header)) {
            m_plan.columns = *remembered;
            runInBackground(parent, QStringLiteral("正在读取账单…"),
                            [&] { StatementLayout::rebuild(m_plan, m_file.sheet); });
        }
    }
    // On this thread and not in the work above, because it uses the ledger connection, which
    // background work must not touch.
    judge(m_plan);
    // Kept apart from m_plan, whose text columns change with the user's choice, so that the
    // default entry of the item box can be restored.
    m_defaultText = m_plan.text;

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("文件："), plainLabel(QDir::toNativeSeparators(path), this));
    m_source = plainLabel(QString(), this);
    m_source->setObjectName(QStringLiteral("SourceLabel"));
    form->addRow(QStringLiteral("识别为："), m_source);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("EncodingBox"));
    // Each entry carries its encoding as data, and the box is set and read through that data, so
    // the order of the entries does not matter. The mark for the detected encoding is left out for
    // a workbook, where the box is disabled.
    for (TextEncoding::Encoding e : TextEncoding::All)
        m_encoding->addItem(
            TextEncoding::name(e)
                + (e == m_file.detected && !m_file.workbook ? QStringLiteral("（自动识别）") : QString()),
            int(e));
    m_encoding->setCurrentIndex(m_encoding->findData(int(m_file.encoding)));
    m_encoding->setEnabled(!m_file.workbook);
    if (m_file.workbook)
        m_encoding->setToolTip(QStringLiteral("Excel 工作簿不需要选择编码。"));
    form->addRow(QStringLiteral("编码："), m_encoding);
    layout->addLayout(form);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("NotesView"));
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(fontMetrics().lineSpacing() * 5 + 10);
    layout->addWidget(m_notes);

    buildMapping();
    layout->addWidget(m_statementMapping);
    layout->addWidget(m_columnMapping);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("PreviewTable"));
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(ImportPreviewModel::Where, new WhereDelegate(m_table));
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int em = fontMetrics().horizontalAdvance(QChar(0x4E2D));
    // Widths in Chinese characters, one for each model column: with characters 14 pixels wide the
    // first column gets 4 * 14 + 12 = 68 pixels. The loop runs to ColumnCount, so a new model
    // column needs a number here too.
    const int widths[] = {4, 6, 8, 7, 10, 16, 20};
    for (int c = 0; c < ImportPreviewModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c] * em + 12);
    layout->addWidget(m_table, 1);

    // Another tool's triggers run inside the import's write: said before 导入.
    const std::vector<ForeignObject> &foreign = m_connection->findForeignObjects();
    m_foreignObjects = plainLabel(ForeignObjects::warning(foreign, QStringLiteral("“%1”").arg(m_connection->filePath()))
                                      + QStringLiteral("\n要照样导入，请按“导入”；否则请按“取消”。"),
                                  this);
    m_foreignObjects->setObjectName(QStringLiteral("ForeignObjectsLabel"));
    m_foreignObjects->setWordWrap(true);
    m_foreignObjects->setStyleSheet(QStringLiteral("color: #a00000;"));
    // The label is always made and shown only when something was found. It warns and does not
    // block: whether 导入 can be pressed is decided in updateSummary() alone.
    m_foreignObjects->setVisible(!foreign.empty());
    layout->addWidget(m_foreignObjects);

    m_summary = plainLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_textNote = plainLabel(QString(), this);
    m_textNote->setObjectName(QStringLiteral("TextNoteLabel"));
    m_textNote->setWordWrap(true);
    layout->addWidget(m_textNote);

    auto *buttons = new QDialogButtonBox(this);
    // Run at each click, so it sees the selection of that moment. The view shows m_model directly,
    // with no proxy between, so the view's row numbers are the model's.
    auto selectedRows = [this] {
        QList<int> rows;
        for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    };
    QPushButton *tick = buttons->addButton(QStringLiteral("勾选选中的行"), QDialogButtonBox::ActionRole);
    tick->setObjectName(QStringLiteral("TickSelectedButton"));
    QPushButton *untick = buttons->addButton(QStringLiteral("不导入选中的行"), QDialogButtonBox::ActionRole);
    untick->setObjectName(QStringLiteral("UntickSelectedButton"));
    connect(tick, &QPushButton::clicked, this, [this, selectedRows] { m_model->setTicked(selectedRows(), true); });
    connect(untick, &QPushButton::clicked, this, [this, selectedRows] { m_model->setTicked(selectedRows(), false); });
    m_importButton = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    m_importButton->setObjectName(QStringLiteral("ImportButton"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    // The button has the accept role, but the button box's accepted() is not connected: the dialog
    // closes only when importNow() succeeds, and stays open with its rows after a failure or 取消.
    connect(m_importButton, &QPushButton::clicked, this, [this] {
        if (importNow())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_model, &ImportPreviewModel::ticksChanged, this, &ImportPreviewDialog::updateSummary);
    // activated() comes only from the user's choice, not from setCurrentIndex(). readAgain() can
    // therefore put the box back without starting another read.
    connect(m_encoding, &QComboBox::activated, this,
            [this] { readAgain(TextEncoding::Encoding(m_encoding->currentData().toInt())); });

    resize(1000, 640);
    // Comes last, as it fills the widgets made above. The plan is passed by value, so m_plan is
    // emptied into the parameter and filled from it again, with no move of an object onto itself.
    showPlan(std::move(m_plan));
}

ImportPreviewDialog::~ImportPreviewDialog() = default;

// Needs m_columnMapping, the box's parent, and the header in m_plan. The data is the column
// counted from 0, or -1 for 无, while the text counts from 1: column 0 reads "第 1 列".
QComboBox *ImportPreviewDialog::columnBox(const QString &name, bool allowNone)
{
    auto *box = new QComboBox(m_columnMapping);
    box->setObjectName(name);
    if (allowNone)
        box->addItem(QStringLiteral("（无）"), -1);
    for (int c = 0; c < m_plan.header.size(); ++c)
        box->addItem(QStringLiteral("第 %1 列：%2").arg(c + 1).arg(m_plan.header.at(c)), c);
    connect(box, &QComboBox::activated, this, &ImportPreviewDialog::mappingChanged);
    return box;
}

// Makes the choices for both sorts of file from m_plan and shows the one that fits its source. The
// constructor and readAgain() call it; the caller puts both widgets into the layout, and
// showPlan() then selects the current columns.
void ImportPreviewDialog::buildMapping()
{
    m_building = true;
    // Statements: where item and remark come from.
    m_statementMapping = new QWidget(this);
    auto *sf = new QFormLayout(m_statementMapping);
    sf->setContentsMargins(0, 0, 0, 0);
    m_itemSource = new QComboBox(m_statementMapping);
    m_itemSource->setObjectName(QStringLiteral("ItemSourceBox"));
    m_remarkSource = new QComboBox(m_statementMapping);
    m_remarkSource->setObjectName(QStringLiteral("RemarkSourceBox"));
    if (m_plan.source != StatementSource::Generic) {
        QString item = QStringLiteral("默认：%1").arg(columnNames(m_plan.header, m_plan.text.itemColumns));
        // Income may take its item from other columns than expense; the second list is named only
        // when it really differs.
        if (!m_plan.text.incomeItemColumns.isEmpty() && m_plan.text.incomeItemColumns != m_plan.text.itemColumns)
            item += QStringLiteral("；收入：%1").arg(columnNames(m_plan.header, m_plan.text.incomeItemColumns));
        // This default stands for two column lists, which the data of one entry does not hold, so
        // it carries none and is known by being at index 0. The remark's default is a single list
        // and carries it.
        m_itemSource->addItem(item + QStringLiteral("（取第一个不空的）"), QVariant());
        m_remarkSource->addItem(QStringLiteral("默认：%1").arg(columnNames(m_plan.header, m_plan.text.remarkColumns)),
                                toVariant(m_plan.text.remarkColumns));
        for (int c = 0; c < m_plan.header.size(); ++c) {
            // Columns without a caption are left out, so the position in the box can differ from
            // the column number; the number goes along as data for that reason.
            if (m_plan.header.at(c).isEmpty())
                continue;
            m_itemSource->addItem(m_plan.header.at(c), QVariantList{c});
            m_remarkSource->addItem(m_plan.header.at(c), QVariantList{c});
        }
        m_remarkSource->addItem(QStringLiteral("不填"), QVariantList{});
    }
    sf->addRow(QStringLiteral("项目（进帐项/消费项）取自："), m_itemSource);
    sf->addRow(QStringLiteral("备注取自："), m_remarkSource);
    connect(m_itemSource, &QComboBox::activated, this, &ImportPreviewDialog::mappingChanged);
    connect(m_remarkSource, &QComboBox::activated, this, &ImportPreviewDialog::mappingChanged);
    m_statementMapping->setVisible(m_plan.source != StatementSource::Generic);

    // Other CSVs: every column, and how income and expense are told apart.
    m_columnMapping = new QWidget(this);
    auto *grid = new QHBoxLayout(m_columnMapping);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    grid->addLayout(left);
    grid->addLayout(right);
    m_dateColumn = columnBox(QStringLiteral("DateColumnBox"), true);
    m_amountColumn = columnBox(QStringLiteral("AmountColumnBox"), true);
    m_itemColumn = columnBox(QStringLiteral("ItemColumnBox"), true);
    m_remarkColumn = columnBox(QStringLiteral("RemarkColumnBox"), true);
    m_kindColumn = columnBox(QStringLiteral("KindColumnBox"), true);
    m_kindRule = new QComboBox(m_columnMapping);
    m_kindRule->setObjectName(QStringLiteral("KindRuleBox"));
    using Rule = ColumnMapping::KindRule;
    m_kindRule->addItem(QStringLiteral("按收支列（收入/支出）"), int(Rule::KindColumn));
    m_kindRule->addItem(QStringLiteral("按金额正负：正数为收入，负数为消费"), int(Rule::PositiveIsIncome));
    m_kindRule->addItem(QStringLiteral("按金额正负：正数为消费，负数为收入"), int(Rule::PositiveIsExpense));
    m_kindRule->addItem(QStringLiteral("全部是收入"), int(Rule::AllIncome));
    m_kindRule->addItem(QStringLiteral("全部是消费"), int(Rule::AllExpense));
    connect(m_kindRule, &QComboBox::activated, this, &ImportPreviewDialog::mappingChanged);
    left->addRow(QStringLiteral("日期："), m_dateColumn);
    left->addRow(QStringLiteral("金额："), m_amountColumn);
    left->addRow(QStringLiteral("项目："), m_itemColumn);
    right->addRow(QStringLiteral("备注："), m_remarkColumn);
    right->addRow(QStringLiteral("收入和消费："), m_kindRule);
    right->addRow(QStringLiteral("收支列："), m_kindColumn);
    m_columnMapping->setVisible(m_plan.source == StatementSource::Generic);
    m_building = false;
}

// Makes `plan` the current one and fills the widgets from it. The mapping widgets must already
// have been built for this plan's header. m_building keeps mappingChanged() from acting while the
// boxes are being set.
void ImportPreviewDialog::showPlan(ImportPlan plan)
{
    m_building = true;
    m_plan = std::move(plan);
    m_source->setText(m_plan.sourceName()
                      + (m_plan.source == StatementSource::Generic
                             ? QStringLiteral("（没有认出账单格式，请选择各列的含义）")
                             : QString()));
    m_notes->setPlainText(m_plan.notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!m_plan.notes.isEmpty());
    if (m_plan.source == StatementSource::Generic) {
        const ColumnMapping &m = m_plan.columns;
        m_dateColumn->setCurrentIndex(m_dateColumn->findData(m.date));
        m_amountColumn->setCurrentIndex(m_amountColumn->findData(m.amount));
        m_itemColumn->setCurrentIndex(m_itemColumn->findData(m.item));
        m_remarkColumn->setCurrentIndex(m_remarkColumn->findData(m.remark));
        m_kindColumn->setCurrentIndex(m_kindColumn->findData(m.kind));
        m_kindRule->setCurrentIndex(m_kindRule->findData(int(m.rule)));
        // The column that names the kind matters only under the rule that reads it.
        m_kindColumn->setEnabled(m.rule == ColumnMapping::KindRule::KindColumn);
    }
    // The rows are the model's alone (a large statement's are not kept
    // twice); the dialog keeps what they are built from.
    const QString note = ImportedText::note(m_plan);
    // The note above was made while the plan still had its rows. From here m_plan.rows is empty,
    // which keeps the copy for the model small; the rows are then moved into that copy. Code that
    // needs rows must ask m_model->plan().
    std::vector<ImportRow> rows = std::exchange(m_plan.rows, {});
    ImportPlan shown = m_plan;
    shown.rows = std::move(rows);
    m_model->setPlan(std::move(shown));
    m_textNote->setText(note);
    m_textNote->setVisible(!note.isEmpty());
    m_building = false;
    updateSummary();
}

// Counts what importNow() would write with the present ticks, after each change of them. The
// summary's wording is that of a finished import, so 已导入 is turned into 将导入 here; m_result later
// keeps it unchanged. With nothing to add the button is disabled.
void ImportPreviewDialog::updateSummary()
{
    const ImportWriter::Summary s = ImportWriter::summarize(m_model->plan());
    QString text = s.text();
    text.replace(QStringLiteral("已导入"), QStringLiteral("将导入"));
    m_summary->setText(text);
    m_importButton->setEnabled(s.addedCount() > 0);
}

// Reads the file again in another encoding. Everything happens on copies until the new plan has
// been read and judged, so that an exception up to there leaves file, plan and widgets as they
// were, and only the encoding box has to be put back.
void ImportPreviewDialog::readAgain(TextEncoding::Encoding encoding)
{
    if (encoding == m_file.encoding)
        return;
    const TextEncoding::Encoding before = m_file.encoding;
    try {
        ImportPlan plan;
        StatementFile again = m_file;
        runCancellable(this, QStringLiteral("正在按 %1 重新读取…").arg(TextEncoding::name(encoding)),
                       [&](BackgroundProgress &progress) {
                           again.reread(encoding, progress.share(0, 90));
                           plan = StatementLayout::recognise(again.sheet);
                       });
        // Before the members are replaced, since looking into the ledger can fail as well.
        judge(plan);
        m_file = std::move(again);
        // Another encoding may give other captions: the choices start anew.
        m_defaultText = plan.text;
        m_plan = std::move(plan);
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        // Taken before the widgets are deleted, which removes them from the layout. After form (0)
        // and notes (1) they stand at 2 and 3, so the new ones go in at 2 and 3, in front of the
        // table again.
        const int at = layout->indexOf(m_statementMapping);
        delete m_statementMapping;
        delete m_columnMapping;
        buildMapping();
        layout->insertWidget(at, m_statementMapping);
        layout->insertWidget(at + 1, m_columnMapping);
        showPlan(std::move(m_plan));
    } catch (const ReadCancelled &) {
        // The user stopped the read, so no message is needed; only the box returns to the encoding
        // still in use.
        m_encoding->setCurrentIndex(m_encoding->findData(int(before)));
    } catch (const LedgerError &e) {
        // The file is still read as it was.
        TransferMessage::error(this, e);
        m_encoding->setCurrentIndex(m_encoding->findData(int(before)));
    }
}

// Builds the rows again after a choice in either mapping widget. m_plan holds no rows, so they
// come fresh from the sheet; ticks and edits made in the table are not carried over.
void ImportPreviewDialog::mappingChanged()
{
    if (m_building)
        return;
    ImportPlan plan = m_plan;
    if (plan.source == StatementSource::Generic) {
        ColumnMapping &m = plan.columns;
        m.date = m_dateColumn->currentData().toInt();
        m.amount = m_amountColumn->currentData().toInt();
        m.item = m_itemColumn->currentData().toInt();
        m.remark = m_remarkColumn->currentData().toInt();
        m.kind = m_kindColumn->currentData().toInt();
        m.rule = ColumnMapping::KindRule(m_kindRule->currentData().toInt());
    } else {
        // Index 0 is the default with its two lists. A chosen column serves income and expense
        // alike.
        if (m_itemSource->currentIndex() == 0) {
            plan.text.itemColumns = m_defaultText.itemColumns;
            plan.text.incomeItemColumns = m_defaultText.incomeItemColumns;
        } else {
            plan.text.itemColumns = plan.text.incomeItemColumns = fromVariant(m_itemSource->currentData());
        }
        plan.text.remarkColumns = fromVariant(m_remarkSource->currentData());
    }
    try {
        // Only sheet and copied plan are used on the work's thread; judge() follows here because
        // of the ledger connection. m_plan is replaced by showPlan(), so a rebuild that throws
        // leaves it as it was.
        runInBackground(this, QStringLiteral("正在重新整理…"), [&] { StatementLayout::rebuild(plan, m_file.sheet); });
        judge(plan);
        showPlan(std::move(plan));
    } catch (const LedgerError &e) {
        TransferMessage::error(this, e);
    }
}

// Compares a plan with the ledger: marks duplicates and, with an account book, proposes transfers.
// It works on the plan's rows, so it must run after each rebuild and before showPlan() moves them
// out, and on the window's thread.
void ImportPreviewDialog::judge(ImportPlan &plan)
{
    ImportWriter::markDuplicates(*m_connection, plan);
    if (m_accounts)
        ImportAccounts::proposeTransfers(plan, m_accounts->importedTransferKeys());
}

// Asks for unknown payment accounts, makes the backup, writes the rows and then remembers the
// mapping. Returns true only when the rows were written; in every other case the dialog stays
// open.
bool ImportPreviewDialog::importNow()
{
    ImportPlan plan = m_model->plan();
    if (m_accounts) {
        // Each payment text once: asked when the ledger does not know it yet,
        // and remembered there for the next statement.
        try {
            const QHash<QString, qint64> known = m_accounts->paymentAccounts();
            for (const QString &text : ImportAccounts::paymentTexts(plan)) {
                if (known.contains(text))
                    continue;
                // No answer ends the whole import, not just this question.
                const std::optional<qint64> account = PaymentAccountQuestion::ask(this, *m_accounts, text);
                if (!account) {
                    TransferMessage::information(this, QStringLiteral("导入已取消，账本没有任何改动。"));
                    return false;
                }
                m_accounts->rememberPayment(text, *account);
            }
            // Read again, as `known` dates from before the questions and lacks the accounts just
            // given.
            plan.paymentAccounts = m_accounts->paymentAccounts();
        } catch (const LedgerError &e) {
            TransferMessage::error(this, e);
            return false;
        }
    }
    const int total = ImportWriter::summarize(plan).addedCount();
    // A copy of the ledger first, so that the import can be taken back as a
    // whole; the service has told the user when it could not make one.
    if (m_backup && !m_backup->make(ImportBackup::reason()))
        return false;
    // The write uses the ledger connection and so runs on this thread, not through
    // runCancellable(). The maximum is at least 1, because a range from 0 to 0 would show a busy
    // bar.
    QProgressDialog progress(QStringLiteral("正在导入 %1 笔记录…").arg(total), QStringLiteral("取消"), 0,
                             std::max(total, 1), this);
    progress.setWindowTitle(programName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        const ImportWriter::Summary s = ImportWriter::write(
            *m_connection, plan,
            [&](qint64 done, qint64) {
                // For a modal progress dialog setValue() also processes events. That keeps the
                // window drawn and lets a press on 取消 be seen in the next line, where false asks
                // write() to stop.
                progress.setValue(int(done));
                return !progress.wasCanceled();
            },
            m_accounts);
        // Closes the progress dialog before a message box can open.
        progress.reset();
        if (s.cancelled) {
            TransferMessage::information(this, QStringLiteral("导入已取消，账本没有任何改动。"));
            return false;
        }
        m_result = s.text();
    } catch (const LedgerError &e) {
        progress.reset();
        TransferMessage::error(this, e);
        return false;
    }
    // Only a mapping that led to a finished import is remembered; the constructor recalls it for
    // the next file with the same header.
    if (plan.source == StatementSource::Generic) {
        MappingMemory::remember(*ProgramSettings::open(), plan.header, plan.columns);
    }
    return true;
}

// Gives the model the ledger's import rules and, from then on, offers to make a rule of each item
// the user edits. Each call adds another connection, so a second call would ask each question
// twice. When the rules cannot be read at first, the error is shown and nothing is connected.
void ImportPreviewDialog::useRules()
{
    auto read = [this] {
        try {
            m_model->setRules(ImportRules(*m_connection).list());
            return true;
        } catch (const LedgerError &e) {
            TransferMessage::error(this, e);
            return false;
        }
    };
    if (!read())
        return;
    // Shared, because the slot must change the set while a lambda's own copies are constant; it
    // lives as long as the connection.
    auto asked = std::make_shared<QSet<QString>>();
    connect(m_model, &ImportPreviewModel::itemEdited, this, [this, read, asked](int row, const QString &item) {
        const RuleSubject subject = m_model->subjectOf(row);
        // The other party is the first choice and the goods text stands in when it is empty. A row
        // with no counterparty and the goods "面包", edited to "早餐", gives a rule on the goods field
        // that equals "面包" and sets "早餐".
        const bool byCounterparty = !subject.counterparty.isEmpty();
        const QString text = byCounterparty ? subject.counterparty : subject.goods;
        if (text.isEmpty() || item.isEmpty() || asked->contains(text))
            return;
        // Noted before asking, so a text that was declined is not asked about again in this dialog
        // either.
        asked->insert(text);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the statement's
        // text is left alone.
        if (!Confirmation::confirm(this, tr("以后‘%1’都记为‘%2’？").arg(text, item)))
            return;
        ImportRule rule;
        rule.field = byCounterparty ? ImportRule::Field::Counterparty : ImportRule::Field::Goods;
        rule.match = ImportRule::Match::Equals;
        rule.pattern = text;
        rule.item = item;
        try {
            ImportRules(*m_connection).add(rule);
        } catch (const LedgerError &e) {
            TransferMessage::error(this, e);
            return;
        }
        // Hands the model the whole list anew, now with the added rule.
        read();
    });
}
