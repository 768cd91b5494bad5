// The application of one run: its delegate, its one model (none when the
// engine or the library could not be made) and its one window.
#pragma once

#include "app/AppModel.h"
#include "program/AppDelegate.h"
#include "program/MainWindow.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
        // With paintFirst: what the window shows over that colour until the
        // model is there (the window's own buttons and the band it is moved
        // by); none: the colour alone.
        MainWindow::WaitingFactory waitingView;
        // With paintFirst: reads the library, on a thread of its own, and
        // calls whileHeld when another program's lock makes it wait; none:
        // AppModel::readLibrary (tests slow it down).
        std::function<AppModel::LibraryRead(const std::function<void()>& whileHeld)> readLibrary;
        // With paintFirst: puts the text on the view waitingView made, once
        // the read waits for another program's lock. None: the text goes to
        // standard error alone.
        std::function<void(QWidget* waiting, const QString& text)> waitingNotice;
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
    // Whether the library is still being read (with paintFirst).
    bool reading() const { return !model_ && failureText_.isEmpty(); }
    // The program ends without its model: a read still going is left to the
    // process's end instead of being waited for.
    void leaveReading();

private:
    struct LibraryReading;
    void makeModel(AppModel::Options options, AppModel::LibraryRead read);
    void startReading(std::function<AppModel::LibraryRead(const std::function<void()>&)> read);
    // Once the window painted and the library was read: the model.
    void arriveWhenReady();
    // The read waits for another program's lock: said while it waits.
    void libraryHeld();

    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    QString failureText_;
    // With paintFirst, until the model is made.
    AppModel::Options modelOptions_;
    std::shared_ptr<LibraryReading> reading_;
    std::optional<AppModel::LibraryRead> read_; // read, not taken over yet
    bool windowReady_ = false;
    std::function<void(QWidget*, const QString&)> waitingNotice_;
};
