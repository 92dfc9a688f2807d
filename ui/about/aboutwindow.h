#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About window: the program's and the maker's names, its version, two
// pictures and a button that opens the maker's web site. Created hidden at
// start-up and shown from the main menu, never modal; closing it (or Esc)
// only hides it, and it never keeps the program running nor ends it. A
// dialog, so that a screen reader meets it as one.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    QLabel *productPicture;
    QLabel *makerPicture;
    QLabel *productName;
    QLabel *editionLabel;
    QLabel *versionLabel; // "版本 0.1"
    QLabel *sponsorLabel;
    QLabel *makerLabel;
    QPushButton *visitButton;

public slots:
    // "访问我们": opens the maker's web site in the default browser; when no
    // browser can be started, says so in a message box.
    void openMakerSite();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void fitFrame();

    bool m_frameFitted = false;
};
