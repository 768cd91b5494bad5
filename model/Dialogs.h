// What the window shows over its panels, and the operations that change it:
// the one open dialog, the in-window menu, the toast, the warning pop-up and
// the progress of a long operation. Every owned part of the model shows its
// questions and reports through here; each change redraws once.
//
// What else must follow a dialog opening or closing (the group editor's
// state, the settings pop-over, a stop-all hold, the search field) belongs to
// the model, which hears of it through the hooks. Main thread only.
#pragma once

#include "model/ModelState.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Dialogs {
public:
    using Clock = std::function<double()>; // ms of the player clock

    // How long toasts and warnings stay, ms of the player clock.
    static constexpr double toastMs = 3600;
    static constexpr double toastWithActionMs = 6000;
    static constexpr double warnMs = 4500;

    Dialogs(Clock now, std::function<void()> bump);
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    const std::optional<ModalSpec>& modal() const { return modal_; }
    const std::optional<MenuSpec>& menu() const { return menu_; }
    const std::optional<ToastState>& toast() const { return toast_; }
    const std::optional<WarnPop>& warnPop() const { return warnPop_; }
    const std::optional<Progress>& progress() const { return progress_; }
    bool isModalOpen() const { return modal_.has_value(); }
    // Where the pointer was last seen in the window: a menu opens there.
    QPointF lastMouse() const { return lastMouse_; }
    void setLastMouse(QPointF at) { lastMouse_ = at; }

    void openModal(ModalKind kind, double width, std::function<void()> onClose = {});
    // Runs the dialog's onClose once, after the dialog is gone.
    void closeModal();
    void showMenu(const QString& title, std::vector<MenuItem> items, std::optional<QPointF> at = std::nullopt);
    void closeMenu();
    // A warning without an action goes to the pop-up, anything else is a toast.
    void showToast(const QString& text, ToastKind kind, std::optional<QString> actionText = std::nullopt,
                   std::function<void()> action = {}, std::optional<double> durationMs = std::nullopt);
    void runToastAction();
    // Takes away the toast and the warning whose time is up.
    void expireToasts();
    // A warning in the pop-up for durationMs, the usual time when none.
    void showWarn(const QString& text, std::optional<double> durationMs = std::nullopt);
    // The same without a redraw, for a caller that redraws once at its end.
    void setWarn(const QString& text, std::optional<double> durationMs = std::nullopt);
    void clearWarn();
    // The toast and the menu go at once, without a redraw.
    void clearToast() { toast_.reset(); }
    void clearMenu() { menu_.reset(); }
    // A toast for the usual time, without a redraw.
    void setToast(const QString& text, ToastKind kind);
    // The open dialog's onClose is dropped: closing it now has nothing left
    // to cancel.
    void forgetModalOnClose();

    // The progress dialog's content; no redraw: its opener or the next tick
    // redraws.
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // Moves the bar of a progress still shown; false when none is.
    bool updateProgress(double frac, const QString& text);
    void endProgress() { progress_.reset(); }

    // A dialog opened (kind) or closed (nullptr), before a closed dialog's
    // onClose runs.
    std::function<void(const ModalKind*)> onModalChange;
    // A dialog opened or closed: text editing in the window ends.
    std::function<void()> onLeaveTextField;
    // A menu opened.
    std::function<void()> onMenuShown;

private:
    Clock now_;
    std::function<void()> bump_;
    std::optional<ModalSpec> modal_;
    std::optional<MenuSpec> menu_;
    std::optional<ToastState> toast_;
    std::optional<WarnPop> warnPop_;
    std::optional<Progress> progress_;
    QPointF lastMouse_{200, 200};
};
