#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The About window: the program's and the maker's names, two pictures and a
// button that opens the maker's web site. Created hidden at start-up and shown
// from the main menu; closing it only hides it, and it never keeps the
// program running nor ends it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Image2;
    QLabel *Label2;
    QLabel *Label1;
    QLabel *RzLabel1;
    QLabel *RzLabel3;
    QPushButton *dxButton1;

public slots:
    // "访问我们": opens the maker's web site in the default browser; when no
    // browser can be started, says so in a message box.
    void dxButton1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void fitFrame();

    bool m_frameFitted = false;
};
