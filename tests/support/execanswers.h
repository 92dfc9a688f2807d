#pragma once

#include "dialoganswers.h"

#include <QDialog>
#include <QString>

#include <functional>

// Answers the program's own dialogs of the kinds `takes` chooses while it
// lives, as a person would: the dialog opens for real (exec()), `answer`
// does in it what the person does and returns the result of their last
// press (QDialog::Accepted or Rejected); a dialog the answer has not closed
// is then closed with that result.
class ExecAnswers {
public:
    using Takes = std::function<bool(QDialog &dialog)>;
    using Answer = std::function<int(QDialog &dialog)>;
    ExecAnswers(Takes takes, Answer answer);

    // An answer that does `act` and then closes the dialog (its 关闭), for
    // windows whose result nobody reads.
    static Answer thenClose(std::function<void(QDialog &dialog)> act);

    // Dialogs of any of the classes given (found by qobject_cast).
    template<class... Dialogs>
    static Takes of()
    {
        return [](QDialog &dialog) { return ((qobject_cast<Dialogs *>(&dialog) != nullptr) || ...); };
    }

private:
    DialogAnswers m_answers;
};

// Answers the program's file dialogs (open and save) while it lives: given
// the file the dialog offers (its folder and, to save, the name it
// suggests), `choose` returns the file the person picks, or an empty text
// for 取消.
class FileAnswers {
public:
    using Choose = std::function<QString(const QString &offered)>;
    explicit FileAnswers(Choose choose);

private:
    DialogAnswers m_answers;
};
