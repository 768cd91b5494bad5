// The application's side of launching and quitting: the one-time set-up (the
// key router and the files given at launch), files handed to the running
// program, the quit confirmation and the ordered shut-down.
#pragma once

#include "app/KeyRouter.h"
#include "app/QuitRequest.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AppModel;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // model: none when its construction failed. arguments: the command line,
    // the program first.
    AppDelegate(AppModel* model, QStringList arguments);
    ~AppDelegate() override;

    // The delegate of this run, if any.
    static AppDelegate* current();

    void setModel(AppModel* model);

    // Once: files given at launch go to the model's start, and the key router
    // is installed. Without a model nothing happens, ever.
    void setUp();
    // Files opened with the program while it runs (from the desktop, or
    // handed over by a second launch).
    void openPaths(const QStringList& paths);

    // Whether quitting may go on now; otherwise the quit dialog opens.
    bool shouldTerminate();
    // Whether the window may close; otherwise the quit dialog opens, or,
    // once quitting is confirmed, the application is asked to end.
    bool windowShouldClose();
    // Asks the application to end: it does when shouldTerminate allows,
    // after the quit sequence, which runs while the main loop goes on (the
    // library's writer may be stuck in a data folder that does not answer).
    void requestTerminate();
    // The quit sequence, once, waited for in place: for where the main loop
    // has ended. Does nothing when requestTerminate began it.
    void willTerminate();
    // requestTerminate's quit sequence began and has not ended.
    bool quitUnderWay() const { return terminated_ && !ended_; }
    // The quit dialog confirmed: quitting goes on once the confirm's last
    // save has been answered and found nothing new refused.
    void confirmQuit();
    // Quitting asked for where nobody is at the window to answer the quit
    // question (a logout, a shutdown): the quit goes on as if confirmed.
    void quitUnasked();
    // The window is gone with its display (the X server ended): the quit
    // sequence, with the session as the tick keeps it, so that the next
    // start offers to resume what played.
    void quitWithoutDisplay();

    std::unique_ptr<KeyRouter> keys;
    QStringList pending; // files handed over before the model existed
    bool didSetUp = false;

    // Where the router's hold timers come from (tests drive them by hand).
    StartTimer routerTimers;
    // How the application ends once the quit sequence ran.
    std::function<void()> quitApplication;
    // Once the quit released the model, before the application ends.
    std::function<void()> modelReleased;
    // Called with true once the operator confirms the quit, with false when
    // the confirm's check finds a new refusal and the question stays: a
    // confirmed quit is bounded as a signalled one is, so that a data folder
    // that does not answer cannot keep it from ending. None: unbounded.
    std::function<void(bool)> boundQuit;

private:
    // The quit sequence ended: the model is released.
    void released();

    QPointer<AppModel> m_;
    QStringList arguments_;
    bool terminated_ = false;
    bool ended_ = false;      // the quit sequence ran to its end
    bool confirming_ = false; // the confirm's check waits for the writer
};
