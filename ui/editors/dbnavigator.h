#pragma once

#include <QPointer>
#include <QWidget>

class DataSource;
class Dataset;
class ImageList;
class QToolButton;

// The record navigator of a page: Insert ("添加"), Delete ("删除"), Post
// ("保存") and Cancel ("取消") on the data source's dataset, in this order.
// While the dataset is closed or cannot be changed all four are disabled;
// otherwise Insert is enabled, Delete when the list holds an entry, Post and
// Cancel while an entry is being inserted or changed. Delete asks
// Confirmation::confirmDelete first. A focused button is pressed by Space
// or Enter; Insert and Post also have keys of their own (addKeys()), which
// their tooltips and descriptions name. Every action reports its failure
// through the standard error report and leaves the entry as it was.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { Insert, Delete, Post, Cancel };

    DbNavigator(DataSource *source, ImageList *images, QWidget *parent = nullptr);

    QToolButton *button(Button which) const { return m_buttons[which]; }

    // Runs one action as its button does, with the same checks and report.
    void run(Button which);

    // Makes Ctrl+N and Insert run Insert, and Ctrl+Enter (either Enter key)
    // run Post, while the focus is anywhere inside `scope`.
    void addKeys(QWidget *scope);

signals:
    // Insert has added a blank entry and made it current.
    void inserted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(Dataset *dataset);
    void updateButtons();

    DataSource *m_source;
    QPointer<Dataset> m_dataset;
    QToolButton *m_buttons[4];
};
