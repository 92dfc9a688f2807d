/*
 * Asks for the category of a newly used item text and files the answer. A post that watch() hears
 * of goes through the event loop to posted(), which checks the row, the setting and the ledger
 * before it runs the modal box in askInABox(). Nothing is remembered between posts but the
 * setting, so a further post of an unfiled item that still has a single entry asks again.
 */
#include "newitemprompt.h"

#include "store/dataset/dataset.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString Setting = QStringLiteral("categories/askNewItem");

// The answer to the question: the category chosen (nothing: 未分类), and
// whether to ask again.
struct Answer {
    std::optional<qint64> category;
    bool askAgain = true;
};

Answer askInABox(QWidget *parent, const QString &item, const QList<Category> &categories)
{
    QDialog box(parent);
    box.setWindowTitle(QObject::tr("新项目"));
    auto *label = new QLabel(QObject::tr("“%1”是一个新项目。它归入哪个分类？").arg(item), &box);
    // The item is the user's own text; without this, one that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    auto *choice = new QComboBox(&box);
    choice->setAccessibleName(QObject::tr("分类"));
    for (const Category &c : categories)
        choice->addItem(Categories::pathOf(categories, c.id), qlonglong(c.id));
    // The invalid QVariant marks 未分类: the isValid() test below turns it into no category. Added
    // last, it leaves the box opening on the first real category, as a combo box selects the first
    // item it is given.
    choice->addItem(Categories::unfiledName(), QVariant());
    auto *again = new QCheckBox(QObject::tr("以后不再询问，新项目都先放在未分类"), &box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QObject::tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QObject::tr("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(choice);
    layout->addWidget(again);
    layout->addWidget(buttons);
    Answer answer;
    if (box.exec() == QDialog::Accepted && choice->currentData().isValid())
        answer.category = choice->currentData().toLongLong();
    // Read after 取消 as well, so a ticked box turns the questions off even when no category was
    // accepted.
    answer.askAgain = !again->isChecked();
    return answer;
}

} // namespace

NewItemPrompt::NewItemPrompt(LedgerConnection *connection, QWidget *window, QObject *parent)
    : QObject(parent), m_connection(connection), m_window(window)
{
}

bool NewItemPrompt::asks() { return ProgramSettings::open()->value(Setting, true).toBool(); }

void NewItemPrompt::setAsks(bool ask) { ProgramSettings::open()->setValue(Setting, ask); }

void NewItemPrompt::watch(Dataset *list, Aggregates::Kind kind, const QString &itemField)
{
    // After the post has settled: the question is a step of its own.
    connect(
        list, &Dataset::posted, this, [this, list, kind, itemField](int row) { posted(list, kind, itemField, row); },
        Qt::QueuedConnection);
}

void NewItemPrompt::posted(Dataset *list, Aggregates::Kind kind, const QString &itemField, int row)
{
    // The call was queued, so the list may have changed since the post: the row is checked against
    // the present count.
    const int field = list->fieldIndex(itemField);
    if (row < 0 || row >= list->recordCount() || field < 0 || !asks())
        return;
    const QString item = list->value(row, field).toString();
    if (item.trimmed().isEmpty())
        return;
    QList<Category> categories;
    try {
        // The entry just saved is in the count itself: a new item gives 1 and is asked about, its
        // second entry gives 2 and is not.
        Categories store(*m_connection);
        // Only an item no other entry has, and not filed already.
        if (store.entriesOf(kind, item) != 1 || store.filings(kind).contains(item))
            return;
        categories = store.list(kind);
    } catch (const LedgerError &) {
        return; // the entry is saved; the question can wait for the window
    }
    // With no category to choose, the box could offer nothing but 未分类.
    if (categories.isEmpty())
        return;
    const Answer answer = askInABox(m_window, item, categories);
    if (!answer.askAgain)
        setAsks(false);
    if (answer.category)
        ErrorReport::guard([&] { Categories(*m_connection).file(kind, {item}, answer.category); });
}
