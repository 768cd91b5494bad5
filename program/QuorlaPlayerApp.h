// The application of one run: its delegate, its one model (none when the
// engine or the library could not be made) and its one window.
#pragma once

#include "app/AppModel.h"
#include "program/AppDelegate.h"
#include "program/MainWindow.h"

#include <QColor>
#include <QStringList>

#include <memory>
#include <optional>

class QuorlaPlayerApp {
public:
    struct Options {
        std::optional<AppModel::Options> model; // none: the program's own
        MainWindow::ContentFactory content;
        MainWindow::FailureFactory failure; // none: a plain label
        // Set: the window shows and paints in this colour first, and the
        // model, whose library takes a while to read, is made after that
        // first paint. None: the model is made before the window.
        std::optional<QColor> paintFirst;
    };

    // A QApplication must exist. arguments: the command line, the program
    // first.
    QuorlaPlayerApp(QStringList arguments, Options options);
    ~QuorlaPlayerApp();

    // The model of this run, if it could be made (with paintFirst: none until
    // after the window's first paint).
    static AppModel* sharedModel();

    AppDelegate& delegate() { return *delegate_; }
    AppModel* model() { return model_.get(); }
    // Why there is no model; empty while there is one.
    const QString& failureText() const { return failureText_; }
    MainWindow& window() { return *window_; }

private:
    void makeModel(AppModel::Options options);

    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    QString failureText_;
};
