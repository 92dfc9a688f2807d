#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class DataSource;
class Dataset;
class ImageList;
class QToolButton;

// The record navigator of a page: Insert ("添加"), Delete ("删除"), Post
// ("保存") and Cancel ("取消") on the data source's dataset, in this order.
// While the dataset is closed or cannot be changed all four are disabled;
// otherwise Insert is enabled, Delete when the list holds an entry, Post and
// Cancel while an entry is being inserted or changed. Delete asks
// Confirmation::confirmDelete first. Every action reports its failure
// through the standard error report and leaves the entry as it was.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { Insert, Delete, Post, Cancel };

    DbNavigator(DataSource *source, ImageList *images, QWidget *parent = nullptr);

    QToolButton *button(Button which) const { return m_buttons[which]; }

    // Work done before Insert and Post, such as writing what the page's
    // editors still hold; when it throws, the action does not run.
    void setBeforeWrite(std::function<void()> work) { m_beforeWrite = std::move(work); }

    // Runs one action as its button does, with the same checks and report.
    void run(Button which);

private:
    void attach(Dataset *dataset);
    void updateButtons();

    DataSource *m_source;
    QPointer<Dataset> m_dataset;
    QToolButton *m_buttons[4];
    std::function<void()> m_beforeWrite;
};
