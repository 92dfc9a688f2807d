#include "messagetexts.h"

#include <QtGlobal>

namespace MessageTexts {

// Each text is marked for lupdate in the context "LedgerMessages"; a
// comment //: before it says what its markers stand for, for translators.
const char *source(MessageId id)
{
    switch (id) {
    case MessageId::None: return "";
    // values: what a field or a parameter refuses
    //: %1: the text typed
    case MessageId::AmountNotValid:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "“%1”不是有效的金额。金额只能由数字和小数点组成，前面可以有负号，例如 1250.5。");
    //: %1: the text typed
    case MessageId::AmountTooManyDecimals:
        return QT_TRANSLATE_NOOP("LedgerMessages", "金额“%1”的小数超过了四位。金额最多只能有四位小数。");
    //: %1: the text typed
    case MessageId::AmountOutOfRange:
        return QT_TRANSLATE_NOOP("LedgerMessages", "金额“%1”超出了可以记录的范围（最多 922337203685477.5807）。");
    //: %1: the text typed
    case MessageId::DateNotValid:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "“%1”不是有效的日期。请按“年-月-日”输入，例如 2024-03-05；没有日期时请清空。");
    //: %1: the text given; %2: the parameter's name
    case MessageId::ParameterNotWholeNumber:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”不是有效的整数，不能作为查询条件（参数 %2）。");
    //: %1: the text
    case MessageId::NumberNotValid: return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”不是有效的数字。");
    // settings: the program's own settings file
    //: what stands where a file should be
    case MessageId::PathNamedPipe: return QT_TRANSLATE_NOOP("LedgerMessages", "命名管道");
    //: what stands where a file should be
    case MessageId::PathFolder: return QT_TRANSLATE_NOOP("LedgerMessages", "文件夹");
    //: what stands where a file should be
    case MessageId::PathDevice: return QT_TRANSLATE_NOOP("LedgerMessages", "设备文件");
    //: what stands where a file should be
    case MessageId::PathSocket: return QT_TRANSLATE_NOOP("LedgerMessages", "套接字");
    //: what stands where a file should be
    case MessageId::PathSpecial: return QT_TRANSLATE_NOOP("LedgerMessages", "特殊文件");
    //: %1 of SettingsNotAFile
    case MessageId::SettingsFile: return QT_TRANSLATE_NOOP("LedgerMessages", "设置文件");
    //: %1 of SettingsNotAFile
    case MessageId::SettingsLockFile: return QT_TRANSLATE_NOOP("LedgerMessages", "设置文件的锁文件");
    //: %1: SettingsFile or SettingsLockFile; %2: its path; %3: what it is (PathFolder, …)
    case MessageId::SettingsNotAFile:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1“%2”不是普通文件，而是%3。本程序不读也不写它，这次按默认设置运行：窗口的大小和位置、记住的共享账本、账单各列的选择等这次都不会保存。请删除这个%3或给它改名，下次启动时会重新建立设置文件。");
    // dataset: a list and its records
    case MessageId::ListNotOpen: return QT_TRANSLATE_NOOP("LedgerMessages", "列表没有打开，不能进行这项操作。");
    case MessageId::ConnectionNotOpen: return QT_TRANSLATE_NOOP("LedgerMessages", "数据库连接没有打开。");
    case MessageId::RecordNotBeingEdited:
        return QT_TRANSLATE_NOOP("LedgerMessages", "当前记录不在添加或修改状态，不能写入。");
    case MessageId::ListHasNoSuchColumn: return QT_TRANSLATE_NOOP("LedgerMessages", "列表中没有这一列。");
    case MessageId::ListCannotAdd: return QT_TRANSLATE_NOOP("LedgerMessages", "这个列表不能添加记录。");
    case MessageId::ListCannotChange: return QT_TRANSLATE_NOOP("LedgerMessages", "这个列表不能修改。");
    case MessageId::ListNoRecordToChange: return QT_TRANSLATE_NOOP("LedgerMessages", "列表中没有可以修改的记录。");
    case MessageId::RecordChangedElsewhere:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "这条记录已在别处被修改或删除，您的更改没有保存。请取消这次修改，再重新显示列表。");
    //: %1: the field's name
    case MessageId::FieldHasUnsavableCharacters:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”中含有无法保存的字符（不成对的代理项），更改没有保存。");
    case MessageId::ListNoRecordToDelete: return QT_TRANSLATE_NOOP("LedgerMessages", "列表中没有可以删除的记录。");
    case MessageId::ListCannotDelete: return QT_TRANSLATE_NOOP("LedgerMessages", "这个列表不能删除记录。");
    case MessageId::ListColumnsChanged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "列表的列与查询结果不一致，请重新显示列表。");
    case MessageId::SourceHasNoList: return QT_TRANSLATE_NOOP("LedgerMessages", "没有连接到列表。");
    //: %1: the column's name
    case MessageId::ListHasNoNamedColumn: return QT_TRANSLATE_NOOP("LedgerMessages", "列表中没有“%1”这一列。");
    case MessageId::AddBeforeTyping: return QT_TRANSLATE_NOOP("LedgerMessages", "请先点击“添加”再输入新记录。");
    // backup: the ledger file's backups
    //: %1: the step (StepBackup, …); %2: why
    case MessageId::StepNotDone: return QT_TRANSLATE_NOOP("LedgerMessages", "%1没有完成：%2");
    //: %1: the step
    case MessageId::DiskFullStepNotDone: return QT_TRANSLATE_NOOP("LedgerMessages", "磁盘已满，%1没有完成。");
    case MessageId::DiskFull: return QT_TRANSLATE_NOOP("LedgerMessages", "磁盘已满。");
    case MessageId::FileOrFolderNotWritable: return QT_TRANSLATE_NOOP("LedgerMessages", "文件或文件夹不能写入。");
    case MessageId::LedgerBusyTryLater:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本正被其他程序使用。请稍后重试。");
    case MessageId::LedgerDamagedOrNotLedger:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本已损坏或不是账本数据库。");
    case MessageId::DiskWriteFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "无法写入磁盘（磁盘可能已满）。");
    case MessageId::FileReadWriteFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "读写文件时出错。");
    case MessageId::DatabaseFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "数据库错误。");
    //: %1: the folder, quoted
    case MessageId::FolderNotWritable: return QT_TRANSLATE_NOOP("LedgerMessages", "文件夹%1不能写入。");
    //: %1: the file, quoted
    case MessageId::FileNotWritable: return QT_TRANSLATE_NOOP("LedgerMessages", "无法写入文件%1。");
    //: a step, %1 of StepNotDone
    case MessageId::StepBackup: return QT_TRANSLATE_NOOP("LedgerMessages", "备份");
    //: a step, %1 of StepNotDone
    case MessageId::StepCheck: return QT_TRANSLATE_NOOP("LedgerMessages", "检查");
    //: a step, %1 of StepNotDone
    case MessageId::StepReadBackup: return QT_TRANSLATE_NOOP("LedgerMessages", "读取备份");
    //: a step, %1 of StepNotDone
    case MessageId::StepRestore: return QT_TRANSLATE_NOOP("LedgerMessages", "恢复备份");
    //: %1: the ledger, quoted
    case MessageId::LedgerNotFoundNoBackup: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到账本%1，没有备份。");
    //: %1: the ledger, quoted
    case MessageId::LedgerNotFound: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到账本%1。");
    //: %1: the ledger, quoted
    case MessageId::BackupCopyDamaged:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "账本%1的副本没有通过完整性检查，账本可能已损坏。没有保存这份备份，旧的备份都还在。");
    //: %1: the file, quoted
    case MessageId::FileNotFound: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到文件%1。");
    //: %1: the backup, quoted
    case MessageId::BackupDamagedLedgerUnchanged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "备份%1没有通过完整性检查，不能用来恢复。账本没有改变。");
    //: %1: the backup, quoted
    case MessageId::BackupDamaged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "备份%1没有通过完整性检查，不能用来恢复。");
    // sqlite: opening and using the ledger file
    //: %1: the shared ledger's name
    case MessageId::OnlyForLedgerFiles:
        return QT_TRANSLATE_NOOP("LedgerMessages", "这项功能只能用于本机的账本文件，%1上的共享账本不能使用它。");
    //: %1: the file, quoted
    case MessageId::DatabaseFileNotFound: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到数据库文件%1。");
    //: %1: the file, quoted
    case MessageId::DatabaseLinkBroken:
        return QT_TRANSLATE_NOOP("LedgerMessages", "找不到数据库文件%1（链接指向的文件不存在）。");
    //: %1: the path, quoted
    case MessageId::DatabaseIsFolder: return QT_TRANSLATE_NOOP("LedgerMessages", "%1是一个文件夹，不是数据库文件。");
    //: %1: the path, quoted
    case MessageId::DatabaseNotRegularFile:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是普通文件，不能作为数据库打开。");
    //: %1: the file, quoted; %2: the system's reason
    case MessageId::DatabaseUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "无法读取数据库文件%1：%2。");
    //: %1: the file, quoted
    case MessageId::DatabaseIsAccess:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages", "%1是 Microsoft Access 数据库文件。本程序的账本是 SQLite 数据库，不能打开 Access 文件。");
    //: %1: the file, quoted
    case MessageId::DatabaseEmptyFile: return QT_TRANSLATE_NOOP("LedgerMessages", "%1是一个空文件，不是账本数据库。");
    //: %1: the file, quoted
    case MessageId::DatabaseTruncated: return QT_TRANSLATE_NOOP("LedgerMessages", "%1已损坏：文件不完整（被截断）。");
    //: %1: the file, quoted
    case MessageId::DatabaseNotSqlite:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是账本数据库（不是 SQLite 数据库文件）。");
    //: %1: the file, quoted; %2: the table
    case MessageId::LedgerMissingTable: return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是完整的账本：缺少数据表 %2。");
    //: %1: the file, quoted; %2: the table; %3: the column
    case MessageId::LedgerMissingColumn:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是完整的账本：数据表 %2 缺少列“%3”。");
    //: %2 of several messages below
    case MessageId::ChangeNotSavedInputKept:
        return QT_TRANSLATE_NOOP("LedgerMessages", "更改没有保存，您输入的内容仍然保留。");
    //: %2 of several messages below
    case MessageId::OperationNotDone: return QT_TRANSLATE_NOOP("LedgerMessages", "操作没有完成。");
    //: %1: the ledger, quoted; %2: the journal file, quoted
    case MessageId::HotJournalStuck:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本%1上次写入时被中断，旁边留下了未完成的日志文件%2。要恢复账本，程序需要改写账本并删除这个日志文件，但账本或它所在的文件夹不能写入，所以现在无法读取账本。请让账本和它所在的文件夹可以写入，然后重新启动程序；不要删除或移动这个日志文件，否则中断的写入无法撤销。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or nothing
    case MessageId::LedgerReplaced:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本文件%1在程序运行时被替换、移动或删除了，程序不能再写入它。%2请重新打开账本（正在输入的内容会被放弃），或者退出程序后把账本放回原处。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept
    case MessageId::LedgerLockedWhileSaving:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本%1正被其他程序使用（已锁定），%2请稍后再保存一次。");
    //: %1: the ledger, quoted
    case MessageId::LedgerLockedWhileReading:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "账本%1正被其他程序使用（已锁定），暂时无法读取。请等其他程序写完后再试一次。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or nothing
    case MessageId::LedgerReadOnly:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本%1是只读的（文件或所在文件夹不能写入），%2请检查文件和文件夹的写入权限，或把账本复制到可以写入的文件夹后再打开。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or nothing
    case MessageId::LedgerCannotOpenForWriting:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages", "无法写入账本%1（文件或所在文件夹不能写入或已不存在），%2请检查文件和文件夹的写入权限。");
    //: %1: the ledger, quoted
    case MessageId::LedgerDiskFull:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "磁盘已满，更改没有保存到账本%1，您输入的内容仍然保留。请腾出磁盘空间后再保存一次。");
    //: %1: the ledger, quoted; %2: SaveChanges or Read
    case MessageId::LedgerDamaged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本%1已损坏或不是账本数据库，无法%2。请用备份的账本替换它。");
    //: %2 of LedgerDamaged
    case MessageId::SaveChanges: return QT_TRANSLATE_NOOP("LedgerMessages", "保存更改");
    //: %2 of LedgerDamaged
    case MessageId::Read: return QT_TRANSLATE_NOOP("LedgerMessages", "读取");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or OperationNotDone
    case MessageId::LedgerIoError:
        return QT_TRANSLATE_NOOP("LedgerMessages", "读写账本%1时磁盘或文件系统出错，%2请检查磁盘和文件后再试一次。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or nothing
    case MessageId::LedgerRefusedValue:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "账本%1拒绝了这条记录（账本中的规则不允许这样的值），%2请修改后再保存，或者取消。");
    case MessageId::OutOfMemory:
        return QT_TRANSLATE_NOOP("LedgerMessages", "内存不足，操作没有完成。请关闭其他程序后再试一次。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or nothing
    case MessageId::LedgerTablesChanged:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本%1缺少程序需要的数据表或列（可能在程序运行时被其他程序改动了）。%2请退出程序，换用完整的账本后再启动。");
    //: %1: the ledger, quoted; %2: ChangeNotSavedInputKept or OperationNotDone
    case MessageId::LedgerFailed:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本%1出错，%2请再试一次；如果问题仍然出现，请检查账本文件。");
    //: %1: the path, quoted
    case MessageId::LedgerAlreadyThere: return QT_TRANSLATE_NOOP("LedgerMessages", "%1已经存在，不能在那里新建账本。");
    //: %1: the folder, quoted
    case MessageId::FolderCannotBeMade: return QT_TRANSLATE_NOOP("LedgerMessages", "无法建立文件夹%1。");
    //: %1: the path, quoted
    case MessageId::EmptyLedgerMissing: return QT_TRANSLATE_NOOP("LedgerMessages", "程序里缺少空账本，无法新建%1。");
    //: %1: the path, quoted; %2: the system's reason
    case MessageId::LedgerCannotBeMade: return QT_TRANSLATE_NOOP("LedgerMessages", "无法新建账本%1：%2。");
    //: %1: the notes below, joined by ClauseSeparator
    case MessageId::SumsNote: return QT_TRANSLATE_NOOP("LedgerMessages", "注意：%1。");
    //: between the clauses of a sentence (the notes of SumsNote, the reasons of one imported row, …)
    case MessageId::ClauseSeparator: return QT_TRANSLATE_NOOP("LedgerMessages", "；");
    //: %1: a count
    case MessageId::SumsUndatedLeftOut:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1 条记录的日期为空或无法识别，不属于任何年月，未计入");
    //: %1: a count
    case MessageId::SumsUnreadableAmountsAsZero:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1 条记录的金额无法识别，按 0 计");
    //: the chart's slice of the items beyond the largest
    case MessageId::ItemRest: return QT_TRANSLATE_NOOP("LedgerMessages", "其他");
    //: the same, when an item of the user's is called ItemRest; %1: how many items
    case MessageId::ItemRestCounted: return QT_TRANSLATE_NOOP("LedgerMessages", "其他（另 %1 项）");
    //: the label of entries without an item
    case MessageId::ItemNone: return QT_TRANSLATE_NOOP("LedgerMessages", "（无项目）");
    case MessageId::UndoCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "撤销已取消，账本没有改动。");
    case MessageId::RedoCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "重做已取消，账本没有改动。");
    case MessageId::StepNoLongerInHistory:
        return QT_TRANSLATE_NOOP("LedgerMessages", "这一步已不在历史记录里，没有搁置。");
    case MessageId::NothingToUndo: return QT_TRANSLATE_NOOP("LedgerMessages", "没有可以撤销的操作。");
    case MessageId::NothingToRedo: return QT_TRANSLATE_NOOP("LedgerMessages", "没有可以重做的操作。");
    //: %1: what the database gave
    case MessageId::SumNotANumber: return QT_TRANSLATE_NOOP("LedgerMessages", "合计的结果“%1”不是数字。");
    //: %1: what the database gave
    case MessageId::GroupSumUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "分组合计的结果“%1”无法读取。");
    case MessageId::StatementEmpty: return QT_TRANSLATE_NOOP("LedgerMessages", "查询语句是空的。");
    case MessageId::OneStatementOnly: return QT_TRANSLATE_NOOP("LedgerMessages", "一次只能执行一条查询语句。");
    case MessageId::ParameterNeedsName:
        return QT_TRANSLATE_NOOP("LedgerMessages", "查询语句的参数必须有名称（:a 这样的形式）。");
    //: %1: the parameter's name
    case MessageId::ParameterNotBound: return QT_TRANSLATE_NOOP("LedgerMessages", "查询参数 %1 没有赋值。");
    //: %1 of HistoryConflict and HistoryConflictFound
    case MessageId::Undo: return QT_TRANSLATE_NOOP("LedgerMessages", "撤销");
    //: %1 of HistoryConflict and HistoryConflictFound
    case MessageId::Redo: return QT_TRANSLATE_NOOP("LedgerMessages", "重做");
    //: %1: the entry; %3 of HistoryConflict
    case MessageId::EntryChangedElsewhere:
        return QT_TRANSLATE_NOOP("LedgerMessages", "记录“%1”已在别处被更改（修改、删除，或它原来的位置已被占用）");
    //: %1: Undo or Redo; %2: the step; %3: EntryChangedElsewhere
    case MessageId::HistoryConflict:
        return QT_TRANSLATE_NOOP("LedgerMessages", "无法%1“%2”：%3。为了不覆盖别处的更改，这次%1什么也没有改动。");
    //: %1: Undo or Redo; %2: EntryChangedElsewhere
    case MessageId::HistoryConflictFound: return QT_TRANSLATE_NOOP("LedgerMessages", "%1时发现%2");
    // jet: reading an old Access ledger
    //: the name of a column type of Access
    case MessageId::JetTypeYesNo: return QT_TRANSLATE_NOOP("LedgerMessages", "是/否");
    //: the name of a column type of Access
    case MessageId::JetTypeByte: return QT_TRANSLATE_NOOP("LedgerMessages", "字节");
    //: the name of a column type of Access
    case MessageId::JetTypeInteger: return QT_TRANSLATE_NOOP("LedgerMessages", "整型");
    //: the name of a column type of Access
    case MessageId::JetTypeLongInteger: return QT_TRANSLATE_NOOP("LedgerMessages", "长整型");
    //: the name of a column type of Access
    case MessageId::JetTypeCurrency: return QT_TRANSLATE_NOOP("LedgerMessages", "货币");
    //: the name of a column type of Access
    case MessageId::JetTypeSingle: return QT_TRANSLATE_NOOP("LedgerMessages", "单精度");
    //: the name of a column type of Access
    case MessageId::JetTypeDouble: return QT_TRANSLATE_NOOP("LedgerMessages", "双精度");
    //: the name of a column type of Access
    case MessageId::JetTypeDateTime: return QT_TRANSLATE_NOOP("LedgerMessages", "日期/时间");
    //: the name of a column type of Access
    case MessageId::JetTypeBinary: return QT_TRANSLATE_NOOP("LedgerMessages", "二进制");
    //: the name of a column type of Access
    case MessageId::JetTypeText: return QT_TRANSLATE_NOOP("LedgerMessages", "文本");
    //: the name of a column type of Access
    case MessageId::JetTypeOle: return QT_TRANSLATE_NOOP("LedgerMessages", "OLE 对象");
    //: the name of a column type of Access
    //: also the remark field of an imported row (ImportFieldRemark)
    case MessageId::JetTypeMemo: return QT_TRANSLATE_NOOP("LedgerMessages", "备注");
    //: the name of a column type of Access
    case MessageId::JetTypeReplicationId: return QT_TRANSLATE_NOOP("LedgerMessages", "同步复制 ID");
    //: the name of a column type of Access
    case MessageId::JetTypeDecimal: return QT_TRANSLATE_NOOP("LedgerMessages", "小数");
    //: an unknown column type of Access; %1: its number
    case MessageId::JetTypeNumbered: return QT_TRANSLATE_NOOP("LedgerMessages", "类型 %1");
    //: %1: the path, quoted
    case MessageId::JetNotRegularFile: return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是普通文件。");
    //: %1: the file, quoted; %2: the system's reason
    case MessageId::FileUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "无法读取文件%1：%2。");
    //: %1: the file, quoted
    case MessageId::JetNotAccess:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是 Microsoft Access（Jet）数据库文件，不能作为旧账本读取。");
    //: %1: the file, quoted; %2: the version's number
    case MessageId::JetUnknownVersion:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1已损坏：文件头记载的 Access 版本（%2）无法识别。");
    //: %1: the file, quoted
    case MessageId::JetDamaged: return QT_TRANSLATE_NOOP("LedgerMessages", "%1已损坏，无法读取。");
    //: %1: the file, quoted
    case MessageId::JetDamagedOrEncrypted:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1已损坏或已加密，读不出其中的数据表目录。如果它设了密码或已加密，请先在 Access 中撤消密码（解密）后再试。");
    //: a format of Access files
    case MessageId::JetFormat97: return QT_TRANSLATE_NOOP("LedgerMessages", "Access 97（Jet 3）");
    //: a format of Access files
    case MessageId::JetFormat2000: return QT_TRANSLATE_NOOP("LedgerMessages", "Access 2000–2003（Jet 4）");
    //: a format of Access files
    case MessageId::JetFormat2007: return QT_TRANSLATE_NOOP("LedgerMessages", "Access 2007 及以后（ACE）");
    //: %1: the file, quoted; %2: one of the JetCannotRead… messages
    case MessageId::JetDamagedBecause: return QT_TRANSLATE_NOOP("LedgerMessages", "%1已损坏：%2");
    //: %1: the table
    case MessageId::JetCannotReadTableDesign: return QT_TRANSLATE_NOOP("LedgerMessages", "读不出数据表 %1 的结构。");
    //: %1: the table
    case MessageId::JetCannotReadRow: return QT_TRANSLATE_NOOP("LedgerMessages", "数据表 %1 的一行读不出来。");
    //: %1: the table
    case MessageId::JetCannotReadMemo: return QT_TRANSLATE_NOOP("LedgerMessages", "数据表 %1 中一段备注文字读不出来。");
    //: %1: the table
    case MessageId::JetUnknownMemoFormat:
        return QT_TRANSLATE_NOOP("LedgerMessages", "数据表 %1 中一段备注文字的格式无法识别。");
    //: %1: the table
    case MessageId::JetMemoCutOff: return QT_TRANSLATE_NOOP("LedgerMessages", "数据表 %1 中一段备注文字不完整。");
    //: %1: the table
    case MessageId::JetValueLengthWrong: return QT_TRANSLATE_NOOP("LedgerMessages", "数据表 %1 中一个值的长度不对。");
    //: %1: the file, quoted
    case MessageId::JetReadingFailed:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1已损坏：读取时出了错，读不出其中的数据。文件本身没有改动；如果有它的备份，请换用备份。");
    //: %1: the file, quoted
    case MessageId::JetReadingOutOfMemory:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1已损坏：读取它要用的内存超出了限度，读不出其中的数据。文件本身没有改动；如果有它的备份，请换用备份。");
    //: %1: the file, quoted
    case MessageId::JetReaderNotStarted:
        return QT_TRANSLATE_NOOP("LedgerMessages", "无法读取%1：读取旧账本的进程没能启动。");
    case MessageId::ReadingCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "读取已取消。");
    //: %1: the file, quoted; %2: seconds
    case MessageId::JetReadingStalled:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1已损坏：读取时 %2 秒没有进展，已停止读取。文件本身没有改动；如果有它的备份，请换用备份。");
    //: the old ledger's income table
    case MessageId::JetIncomeTable: return QT_TRANSLATE_NOOP("LedgerMessages", "收入表 gain");
    //: the old ledger's expense table
    case MessageId::JetExpenseTable: return QT_TRANSLATE_NOOP("LedgerMessages", "支出表 expen");
    //: %1: the file; %2: the table; %3: the column
    case MessageId::JetNoAmountColumn:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”的数据表 %2 没有金额列“%3”，不能作为账本转换。");
    //: %1: JetIncomeTable or JetExpenseTable; %2: the column
    case MessageId::JetColumnMissing: return QT_TRANSLATE_NOOP("LedgerMessages", "%1没有“%2”列，这一项都记为空。");
    //: a name in quotation marks, in a list
    case MessageId::QuotedName: return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”");
    //: between the names of a list
    case MessageId::ListSeparator: return QT_TRANSLATE_NOOP("LedgerMessages", "、");
    //: %1: JetIncomeTable or JetExpenseTable; %2: the columns
    case MessageId::JetColumnsSkipped:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1的列 %2 没有转入：本程序的账本只记金额、日期、项目和备注。");
    //: %1: the file; %2: the table; %3: a count
    case MessageId::JetMoreRowsThanRecorded:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”已损坏：数据表 %2 记载有 %3 行，却读到了更多行。");
    //: %1: the file; %2: the table; %3, %4: counts
    case MessageId::JetFewerRowsThanRecorded:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”已损坏：数据表 %2 记载有 %3 行，只读到 %4 行。");
    //: %1: the file; %2: the table; %3: the column; %4: its type
    case MessageId::JetColumnTypeUnfit:
        return QT_TRANSLATE_NOOP("LedgerMessages", "“%1”的数据表 %2 的列“%3”是%4类型，不能转换为账本的这一列。");
    //: why an amount changed
    case MessageId::JetAmountBlank: return QT_TRANSLATE_NOOP("LedgerMessages", "金额是空白文字，记为空。");
    //: why an entry was left out
    case MessageId::JetAmountOutOfRange:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "金额超出账本能记的范围（最多四位小数、约 ±9.2×10¹⁴）或不是数字，这条记录没有转入。");
    //: why an amount changed
    case MessageId::JetAmountRounded: return QT_TRANSLATE_NOOP("LedgerMessages", "账本的金额最多四位小数，四舍五入。");
    //: why an entry was left out
    case MessageId::JetDateNotYmd:
        return QT_TRANSLATE_NOOP("LedgerMessages", "日期不是“年-月-日”形式，这条记录没有转入。");
    //: why an entry was left out
    case MessageId::JetDateOutOfRange:
        return QT_TRANSLATE_NOOP("LedgerMessages", "日期超出 100 年至 9999 年，这条记录没有转入。");
    //: why a date changed
    case MessageId::JetTimeToSeconds: return QT_TRANSLATE_NOOP("LedgerMessages", "时间精确到秒，不足一秒的部分舍去。");
    //: %1: a count
    case MessageId::JetUnreadableCharacters: return QT_TRANSLATE_NOOP("LedgerMessages", "（%1 个无法识别的字符）");
    //: %1: a count
    case MessageId::JetCharactersReplaced:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里有 %1 个字符无法识别，换成了“�”。");
    //: %1: the file; %2: JetNoTablesInFile or JetTablesInFile
    case MessageId::JetNoLedgerTables:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "“%1”是 Access 数据库，但其中既没有收入表 gain 也没有支出表 expen，不是本程序的旧账本。%2");
    case MessageId::JetNoTablesInFile: return QT_TRANSLATE_NOOP("LedgerMessages", "（文件里没有数据表。）");
    //: %1: the tables, joined by ListSeparator
    case MessageId::JetTablesInFile: return QT_TRANSLATE_NOOP("LedgerMessages", "（文件里的数据表：%1。）");
    //: %1: JetIncomeTable or JetExpenseTable
    case MessageId::JetTableAbsent: return QT_TRANSLATE_NOOP("LedgerMessages", "文件里没有%1，新账本里这张表是空的。");
    //: %1: the code page's name
    case MessageId::JetCodePage: return QT_TRANSLATE_NOOP("LedgerMessages", "Access 97 文件的文字按 %1 编码读取。");
    //: %1: the new ledger, quoted
    case MessageId::ConversionDiskFull:
        return QT_TRANSLATE_NOOP("LedgerMessages", "磁盘已满，写不下新账本%1。旧账本没有改动。");
    //: %1: the new ledger, quoted; %2: SQLite's reason
    case MessageId::ConversionFolderNotWritable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "不能在%1所在的文件夹里写入新账本（%2）。旧账本没有改动。");
    //: %1: the new ledger, quoted; %2: SQLite's reason
    case MessageId::ConversionWriteFailed:
        return QT_TRANSLATE_NOOP("LedgerMessages", "写入新账本%1时出错：%2。旧账本没有改动。");
    case MessageId::ConversionCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "转换已取消，没有写入任何东西。");
    //: %1: one of the ConversionMismatch… below
    case MessageId::ConversionMismatch:
        return QT_TRANSLATE_NOOP("LedgerMessages", "新账本写入后核对不符（%1），已放弃，旧账本没有改动。");
    //: %1: the table; %2, %3: counts
    case MessageId::ConversionMismatchCount: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：%2 条，应为 %3 条");
    //: %1: the table; %2, %3: sums
    case MessageId::ConversionMismatchSum: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：金额合计 %2，应为 %3");
    //: %1: the table; %2: the entry's number
    case MessageId::ConversionMismatchEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "%1 第 %2 条");
    //: %1: the file, quoted; %2: the system's reason
    case MessageId::ConversionNotOnDisk:
        return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没能写到磁盘上（%1：%2），已放弃，旧账本没有改动。");
    //: %1: the folder; %2: the system's reason
    case MessageId::ConversionTemporaryNotWritable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "不能在文件夹“%1”里写入新账本（%2）。旧账本没有改动。");
    case MessageId::ConversionSchemaMissing:
        return QT_TRANSLATE_NOOP("LedgerMessages", "程序缺少账本的表结构文件，无法建立新账本。");
    //: %1: the new ledger, quoted
    case MessageId::ConversionTargetExists:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1已经存在。为了不覆盖它，没有写入新账本；请换一个文件名。");
    //: %1: the new ledger, quoted; %2: the system's reason
    case MessageId::ConversionRenameFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没能改名为%1（%2）。");
    //: %1: the copy, quoted
    case MessageId::ConversionCannotKeepOld:
        return QT_TRANSLATE_NOOP("LedgerMessages", "不能在旧账本旁边保留它的副本%1，没有转换。");
    //: %1: the ledger, quoted; %2: the system's reason
    case MessageId::ConversionRenameFailedOldKept:
        return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没能改名为%1（%2），旧账本没有改动。");
    // jet: the lines of --convert
    //: the income table in --convert's summary
    case MessageId::ConvertIncomeTitle: return QT_TRANSLATE_NOOP("LedgerMessages", "收入（gain）");
    //: the expense table in --convert's summary
    case MessageId::ConvertExpenseTitle: return QT_TRANSLATE_NOOP("LedgerMessages", "支出（expen）");
    //: %1: the old ledger; %2: its format (JetFormat…)
    case MessageId::ConvertOldLedger: return QT_TRANSLATE_NOOP("LedgerMessages", "旧账本：%1，%2");
    //: %1: ConvertIncomeTitle or ConvertExpenseTitle; %2: a count; %3: a sum
    case MessageId::ConvertTableSummary: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：%2 条，金额合计 %3");
    //: %1: a note of the conversion
    case MessageId::ConvertNote: return QT_TRANSLATE_NOOP("LedgerMessages", "说明：%1");
    //: %1: ConvertLeftOut or ConvertChanged; %2: the table; %3: the entry's number; %4: the column; %5: the old value;
    //: %6: the new one (or ConvertEmpty); %7: why
    case MessageId::ConvertChange: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：%2 第 %3 条，“%4”：%5 → %6。%7");
    //: %1 of ConvertChange
    case MessageId::ConvertLeftOut: return QT_TRANSLATE_NOOP("LedgerMessages", "未转入");
    //: %1 of ConvertChange
    case MessageId::ConvertChanged: return QT_TRANSLATE_NOOP("LedgerMessages", "改动");
    //: %6 of ConvertChange: no value
    case MessageId::ConvertEmpty: return QT_TRANSLATE_NOOP("LedgerMessages", "（空）");
    //: %1: the new ledger
    case MessageId::ConvertNewLedger: return QT_TRANSLATE_NOOP("LedgerMessages", "新账本：%1");
    //: %1: a count
    case MessageId::ConvertSomeLeftOut:
        return QT_TRANSLATE_NOOP("LedgerMessages", "有 %1 条记录没能转入新账本（见上面的“未转入”）。");
    //: %1: a count
    case MessageId::ConvertAllCarried: return QT_TRANSLATE_NOOP("LedgerMessages", "全部 %1 条记录都已转入。");
    //: %1: why
    case MessageId::ConvertFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "转换失败：%1");
    // transfer: reading statements, importing and exporting
    case MessageId::StatementCsvUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "无法读出 CSV 文本。");
    case MessageId::StatementReadIncomplete:
        return QT_TRANSLATE_NOOP("LedgerMessages", "读取文件时出错，文件没有读完。");
    //: %1: the file; %2: what it is (PathFolder, …)
    case MessageId::StatementNotAFile:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "“%1”是%2，不是普通文件，不能作为账单导入。请选择一份账单文件（.csv 或 .xlsx）。");
    //: %1: the file
    case MessageId::StatementNotFound: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到文件“%1”。");
    //: %1: the file; %2: the limit in MB
    case MessageId::StatementTooLarge:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件“%1”太大（超过 %2 MB），不是一份账单。");
    //: %1: the file
    case MessageId::StatementNotReadable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "无法读取文件“%1”。请检查文件的权限。");
    //: %1: the file
    case MessageId::StatementFileEmpty:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件“%1”是空的，没有可导入的记录。");
    //: %1: the file
    case MessageId::StatementReadFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "无法读取文件“%1”。");
    //: %1: the file
    case MessageId::StatementNotCsvOrWorkbook:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件“%1”不是 CSV 文本或 Excel 工作簿（.xlsx），无法导入。");
    //: %1: the file
    case MessageId::StatementRereadFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "无法再次读取文件“%1”。");
    //: %1: the encoding's name
    case MessageId::StatementEncodingUnsupported:
        return QT_TRANSLATE_NOOP("LedgerMessages", "系统不支持 %1 编码，无法读出文件。");
    //: %1: the byte's position, from 1; %2: the encoding's name
    case MessageId::StatementEncodingMismatch:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件第 %1 个字节处的内容不是 %2 编码的文字。请换一种编码再试。");
    case MessageId::StatementNoUtf16Mark:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件不是带字节顺序标记（BOM）的 UTF-16 文本。请选择其他编码。");
    case MessageId::StatementWorkbookUnreadable:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "文件不是可以读取的 Excel 工作簿（.xlsx）。请确认文件完整，或另存为 .xlsx 或 CSV 后再试。");
    //: %1: the limit
    case MessageId::StatementWorkbookTooManyTexts:
        return QT_TRANSLATE_NOOP("LedgerMessages", "工作簿里的文字超过 %1 段，不像是一份家庭账单，无法导入。");
    //: %1: the limit in MB
    case MessageId::StatementWorkbookTooMuchText:
        return QT_TRANSLATE_NOOP("LedgerMessages", "工作簿里的文字超过 %1 MB，不像是一份家庭账单，无法导入。");
    case MessageId::StatementTooManyLines:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件的行数超出了能读的范围，不像是一份家庭账单，无法导入。");
    //: %1: the line; %2: the last column read
    case MessageId::StatementTooManyColumns:
        return QT_TRANSLATE_NOOP("LedgerMessages", "第 %1 行在第 %2 列之后还有内容，不像是一份家庭账单，无法导入。");
    //: %1: the limit
    case MessageId::StatementTooManyCells:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里有内容的单元格超过 %1 个，不像是一份家庭账单，无法导入。");
    //: %1: the limit in MB
    case MessageId::StatementTooMuchText:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里的文字超过 %1 MB，不像是一份家庭账单，无法导入。");
    //: %1: the limit
    case MessageId::StatementTooManyRows:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里有内容的行超过 %1 行，不像是一份家庭账单，无法导入。");
    case MessageId::StatementNothing:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里没有任何内容，没有可导入的记录。");
    //: %1: ImportSourceAlipay or ImportSourceWeChat; %2: the columns, each QuotedName, joined by ListSeparator
    case MessageId::StatementColumnsMissing:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "这个文件看起来是%1，但找不到这些列：%2。无法导入；请确认导出的是完整的账单明细。");
    case MessageId::StatementNoHeader:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "这个文件提到了支付宝或微信支付，但找不到账单的表头（交易时间、收/支、金额）。无法导入。");
    case MessageId::StatementNoTable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "文件里没有表格：至少要有日期和金额两列。");
    //: %1: the file
    case MessageId::ExportFileNotWritable:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "无法写入文件“%1”。请检查文件夹是否可写、磁盘是否已满，或换一个位置。");
    //: what is imported
    case MessageId::ImportSourceAlipay: return QT_TRANSLATE_NOOP("LedgerMessages", "支付宝账单");
    //: what is imported
    case MessageId::ImportSourceWeChat: return QT_TRANSLATE_NOOP("LedgerMessages", "微信支付账单");
    //: what is imported
    case MessageId::ImportSourceGeneric: return QT_TRANSLATE_NOOP("LedgerMessages", "CSV 文件");
    //: a field of an imported row
    case MessageId::ImportFieldDate: return QT_TRANSLATE_NOOP("LedgerMessages", "日期");
    //: a field of an imported row
    case MessageId::ImportFieldAmount: return QT_TRANSLATE_NOOP("LedgerMessages", "金额");
    //: a field of an imported row: income or expense
    case MessageId::ImportFieldKind: return QT_TRANSLATE_NOOP("LedgerMessages", "收支类型");
    //: a field of an imported row
    case MessageId::ImportFieldItem: return QT_TRANSLATE_NOOP("LedgerMessages", "项目");
    //: a field of an imported row
    case MessageId::ImportFieldOrderNo: return QT_TRANSLATE_NOOP("LedgerMessages", "订单号");
    //: where a row goes
    case MessageId::ImportKindIncome: return QT_TRANSLATE_NOOP("LedgerMessages", "收入");
    //: where a row goes
    case MessageId::ImportKindExpense: return QT_TRANSLATE_NOOP("LedgerMessages", "消费");
    //: where a row goes
    case MessageId::ImportNotImported: return QT_TRANSLATE_NOOP("LedgerMessages", "不导入");
    //: where a row goes
    case MessageId::ImportAsTransfer: return QT_TRANSLATE_NOOP("LedgerMessages", "转账");
    //: %1: the fields (ImportFieldDate, …) joined by ListSeparator
    case MessageId::ImportChooseColumns: return QT_TRANSLATE_NOOP("LedgerMessages", "请先选择%1所在的列");
    case MessageId::ImportTotalRow: return QT_TRANSLATE_NOOP("LedgerMessages", "合计行");
    case MessageId::ImportNoDate: return QT_TRANSLATE_NOOP("LedgerMessages", "没有日期，不是记录");
    //: %1: the cell's text
    case MessageId::ImportAmountUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "金额无法识别：“%1”");
    //: %1: the cell's text
    case MessageId::ImportDateUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "日期无法识别：“%1”");
    //: why a row is left out: it is neither income nor expense
    case MessageId::ImportNeutral: return QT_TRANSLATE_NOOP("LedgerMessages", "不计收支");
    //: %1: the cell's text
    case MessageId::ImportKindUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "收支类型无法识别：“%1”");
    case MessageId::ImportNotATransaction: return QT_TRANSLATE_NOOP("LedgerMessages", "不是交易记录");
    //: %1: the statement's status
    case MessageId::ImportClosed: return QT_TRANSLATE_NOOP("LedgerMessages", "交易未成功（%1）");
    //: %1: the statement's status
    case MessageId::ImportReturned: return QT_TRANSLATE_NOOP("LedgerMessages", "已退还（%1）");
    case MessageId::ImportRefundWithoutPayment:
        return QT_TRANSLATE_NOOP("LedgerMessages", "退款（原付款不在此账单中）");
    case MessageId::ImportOwnFundMove: return QT_TRANSLATE_NOOP("LedgerMessages", "零钱通或余额宝的资金转移，不计收支");
    //: %1: the statement's direction, or ValueEmpty
    case MessageId::ImportNeutralDirection: return QT_TRANSLATE_NOOP("LedgerMessages", "不计收支（%1）");
    //: no value (%1 of ImportNeutralDirection, …)
    case MessageId::ValueEmpty: return QT_TRANSLATE_NOOP("LedgerMessages", "空");
    case MessageId::ImportFullyRefunded: return QT_TRANSLATE_NOOP("LedgerMessages", "已全额退款，不是消费");
    //: %1: the statement's status
    case MessageId::ImportRefundUnknown: return QT_TRANSLATE_NOOP("LedgerMessages", "已退款，金额不明（%1）");
    //: %1: paid; %2: refunded; %3: what is entered
    case MessageId::ImportPartlyRefunded:
        return QT_TRANSLATE_NOOP("LedgerMessages", "部分退款：付款 %1，退款 %2，记入 %3");
    //: %1: the order number
    case MessageId::ImportDuplicateInFile:
        return QT_TRANSLATE_NOOP("LedgerMessages", "同一笔交易（订单号 %1）在文件中已出现过");
    //: %1: the payment's line
    case MessageId::ImportRefundPaymentClosed:
        return QT_TRANSLATE_NOOP("LedgerMessages", "退款，原付款（第 %1 行）已关闭");
    //: %1: the payment's line
    case MessageId::ImportRefundShownInPayment:
        return QT_TRANSLATE_NOOP("LedgerMessages", "退款，已在原付款（第 %1 行）中扣除");
    //: %1: the payment's line
    case MessageId::ImportRefundTakenFromPayment:
        return QT_TRANSLATE_NOOP("LedgerMessages", "退款，已从原付款（第 %1 行）中扣除");
    //: %1: the order number
    case MessageId::ImportTransferAlreadyImported:
        return QT_TRANSLATE_NOOP("LedgerMessages", "这笔转账（订单号 %1）已经导入过");
    //: %1: what the transfer is; %2: from which account; %3: to which
    case MessageId::ImportOwnTransfer:
        return QT_TRANSLATE_NOOP("LedgerMessages", "自己账户之间的转账（%1）：从“%2”到“%3”，不计收支");
    //: %1: the order number
    case MessageId::ImportAlreadyImported: return QT_TRANSLATE_NOOP("LedgerMessages", "已导入过（订单号 %1）");
    case MessageId::ImportSameEntryInLedger: return QT_TRANSLATE_NOOP("LedgerMessages", "账本中已有相同的记录");
    //: %1: the field (ImportFieldItem, …); %2: its length; %3: the limit
    case MessageId::ImportTextTooLong:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1有 %2 个字符，超过了 %3 个字符的上限，不能导入");
    //: %1: a count
    case MessageId::ImportControlsRemoved: return QT_TRANSLATE_NOOP("LedgerMessages", "已去掉文字中的 %1 个控制字符");
    //: %1: a count of rows
    case MessageId::ImportNoteControls:
        return QT_TRANSLATE_NOOP("LedgerMessages", "有 %1 行的文字里有控制字符（如 NUL），已经去掉。");
    //: %1: a count of rows; %2: the limit
    case MessageId::ImportNoteTooLong:
        return QT_TRANSLATE_NOOP("LedgerMessages", "有 %1 行的项目、备注或订单号超过 %2 个字符，不能导入。");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutUnticked: return QT_TRANSLATE_NOOP("LedgerMessages", "未勾选");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutRefund: return QT_TRANSLATE_NOOP("LedgerMessages", "退款");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutClosed: return QT_TRANSLATE_NOOP("LedgerMessages", "交易未成功");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutDuplicate: return QT_TRANSLATE_NOOP("LedgerMessages", "重复");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutUnreadable: return QT_TRANSLATE_NOOP("LedgerMessages", "无法识别");
    //: a kind of rows left out, in the summary
    case MessageId::ImportLeftOutNotAnEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "非记录行");
    //: %1: rows imported; %2: income rows; %3: their sum; %4: expense rows; %5: their sum
    case MessageId::ImportSummaryAdded:
        return QT_TRANSLATE_NOOP("LedgerMessages", "已导入 %1 笔：收入 %2 笔，共 %3 元；消费 %4 笔，共 %5 元。");
    //: %1: ImportLeftOut…; %2: a count; %3: their sum
    case MessageId::ImportSummaryLeftOutKind: return QT_TRANSLATE_NOOP("LedgerMessages", "%1 %2 笔，共 %3 元");
    //: %1: a count
    case MessageId::ImportSummaryLeftOut: return QT_TRANSLATE_NOOP("LedgerMessages", "未导入 %1 笔。");
    //: %1: a count; %2: ImportSummaryLeftOutKind joined by ClauseSeparator
    case MessageId::ImportSummaryLeftOutKinds: return QT_TRANSLATE_NOOP("LedgerMessages", "未导入 %1 笔：%2。");
    //: %1: a count
    case MessageId::ImportSummaryMeanwhile:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "其中 %1 笔是另一次导入在这次导入开始之后写入账本的，这次没有再导入。");
    //: %1: a count; %2: their sum
    case MessageId::ImportSummaryTransfers:
        return QT_TRANSLATE_NOOP("LedgerMessages", "另有转账 %1 笔，共 %2 元，记在自己的账户之间，不计收支。");
    //: %1: a year; %2: a month
    case MessageId::ImportMonth: return QT_TRANSLATE_NOOP("LedgerMessages", "%1年%2月");
    //: %1: ImportMonth
    case MessageId::ImportSummaryOneMonth: return QT_TRANSLATE_NOOP("LedgerMessages", "导入的记录都在 %1。");
    //: %1, %2: ImportMonth
    case MessageId::ImportSummaryMonths: return QT_TRANSLATE_NOOP("LedgerMessages", "导入的记录从 %1 到 %2。");
    case MessageId::ImportDiskFull:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "磁盘已满，没有导入任何记录，账本没有改变。请腾出磁盘空间后再导入一次。");
    case MessageId::ImportLedgerBusy:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本正被其他程序使用（已锁定），没有导入任何记录，账本没有改变。请等它写完后再导入一次。");
    case MessageId::ImportLedgerReadOnly:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本不能写入（文件或所在文件夹是只读的），没有导入任何记录。请检查文件和文件夹的写入权限后再导入一次。");
    case MessageId::ImportLedgerReplaced:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages", "账本文件在导入时被替换、移动或删除了，没有导入任何记录。请重新打开账本后再导入一次。");
    //: %1: the line; %2: why
    case MessageId::ImportRowRefused:
        return QT_TRANSLATE_NOOP("LedgerMessages", "第 %1 行无法导入（%2），没有导入任何记录。");
    //: %1: the line
    case MessageId::ImportRowDateUnreadable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "第 %1 行的日期无法识别，没有导入任何记录。");
    //: %1: the shared ledger; %2: the table
    case MessageId::ImportServerMissingTable:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1缺少记录已导入交易的表 %2，没有导入任何记录。请让管理账本的人用 scripts/pg-setup-ledger 更新这个共享账本，再导入。");
    //: the import's step in the history: %1: ImportSource…; %2: a count
    case MessageId::ImportStep: return QT_TRANSLATE_NOOP("LedgerMessages", "导入%1 %2 笔");
    //: %1: the line
    case MessageId::ImportRowAlreadyInLedger:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "第 %1 行的交易已经记在账本里了（可能另一个程序刚刚导入了它），没有导入任何记录。请再导入一次：已导入的交易会被认出。");
    //: %1: the line; %2: the ledger's message
    case MessageId::ImportOrderWriteFailed:
        return QT_TRANSLATE_NOOP("LedgerMessages", "记录第 %1 行的订单号（交易订单号）时出错，没有导入任何记录。%2");
    //: %1: the line; %2: ImportKindIncome or ImportKindExpense; %3: ImportRowWriteField or nothing; %4: the ledger's
    //: message
    case MessageId::ImportRowWriteFailed:
        return QT_TRANSLATE_NOOP("LedgerMessages", "写入第 %1 行（%2%3）时出错，没有导入任何记录。%4");
    //: %3 of ImportRowWriteFailed: %1: the field (ImportFieldAmount, …)
    case MessageId::ImportRowWriteField: return QT_TRANSLATE_NOOP("LedgerMessages", "，%1");
    //: %1: the objects, joined by ListSeparator
    case MessageId::ImportForeignUnwatched:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本里有别的程序建立的%1，它们可能在导入时改动别的记录；这个账本不记录更改，程序无法确认，所以没有导入任何记录。请先删除或修改它们，再导入。");
    //: %1: a count; %2: ImportKindIncome or ImportKindExpense
    case MessageId::ImportForeignDeleted: return QT_TRANSLATE_NOOP("LedgerMessages", "删除了 %1 条%2记录");
    //: %1: a count; %2: ImportKindIncome or ImportKindExpense
    case MessageId::ImportForeignChanged: return QT_TRANSLATE_NOOP("LedgerMessages", "修改了 %1 条%2记录");
    //: %1: a count; %2: ImportKindIncome or ImportKindExpense
    case MessageId::ImportForeignAdded: return QT_TRANSLATE_NOOP("LedgerMessages", "另外添加了 %1 条%2记录");
    //: %1: a count; %2: ImportKindIncome or ImportKindExpense
    case MessageId::ImportForeignOwnChanged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "改动或删除了这次导入写入的 %1 条%2记录");
    //: %1: a count
    case MessageId::ImportForeignOrdersChanged:
        return QT_TRANSLATE_NOOP("LedgerMessages", "改动了 %1 条已导入交易的记录");
    case MessageId::ImportForeignCountChanged: return QT_TRANSLATE_NOOP("LedgerMessages", "改变了账本里记录的条数");
    //: between the changes of ImportForeignUndone
    case MessageId::ImportForeignSeparator: return QT_TRANSLATE_NOOP("LedgerMessages", "，");
    //: %1: the objects, joined by ListSeparator; %2: what they did, joined by ImportForeignSeparator
    case MessageId::ImportForeignUndone:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "导入已撤回，账本没有任何改动：账本里别的程序建立的%1在导入时%2，这些都不是导入要做的。请先用建立它们的程序（例如 sqlite3 或 psql）删除或修改它们，再导入。");
    //: %1: the fields (ImportFieldDate, …) joined by ListSeparator
    case MessageId::ImportCommandColumnsMissing:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "无法导入：找不到%1所在的列。请先在程序里打开这个文件，选好各列，之后同样表头的文件就能在命令行导入。");
    //: %1: the statement file; %2: ImportSource…
    case MessageId::ImportCommandStatement: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：%2");
    //: %1: the encoding's name
    case MessageId::ImportCommandEncoding: return QT_TRANSLATE_NOOP("LedgerMessages", "（%1）");
    //: %1: why
    case MessageId::ImportCommandCannotImport: return QT_TRANSLATE_NOOP("LedgerMessages", "无法导入：%1");
    //: %1: seconds
    case MessageId::ImportCommandWaiting:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "账本正被另一个程序使用（另一次导入，或打开着的窗口正在保存），正在等它写完（最多 %1 秒）……");
    //: %1: a notice
    case MessageId::ImportCommandNotice: return QT_TRANSLATE_NOOP("LedgerMessages", "注意：%1");
    //: what every refusal of an import says; the command line adds ImportNothingImportedBecause where it does not
    case MessageId::ImportNothingImported: return QT_TRANSLATE_NOOP("LedgerMessages", "没有导入任何记录");
    //: %1: why
    case MessageId::ImportNothingImportedBecause: return QT_TRANSLATE_NOOP("LedgerMessages", "没有导入任何记录：%1");
    // postgres: the shared ledger on its server, and copying a ledger to and from it
    //: how a shared ledger is named: %1: its service
    case MessageId::ServerDescribedByService: return QT_TRANSLATE_NOOP("LedgerMessages", "服务 %1");
    //: how a shared ledger is named: %1: its database, or ServerDefaultDatabase
    case MessageId::ServerDescribedByDatabase: return QT_TRANSLATE_NOOP("LedgerMessages", "数据库 %1");
    //: %1 of ServerDescribedByDatabase
    case MessageId::ServerDefaultDatabase: return QT_TRANSLATE_NOOP("LedgerMessages", "（默认）");
    //: after ServerDescribedByDatabase: %1: the server's host
    case MessageId::ServerDescribedHost: return QT_TRANSLATE_NOOP("LedgerMessages", "（服务器 %1）");
    //: a shared ledger whose connection names nothing
    case MessageId::ServerUnnamed: return QT_TRANSLATE_NOOP("LedgerMessages", "账本服务器");
    case MessageId::ServerSettingsUnreadable:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "共享账本的连接设置写得不对，无法读懂。请检查主机、端口、数据库和用户的写法。");
    //: %1: the shared ledger
    case MessageId::ServerNeedsPassword:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1要求输入密码，但没有找到密码。请把密码写进 ~/.pgpass 或服务文件，或在提示时输入。");
    //: %1: the shared ledger
    case MessageId::ServerLoginRefused:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1拒绝了登录：用户名或密码不对。请检查后再试。");
    //: %1: the shared ledger
    case MessageId::ServerUnreachable:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "连不上%1。请检查服务器是否开着、网络是否通，以及连接设置是否正确。");
    //: %1: the shared ledger; %2: the table
    case MessageId::ServerMissingTable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是账本：没有表 %2。请先用 scripts/pg-setup-ledger 建好账本。");
    //: %1: the shared ledger; %2: the table; %3: the column
    case MessageId::ServerMissingColumn:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1不是账本：表 %2 没有列 %3。请先用 scripts/pg-setup-ledger 建好账本。");
    //: %1: the shared ledger
    case MessageId::ServerConnectionLost:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "与%1的连接断开了，程序正在重新连接。刚才的操作没有完成，请稍后再试。");
    //: %1: the shared ledger
    case MessageId::ServerDenied:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不允许当前用户做这件事。请让管理员检查这位用户的权限。");
    //: %1: the shared ledger
    case MessageId::ServerLedgerMissingTable:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1上的账本不完整：缺少表。请用 scripts/pg-setup-ledger 重新设置账本。");
    //: %1: the shared ledger
    case MessageId::ServerLedgerMissingColumn:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1上的账本不完整：缺少列。请用 scripts/pg-setup-ledger 重新设置账本。");
    //: %1: the shared ledger
    case MessageId::ServerLedgerMissingFunction:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1上的账本没有设置好：缺少函数 year 或 month。请用 scripts/pg-setup-ledger 重新设置账本。");
    //: %1: the shared ledger
    case MessageId::ServerDiskFull:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1的磁盘已满，修改没有保存。请让管理员腾出空间后再试。");
    //: %1: the shared ledger
    case MessageId::ServerBusy:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1上的这些记录正被别的电脑占用，修改没有保存。请稍后再试。");
    //: %1: the shared ledger
    case MessageId::ServerRefusedValue:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不接受这个值，修改没有保存。请检查金额和日期的写法。");
    //: %1: the shared ledger
    case MessageId::ServerFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "%1报告了一个错误，操作没有完成。");
    //: %1: the shared ledger
    case MessageId::ServerLostWhileWriting:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "与%1的连接断开了，更改没有保存，您输入的内容仍然保留。程序正在重新连接，连上以后请再保存一次。");
    //: %1: the shared ledger; %2: seconds
    case MessageId::ServerImportBusy:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "另一台电脑或另一个程序正在向%1导入账单，等了 %2 秒还没有完成，没有导入任何记录。请等它导入完再试一次。");
    //: %1: the shared ledger
    case MessageId::ServerLostWhileSaving:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "与%1的连接在保存时断开了，不能确定这次更改是否已经保存；您输入的内容仍然保留。连上以后请再保存一次（新记录不会因此重复）；如果那时提示记录已在别处被修改，说明更改已经保存了，请重新显示列表查看。");
    //: %1: Undo or Redo; %2: the step
    case MessageId::ServerStepTaken:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "无法%1“%2”：另一台电脑刚刚%1了这一步。这次什么也没有改动；请看一看列表现在的样子。");
    //: the income table, in a copy's messages
    case MessageId::MoveIncomeTitle: return QT_TRANSLATE_NOOP("LedgerMessages", "收入进帐");
    //: the expense table, in a copy's messages
    case MessageId::MoveExpenseTitle: return QT_TRANSLATE_NOOP("LedgerMessages", "消费记账");
    //: %1: MoveServerUntouched or MoveFileUntouched
    case MessageId::MoveCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "复制已取消，%1没有改动。");
    //: what a failed copy to the server left untouched
    case MessageId::MoveServerUntouched: return QT_TRANSLATE_NOOP("LedgerMessages", "共享账本");
    //: what a failed copy from the server left untouched
    case MessageId::MoveFileUntouched: return QT_TRANSLATE_NOOP("LedgerMessages", "没有写入新账本，其他文件");
    //: what a copy from the server that lost its connection left untouched
    case MessageId::MoveLostUntouchedFile: return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没有写入，其他文件");
    //: %1: the file, quoted
    case MessageId::MoveNotALedger:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是账本文件，或者已经损坏，没有复制。");
    //: %1: the file, quoted; %2: what SQLite said
    case MessageId::MoveMissingTable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是账本：缺少表（%2），没有复制。");
    //: %1: the file, quoted; %2: what SQLite said
    case MessageId::MoveMissingColumn:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是完整的账本：缺少列（%2），没有复制。");
    //: %1: the file, quoted
    case MessageId::MoveReadFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "读取本地账本%1时出错，没有复制。");
    //: %1: the file, quoted
    case MessageId::MoveDiskFull:
        return QT_TRANSLATE_NOOP("LedgerMessages", "磁盘已满，写不下新账本%1。请腾出空间后再试。");
    //: %1: the file, quoted
    case MessageId::MoveFolderNotWritable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "不能在%1所在的文件夹里写入新账本。请换一个文件夹。");
    //: %1: the file, quoted
    case MessageId::MoveWriteFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "写入新账本%1时出错。");
    //: %1: the file, quoted
    case MessageId::MoveNotOnDisk: return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没能写到磁盘上（%1），已放弃。");
    //: %1: the folder
    case MessageId::MoveTemporaryNotWritable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "不能在文件夹“%1”里写入新账本。请换一个文件夹。");
    //: after a list of ids that goes on
    case MessageId::MoveIdsMore: return QT_TRANSLATE_NOOP("LedgerMessages", " 等");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: a count; %3: the ids
    case MessageId::MoveAmountsOutOfRange:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1有 %2 条记录的金额超出了程序能记的范围（id %3）");
    //: %1: the problems; %2: the lowest amount; %3: the highest
    case MessageId::MoveServerAmountsOutOfRange:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1。程序记的金额在 %2 到 %3 之间，没有复制；请先在共享账本里改正这些记录，再复制。");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: a count; %3: the ids
    case MessageId::MoveAmountsUnreadable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1有 %2 条记录的金额读不懂（id %3）");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: a count; %3: the ids
    case MessageId::MoveDatesUnreadable:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1有 %2 条记录的日期不是“年-月-日”的写法（id %3）");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: a count; %3: the ids
    case MessageId::MoveTextsUnsendable:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1有 %2 条记录的项目或备注里有 NUL 字符或不是 UTF-8 的字节（id %3）");
    //: %1: the shared ledger; %2: MoveIncomeTitle or MoveExpenseTitle; %3: the id; %4, %5, %6: QuotedName or ValueEmpty
    case MessageId::MoveEntryRefused:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1不接受%2 id %3 这条记录（金额 %4，日期 %5，项目 %6），没有复制任何记录。请先在本地账本里改正这条记录，再复制。");
    //: %1: the shared ledger; %2: MoveIncomeTitle or MoveExpenseTitle; %3, %4: the first and last id
    case MessageId::MoveBatchRefused:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1不接受%2 id %3 到 %4 的记录，没有复制任何记录。");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: found; %3: wanted; %4: MoveServerUnchanged or MoveFileNotWritten
    case MessageId::MoveCountMismatch:
        return QT_TRANSLATE_NOOP("LedgerMessages", "复制后核对不符：%1有 %2 条，应为 %3 条。已放弃，%4");
    //: %1: MoveIncomeTitle or MoveExpenseTitle; %2: found; %3: wanted; %4: MoveServerUnchanged or MoveFileNotWritten
    case MessageId::MoveSumMismatch:
        return QT_TRANSLATE_NOOP("LedgerMessages", "复制后核对不符：%1的金额合计为 %2，应为 %3。已放弃，%4");
    //: %4 of MoveCountMismatch and MoveSumMismatch
    case MessageId::MoveServerUnchanged: return QT_TRANSLATE_NOOP("LedgerMessages", "共享账本没有改动。");
    //: %4 of MoveCountMismatch and MoveSumMismatch
    case MessageId::MoveFileNotWritten: return QT_TRANSLATE_NOOP("LedgerMessages", "没有写入新账本。");
    //: %1: the file, quoted
    case MessageId::MoveFileNotFound: return QT_TRANSLATE_NOOP("LedgerMessages", "找不到本地账本%1，没有复制。");
    //: %1: the file, quoted
    case MessageId::MoveNotAFile: return QT_TRANSLATE_NOOP("LedgerMessages", "%1不是一个账本文件，没有复制。");
    //: %1: the problems
    case MessageId::MoveFileEntriesRefused:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "%1。共享账本只收可读的金额、“2024-07-01”这样的日期和不含 NUL 字符的 UTF-8 文字，没有复制任何记录。请先在本地账本里改正这些记录，再复制。");
    //: %1: the shared ledger; %2: a count
    case MessageId::MoveServerNotEmpty:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "%1里已经有 %2 条记录。为了不把两本账混在一起，没有复制；请复制到一个新建的空账本。");
    //: %1: the file, quoted
    case MessageId::MoveTargetExists:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1已经存在。为了不覆盖它，没有复制；请换一个文件名。");
    //: %1: the file, quoted
    case MessageId::MoveRenameFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "新账本没能改名为%1。");
    //: %1: MoveServerUntouched or MoveLostUntouchedFile
    case MessageId::MoveConnectionLost:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "复制时与共享账本的连接断开了，复制没有完成，%1没有改动。请在服务器恢复后再试。");
    //: %1: MoveIncomeTitle; %2: a count; %3: a sum; %4: MoveExpenseTitle; %5: a count; %6: a sum
    case MessageId::MoveSummary:
        return QT_TRANSLATE_NOOP("LedgerMessages", "%1 %2 条，金额合计 %3；%4 %5 条，金额合计 %6");
    //: %1: MoveCommandToServer or MoveCommandFromServer; %2: MoveSummary
    case MessageId::MoveCommandDone: return QT_TRANSLATE_NOOP("LedgerMessages", "%1：%2。全部记录都已核对。");
    //: %1: why
    case MessageId::MoveCommandFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "复制失败：%1");
    //: %1: what the database said
    case MessageId::MoveCommandDetail: return QT_TRANSLATE_NOOP("LedgerMessages", "详情：%1");
    //: %1: the file; %2: the shared ledger
    case MessageId::MoveCommandToServer: return QT_TRANSLATE_NOOP("LedgerMessages", "已把本地账本“%1”复制到%2");
    //: %1: the shared ledger; %2: the file
    case MessageId::MoveCommandFromServer: return QT_TRANSLATE_NOOP("LedgerMessages", "已把%1复制为本地账本“%2”");
    // the history's steps, objects other programs added, the old ledger's import, the schema
    //: a step of the history, stored with it as it was written: %1: a count
    case MessageId::StepChangeEntries: return QT_TRANSLATE_NOOP("LedgerMessages", "更改 %1 条记录");
    //: a step of the history, stored with it: %1: the entry (date, item, amount)
    case MessageId::StepAddEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "添加 %1");
    //: a step of the history, stored with it: %1: the entry
    case MessageId::StepDeleteEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "删除 %1");
    //: a step of the history, stored with it: %1: the entry
    case MessageId::StepChangeEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "修改 %1");
    //: a step of the history, stored with it: %1: the entry restored from the recycle bin
    case MessageId::StepRestoreEntry: return QT_TRANSLATE_NOOP("LedgerMessages", "恢复 %1");
    //: a step of the history, stored with it: %1: a count
    case MessageId::StepRestoreEntries: return QT_TRANSLATE_NOOP("LedgerMessages", "从回收站恢复 %1 条记录");
    //: %3 of HistoryConflict and %2 of HistoryConflictFound
    case MessageId::SettingsChangedElsewhere:
        return QT_TRANSLATE_NOOP("LedgerMessages", "其中的分类、规则等设置已在别处被更改");
    //: a kind of database object another program added
    case MessageId::ForeignTrigger: return QT_TRANSLATE_NOOP("LedgerMessages", "触发器");
    //: a kind of database object another program added
    case MessageId::ForeignRule: return QT_TRANSLATE_NOOP("LedgerMessages", "规则");
    //: a kind of database object another program added
    case MessageId::ForeignView: return QT_TRANSLATE_NOOP("LedgerMessages", "视图");
    //: %1: the table a view reads
    case MessageId::ForeignViewReads: return QT_TRANSLATE_NOOP("LedgerMessages", "（读取表 %1）");
    //: %1: the table of a trigger or rule
    case MessageId::ForeignOnTable: return QT_TRANSLATE_NOOP("LedgerMessages", "（在表 %1 上）");
    //: %1: ForeignTrigger, ForeignRule or ForeignView; %2: its name; %3: ForeignViewReads, ForeignOnTable or nothing
    case MessageId::ForeignObjectLine: return QT_TRANSLATE_NOOP("LedgerMessages", "%1 %2%3");
    //: %1: the ledger; %2: the objects, one ForeignObjectLine a line
    case MessageId::ForeignObjectsFound:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages", "账本%1里有不是本程序建立的对象，可能是别的程序（例如 sqlite3 或 psql）加上的：\n%2\n");
    case MessageId::ForeignObjectsChangeRows:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "触发器和规则会在本程序保存、删除、撤销记录和导入账单时一起运行，可能悄悄改动或删除别的记录。导入账单时程序会检查：如果导入改动了不是它写入的记录，整个导入都会撤回。保存和删除单条记录时不能这样检查。");
    case MessageId::ForeignObjectsOnlyRead:
        return QT_TRANSLATE_NOOP("LedgerMessages", "视图不会改动记录，但别的程序会通过它读取账本。");
    case MessageId::JetImportCancelledEarly: return QT_TRANSLATE_NOOP("LedgerMessages", "已取消。");
    //: a step of the history, stored with it: %1: a count
    case MessageId::JetImportStep: return QT_TRANSLATE_NOOP("LedgerMessages", "导入旧账本 %1 条记录");
    //: %1: the old ledger's table; %2: the entry's number; %3: the ledger's message
    case MessageId::JetImportEntryRefused:
        return QT_TRANSLATE_NOOP("LedgerMessages", "旧账本“%1”表的第 %2 条记录写不进账本，没有导入任何记录。%3");
    case MessageId::JetImportCancelled: return QT_TRANSLATE_NOOP("LedgerMessages", "导入已取消，账本没有改动。");
    //: %2 of SchemaNotUpgraded
    case MessageId::SchemaReadOnly: return QT_TRANSLATE_NOOP("LedgerMessages", "账本文件是只读的，没有升级");
    //: %2 of SchemaNotUpgraded: %1: why
    case MessageId::SchemaBackupFailed: return QT_TRANSLATE_NOOP("LedgerMessages", "升级前的备份没有完成：%1");
    //: %1: the parts, joined by ListSeparator
    case MessageId::SchemaServerMissing:
        return QT_TRANSLATE_NOOP(
            "LedgerMessages",
            "共享账本还没有%1的表，这些功能暂时不能使用。请让管理账本的人运行 scripts/pg-setup-ledger 更新这个共享账本。");
    //: %1: the parts, joined by ListSeparator; %2: SchemaReadOnly or SchemaBackupFailed
    case MessageId::SchemaNotUpgraded: return QT_TRANSLATE_NOOP("LedgerMessages", "账本没有升级，%1暂时不能使用。%2");
    //: %1: the parts, joined by ListSeparator
    case MessageId::SchemaNewer:
        return QT_TRANSLATE_NOOP("LedgerMessages",
                                 "这个账本的%1由较新版本的程序保存，这一版本不能使用，也不会改动它们。");
    //: %1: the names, joined by ListSeparator
    case MessageId::SchemaUnknown:
        return QT_TRANSLATE_NOOP("LedgerMessages", "账本中还有这一版本不认识的内容（%1），这一版本不会改动它们。");
    case MessageId::SchemaEntriesUsable: return QT_TRANSLATE_NOOP("LedgerMessages", "收入和消费照常可用。");
    case MessageId::End: break;
    }
    return "";
}

} // namespace MessageTexts
