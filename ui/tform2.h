#pragma once

#include <QWidget>

// The About window. Created hidden at start-up and shown from the main
// menu; closing it only hides it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
};
