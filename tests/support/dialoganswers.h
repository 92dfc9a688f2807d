#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

// Answers the program's modal dialogs while it lives, as a person would: the
// dialog opens for real, and once its own event loop runs it is handed to
// the newest DialogAnswers alive that takes it. An answerer closes the
// dialog (a button's click, accept(), reject()) and returns true, or returns
// false to leave it to an older one. A dialog no answerer takes stays open,
// as it would for a person who is not there.
class DialogAnswers {
public:
    using Answerer = std::function<bool(QDialog &dialog)>;
    explicit DialogAnswers(Answerer answerer);
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers &) = delete;
    DialogAnswers &operator=(const DialogAnswers &) = delete;

    // Called for each dialog once it runs; public for the watcher only.
    static void answer(QDialog &dialog);

private:
    Answerer m_answerer;
};

// What a person presses in a message box: its accepting button (确定, 是,
// 保存, 转换), its destructive one (不保存), or its escape button (取消, 否,
// 关闭).
enum class Press { Accept, Destroy, Escape };

// Answers the message boxes that `takes` chooses (and only those) while it
// lives, recording what each one showed.
class BoxAnswers {
public:
    using Takes = std::function<bool(const QMessageBox &box)>;
    using Answer = std::function<Press(const QString &text, const QString &detail)>;
    BoxAnswers(Takes takes, Answer answer);
    // Yes (true: the accepting button) or no (false: the escape button).
    using YesNo = std::function<bool(const QString &text, const QString &detail)>;
    BoxAnswers(Takes takes, YesNo answer);

    // A question with a yes and a no (确定 and 取消, 是 and 否, 转换 and 不转换).
    static Takes questions();
    // The question about an entry not yet saved (保存, 不保存, 取消).
    static Takes saveQuestions();
    // A box that tells something (an information or a warning icon).
    static Takes notices();
    // An error report (the critical icon).
    static Takes errors();

    QStringList texts;   // main texts, in order
    QStringList details; // detailed texts, in step

private:
    DialogAnswers m_answers;
};
