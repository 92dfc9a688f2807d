/*
 * Answers dialogs while the code under test is blocked in them. An application-wide event filter
 * notices a dialog being shown and queues a call to DialogAnswers::answer(), which offers the
 * dialog to the living answerers, newest first, until one takes it. BoxAnswers builds on this for
 * message boxes: it picks boxes by kind, records their texts and presses a button. The list of
 * living answerers is shared without a lock, so answerers belong on the application's thread.
 */
#include "dialoganswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

std::vector<DialogAnswers *> &alive()
{
    static std::vector<DialogAnswers *> answers;
    return answers;
}

// Sees each dialog window open and hands it over once the loop that shows
// it runs (for exec(), its own loop).
class Watcher : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        // Guarded pointers, because either window may be destroyed before the queued call runs or
        // while the answer is being given.
        QPointer<QDialog> shown(dialog);
        QPointer<QWidget> before(QApplication::activeWindow());
        // With the dialog as context, the call is dropped if the dialog is destroyed first.
        // Answering right here would act on a dialog whose showing is not finished.
        QTimer::singleShot(0, dialog, [shown, before] {
            if (!shown || !shown->isVisible())
                return;
            DialogAnswers::answer(*shown);
            // As a desktop's window manager does: the window that was
            // active before the dialog opened is active again once it
            // closed, so that its keys and focus work as before.
            if (shown && !shown->isVisible() && before && before->isVisible()) {
                before->activateWindow();
                (void)QTest::qWaitForWindowActive(before);
            }
        });
        // The event is passed on, so the dialog still shows as usual.
        return false;
    }
};

// Needs an existing QApplication. The filter is installed once and stays for later answerers; with
// none alive, dialogs are simply left open.
void watch()
{
    static Watcher *watcher = nullptr;
    if (!watcher) {
        watcher = new Watcher;
        // Qt ignores an event filter that lives in another thread than the object it watches.
        watcher->moveToThread(qApp->thread());
        qApp->installEventFilter(watcher);
    }
}

// Finds the button by role, not caption, so translated texts do not matter. Accept and Destroy
// give null when no button has the role, and the caller then rejects the box; Escape falls back as
// far as the first button.
QAbstractButton *buttonFor(QMessageBox &box, Press press)
{
    const auto withRole = [&box](std::initializer_list<QMessageBox::ButtonRole> roles) -> QAbstractButton * {
        for (QAbstractButton *b : box.buttons())
            for (QMessageBox::ButtonRole role : roles)
                if (box.buttonRole(b) == role)
                    return b;
        return nullptr;
    };
    switch (press) {
    case Press::Accept: return withRole({QMessageBox::AcceptRole, QMessageBox::YesRole});
    case Press::Destroy: return withRole({QMessageBox::DestructiveRole});
    case Press::Escape: break;
    }
    if (box.escapeButton())
        return box.escapeButton();
    if (QAbstractButton *b = withRole({QMessageBox::RejectRole, QMessageBox::NoRole}))
        return b;
    return box.buttons().value(0);
}

} // namespace

DialogAnswers::DialogAnswers(Answerer answerer) : m_answerer(std::move(answerer))
{
    watch();
    alive().push_back(this);
}

DialogAnswers::~DialogAnswers() { std::erase(alive(), this); }

void DialogAnswers::answer(QDialog &dialog)
{
    // A copy: an answer may end answerers' lives.
    const std::vector<DialogAnswers *> answers = alive();
    // The newest answerer goes first, so a test can override a general one for a while. A dialog
    // that nobody takes stays open.
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
        if ((*it)->m_answerer(dialog))
            return;
}

namespace {
bool hasDestructive(const QMessageBox &box)
{
    for (QAbstractButton *b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::DestructiveRole)
            return true;
    return false;
}
} // namespace

BoxAnswers::Takes BoxAnswers::questions()
{
    // A destructive button such as Discard separates the two kinds of question: a plain Yes/No box
    // matches here, a Save/Discard/Cancel box matches saveQuestions().
    return [](const QMessageBox &box) { return box.icon() == QMessageBox::Question && !hasDestructive(box); };
}

BoxAnswers::Takes BoxAnswers::saveQuestions()
{
    return [](const QMessageBox &box) { return box.icon() == QMessageBox::Question && hasDestructive(box); };
}

BoxAnswers::Takes BoxAnswers::notices()
{
    return [](const QMessageBox &box) {
        return box.icon() == QMessageBox::Information || box.icon() == QMessageBox::Warning;
    };
}

BoxAnswers::Takes BoxAnswers::errors()
{
    return [](const QMessageBox &box) { return box.icon() == QMessageBox::Critical; };
}

// The lambda keeps `this`, so the object must stay at its address while registered. Returning
// false leaves the dialog to older answerers.
BoxAnswers::BoxAnswers(Takes takes, Answer answer)
    : m_answers([this, takes, answer](QDialog &dialog) {
          auto *box = qobject_cast<QMessageBox *>(&dialog);
          if (!box || !takes(*box))
              return false;
          // Recorded before the click, so the texts are there for whatever code the click sets
          // off.
          texts << box->text();
          details << box->detailedText();
          if (QAbstractButton *button = buttonFor(*box, answer(box->text(), box->detailedText())))
              button->click();
          else
              box->reject();
          return true;
      })
{
}

// A false answer becomes Escape, so on a box with both No and Cancel it presses the escape button,
// which need not be No.
BoxAnswers::BoxAnswers(Takes takes, YesNo answer)
    : BoxAnswers(std::move(takes), Answer([answer](const QString &text, const QString &detail) {
                     return answer(text, detail) ? Press::Accept : Press::Escape;
                 }))
{
}
