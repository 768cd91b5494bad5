// The one main window: the window's content for the model, or, when the model
// could not be built, only the start-up failure text. Its first showing
// starts the model; closing it goes through the quit confirmation.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppDelegate;
class AppModel;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the content for the model; none: an empty window until the
    // window's panels exist.
    using ContentFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    // Makes the view of the start-up failure text, in the program's look.
    using FailureFactory = std::function<QWidget*(const QString& text, QWidget* parent)>;

    static constexpr int kDefaultWidth = 1366;
    static constexpr int kDefaultHeight = 728;
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 600;

    // Without a model the window shows only `failure`.
    MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure = {},
               const FailureFactory& failureView = {});

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<AppModel> m_;
    AppDelegate& delegate_;
    bool started_ = false;
};
