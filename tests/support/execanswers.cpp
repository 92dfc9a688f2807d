/*
 * Turns a caller's answer into a DialogAnswers callback that returns false for a dialog it does
 * not handle, leaving it to an older answerer, and true once it has dealt with it.
 */
#include "execanswers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

ExecAnswers::ExecAnswers(Takes takes, Answer answer)
    : m_answers([takes, answer](QDialog &dialog) {
          if (!takes(dialog))
              return false;
          // The answer may close or even delete the dialog itself. The QPointer turns null on
          // deletion, and a dialog no longer visible keeps the result it closed with.
          QPointer<QDialog> open(&dialog);
          const int result = answer(dialog);
          if (open && open->isVisible())
              open->done(result);
          return true;
      })
{
}

ExecAnswers::Answer ExecAnswers::thenClose(std::function<void(QDialog &dialog)> act)
{
    return [act](QDialog &dialog) {
        act(dialog);
        return int(QDialog::Rejected);
    };
}

FileAnswers::FileAnswers(Choose choose)
    : m_answers([choose](QDialog &dialog) {
          auto *files = qobject_cast<QFileDialog *>(&dialog);
          if (!files)
              return false;
          const QStringList offered = files->selectedFiles();
          const QString picked =
              choose(offered.isEmpty() ? files->directory().absolutePath() : QDir::cleanPath(offered.first()));
          if (picked.isEmpty()) {
              files->reject();
              return true;
          }
          // The folder is set first so that the bare name is selected inside it: /a/b/x.db becomes
          // folder /a/b and name x.db.
          files->setDirectory(QFileInfo(picked).absolutePath());
          files->selectFile(QFileInfo(picked).fileName());
          // As the file the person typed and took with 保存 or 打开; the
          // program's own question before writing over a file is its own.
          dialog.done(QDialog::Accepted);
          return true;
      })
{
}
